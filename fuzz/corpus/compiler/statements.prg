// Routines, parameters, locals, statics and the control structures.
PROCEDURE Main
   LOCAL i, n := 0, cText := ""
   ? Add(2, 3)                            // expect:          5
   ? Count()                              // expect:          0
   ? Count(1, 2, 3)                       // expect:          3
   ? Extra(1, 2, 3)                       // expect: 3
   FOR i := 1 TO 10 STEP 3
      cText += Str(i, 2)
   NEXT
   ? cText                                // expect:  1 4 710
   ? i                                    // expect:         13
   cText := ""
   FOR i := 3 TO 1 STEP -1
      cText += Str(i, 1)
   NEXT i
   ? cText                                // expect: 321
   n := -2
   cText := ""
   FOR i := 6 TO 1 STEP n                 // a step known only at run time
      cText += Str(i, 1)
   NEXT
   ? cText                                // expect: 642
   FOR i := 1 TO 0
      ? "never"
   NEXT
   n := 0
   DO WHILE .T.
      n++
      IF n % 2 == 0
         LOOP
      ELSEIF n > 7
         EXIT
      ENDIF
      cText += Str(n, 1)
   ENDDO
   ? cText                                // expect: 6421357
   WHILE n > 5
      n--
   END
   ? n                                    // expect:          5
   FOR i := 1 TO 4
      ? Kind(i)
   NEXT
   // expect: one
   // expect: two or three
   // expect: two or three
   // expect: other
   ? Find({"a", "b", "c"}, "b")           // expect:          2
   ? Find({"a", "b", "c"}, "z")           // expect:          0
   ? Counter(), Counter()
   // expect:          1
   // expect:  
   // expect:          2
   IF n == 5 ; ? "one line" ; ENDIF       // expect: one line
RETURN

FUNCTION Add(a, b)
RETURN a + b

FUNCTION Count(a, b)
RETURN PCount()

STATIC FUNCTION Extra(a, b)
RETURN Str(PCount(), 1)

STATIC FUNCTION Kind(n)
   DO CASE
   CASE n == 1
      RETURN "one"
   CASE n == 2 .OR. n == 3
      RETURN "two or three"
   OTHERWISE
      RETURN "other"
   ENDCASE
RETURN NIL

FUNCTION Find(a, x)
   LOCAL i
   FOR i := 1 TO Len(a)
      IF a[i] == x
         RETURN i
      ENDIF
   NEXT
RETURN 0

FUNCTION Counter()
   STATIC nCalls := 0
RETURN ++nCalls
