// Get objects made with GETNEW and driven by their messages.
PROCEDURE Main
   LOCAL cVar := "hello", nVar := 12.5, dVar := CToD("12/31/1999"), lVar := .T.
   LOCAL oGet := GetNew(5, 10, {|x| IIf(x == NIL, cVar, cVar := x)}, "cVar", "@!")
   ? oGet:ClassName(), oGet:row, oGet:col, oGet:name, oGet:picture  // expect: GET          5         10 cVar @!
   ? oGet:hasFocus, oGet:type, oGet:varGet()                    // expect: .F. C hello
   oGet:setFocus()
   ? oGet:hasFocus, oGet:buffer, oGet:pos, oGet:changed         // expect: .T. HELLO          1 .F.
   oGet:overStrike("j")
   oGet:right()
   oGet:insert("x")
   ? oGet:buffer, oGet:pos, oGet:changed, cVar                  // expect: JEXLL          4 .T. hello
   oGet:assign()
   ? cVar                                                       // expect: JEXLL
   oGet:end()
   ? oGet:pos                                                   // expect:          5
   oGet:home()
   oGet:delete()
   ? oGet:buffer                                                // expect: EXLL 
   // Undo gives the variable back the value it had when focus came.
   oGet:undo()
   ? cVar, oGet:buffer, oGet:changed                            // expect: hello HELLO .F.
   oGet:buffer := "abcde"
   ? oGet:buffer, oGet:changed                                  // expect: abcde .T.
   oGet:pos := 3
   oGet:delEnd()
   ? "[" + oGet:buffer + "]", oGet:pos                          // expect: [ab   ]          3
   oGet:killFocus()
   ? oGet:hasFocus, cVar                                        // expect: .F. hello
   oGet:cargo := {1, 2}
   ? Len(oGet:cargo), oGet:exitState                            // expect:          2          0

   // Numbers: the first key clears, "." goes to the decimals.
   oGet := GetNew(1, 1, {|x| IIf(x == NIL, nVar, nVar := x)}, "nVar", "999.99")
   oGet:setFocus()
   ? "[" + oGet:buffer + "]", oGet:type, oGet:clear             // expect: [ 12.50] N .T.
   oGet:overStrike("7")
   oGet:toDecPos()
   oGet:overStrike("25")
   ? "[" + oGet:buffer + "]", oGet:untransform()                // expect: [  7.25]   7.25
   oGet:assign()
   ? nVar                                                       // expect:   7.25
   oGet:killFocus()

   // A negative number typed with its sign; without a picture the width is the value's.
   nVar := 0
   oGet := GetNew(1, 1, {|x| IIf(x == NIL, nVar, nVar := x)}, "nVar")
   oGet:setFocus()
   ? Len(oGet:buffer)                                           // expect:         10
   oGet:overStrike("-42")
   oGet:assign()
   ? nVar                                                       // expect:        -42
   oGet:killFocus()

   // Dates: digits only, the literals skipped; a bad date is told.
   oGet := GetNew(1, 1, {|x| IIf(x == NIL, dVar, dVar := x)}, "dVar")
   oGet:setFocus()
   ? oGet:buffer, oGet:type                                     // expect: 12/31/99 D
   oGet:overStrike("0704")
   ? oGet:buffer, oGet:badDate()                                // expect: 07/04/99 .F.
   oGet:assign()
   ? DToS(dVar)                                                 // expect: 19990704
   oGet:home()
   oGet:overStrike("13")
   ? oGet:buffer, oGet:badDate()                                // expect: 13/04/99 .T.
   oGet:killFocus()

   // Logicals.
   oGet := GetNew(1, 1, {|x| IIf(x == NIL, lVar, lVar := x)}, "lVar", "Y")
   oGet:setFocus()
   ? oGet:buffer                                                // expect: Y
   oGet:overStrike("n")
   oGet:assign()
   ? lVar, oGet:typeOut                                         // expect: .F. .T.
RETURN
