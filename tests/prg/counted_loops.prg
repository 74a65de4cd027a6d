// FOR ... NEXT over a local counter, and the remainder operator on integers.
PROCEDURE Main
   LOCAL i, j, n, s, x, e
   s := 0
   FOR i := 1 TO 5
      s += i
   NEXT
   ? s, i  // expect:         15          6
   n := 2.5                                 // a limit that is no integer
   s := 0
   FOR i := 1 TO n
      s += i
   NEXT
   ? s, i  // expect:          3          3
   FOR i := 1 TO 0                          // no turn at all
      ? "not shown"
   NEXT
   ? i  // expect:          1
   s := ""
   FOR i := -5 TO -3                        // a constant limit
      s += Str(i, 3)
   NEXT
   ? s, i  // expect:  -5 -4 -3         -2
   n := 2147483647                          // the counter leaves the integers
   s := 0
   FOR i := 2147483645 TO n
      s++
   NEXT
   ? s, i, ValType(i)  // expect:          3  2147483648 N
   n := 1073741830                          // across 2 ^ 30
   s := 0
   FOR i := 1073741820 TO n
      s++
   NEXT
   ? s, i  // expect:         11  1073741831
   s := 0
   FOR i := 1 TO 10                         // the body moves the counter
      i += 2
      s++
   NEXT
   ? s, i  // expect:          4         13
   s := 0
   FOR i := 1 TO 3                          // the body makes it a double
      i += 0.5
      s++
   NEXT
   ? s, i  // expect:          2          4.0
   n := 10
   s := 0
   FOR i := 1 TO n                          // the body moves the limit
      n -= 2
      s++
   NEXT
   ? s, i, n  // expect:          4          5          2
   s := 0
   FOR i := 1 TO 10                         // LOOP and EXIT
      IF i % 2 == 0
         LOOP
      ENDIF
      IF i > 7
         EXIT
      ENDIF
      s += i
   NEXT
   ? s, i  // expect:         16          9
   s := 0
   FOR i := 1 TO 3
      FOR j := i TO 3
         s += i * 10 + j
      NEXT
   NEXT
   ? s, i, j  // expect:        114          4          4
   s := 0
   FOR i := 1 TO i                          // the limit is the counter, after its step
      IF ++s == 3
         EXIT
      ENDIF
   NEXT
   ? s, i  // expect:          3          3
   n := Date() + 2                          // a date counter and limit
   s := 0
   FOR x := Date() TO n
      s++
   NEXT
   ? s, x - n, ValType(x)  // expect:          3          1 D
   x := 0
   Counter(@x)                              // a counter passed by reference
   ? x  // expect:          4
   n := "3"
   s := 0
   e := ErrorBlock({|o| Break(o) })
   BEGIN SEQUENCE
      FOR i := 1 TO n                       // a limit that compares with no number
         s++
      NEXT
   RECOVER USING x
      ? "error", x:genCode, s, i  // expect: error          1          0          1
   END
   ErrorBlock(e)
   Remainders()
RETURN

PROCEDURE Counter(k)
   FOR k := 1 TO 3
   NEXT
RETURN

PROCEDURE Remainders()
   LOCAL a, b, i, s, x, e
   a := 7
   b := 3
   ? a % b, -a % b, a % -b, -a % -b  // expect:          1.00            -1.00          1.00            -1.00
   a := -6
   ? a % b, a % 3, Str(a % b, 6, 2)  // expect:          0.00          0.00   0.00
   a := -2147483647 - 1
   b := -1
   ? a % b, a % 5, 2147483647 % b  // expect:          0.00            -3.00          0.00
   a := 7.5
   ? a % 2, 7 % 2.5  // expect:          1.50          2.00
   s := 0
   FOR i := -10 TO 10
      s += i % 4
   NEXT
   ? s  // expect:          0.00
   SET DECIMALS TO 4
   a := 17
   ? a % 5, a % b  // expect:          2.0000          0.0000
   SET DECIMALS TO 2
   a := 9
   b := 0
   e := ErrorBlock({|o| Break(o) })
   FOR i := 1 TO 2
      BEGIN SEQUENCE
         IF i == 1
            x := a % b
         ELSE
            x := a % 0
         ENDIF
      RECOVER USING x
         ? "error", x:genCode, x:subCode
         // expect: error          5       1341
         // expect: error          5       1341
      END
   NEXT
   ErrorBlock(e)
RETURN
