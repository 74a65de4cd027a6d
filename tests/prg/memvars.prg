// PRIVATE, PUBLIC, MEMVAR, PARAMETERS, DO ... WITH and aliased memvars.
MEMVAR gCount

PROCEDURE Main
   PUBLIC gCount := 1, gName
   PRIVATE cWho := "main"
   ? gName                                // expect: .F.
   Show()                                 // expect: main
   Hide()                                 // expect: hidden
   Show()                                 // expect: main
   DO Bump WITH gCount
   ? gCount                               // expect:          2
   DO Params WITH "x"                     // expect: x
   // expect: .T.
   undeclared := 7
   ? M->undeclared                        // expect:          7
   M->other := "m"
   ? other                                // expect: m
   ? Type("cWho"), Type("nosuch")         // expect: C U
   MacroNames()
RETURN

PROCEDURE Show
   ? M->cWho
RETURN

PROCEDURE Hide
   PRIVATE cWho := "hidden"
   Show()
RETURN

PROCEDURE Bump
   PARAMETERS n
   n := n + 1
RETURN

PROCEDURE Params
   PARAMETERS a, b
   ? a
   ? ValType(b) == "U" .AND. b == NIL .AND. "NIL" == "NIL" .AND. "NIL" $ "NIL"
RETURN

// Names made at run time: the whole name from a variable, or a part of it.
PROCEDURE MacroNames
   LOCAL cName := "mTotal"
   PRIVATE b := "xy"
   PRIVATE &cName := 10
   ? mTotal                               // expect:         10
   PRIVATE a&b := 5, c&b
   ? axy, ValType(cxy)                    // expect:          5 U
   cName := "mShared"
   PUBLIC &cName := "p", q&b
   ? mShared, ValType(qxy)                // expect: p L
   Peek()                                 // expect:          5
RETURN

PROCEDURE Peek
   ? M->axy
RETURN
