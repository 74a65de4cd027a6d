// Assignments in every form, ++ and --, array elements, message sends to an
// error object.
PROCEDURE Main
   LOCAL n := 10, a := {1, 2, {3, 4}}, x, e
   n += 5 ; n -= 3 ; n *= 2 ; n /= 4
   ? n                                    // expect:          6.00
   n := 7
   n %= 4
   ? n                                    // expect:          3.00
   n ^= 2
   ? n                                    // expect:          9.00
   n = 1                                  // "=" as a statement assigns
   ? n                                    // expect:          1
   ? n = 1                                // expect: .T.
   x := n++
   ? x                                    // expect:          1
   ? n                                    // expect:          2
   x := --n
   ? x                                    // expect:          1
   a[3][2] := "four"
   a[3, 1] += 10
   ? a[3, 2]                              // expect: four
   ? a[3][1]                              // expect:         13
   a[1]++
   ? a[1]                                 // expect:          2
   x := n := 42
   ? x                                    // expect:         42
   e := Caught({|| 1 + "a" })
   ? e:genCode                            // expect:          1
   ? e:subCode                            // expect:       1081
   e:cargo := "noted"
   ? e:cargo                              // expect: noted
RETURN

FUNCTION Caught(b)
   LOCAL e, old := ErrorBlock({|x| Break(x) })
   BEGIN SEQUENCE
      Eval(b)
   RECOVER USING e
   END
   ErrorBlock(old)
RETURN e
