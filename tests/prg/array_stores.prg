// Stores into array elements by index and appends with AAdd.
PROCEDURE Main
   LOCAL a, i, s, v, x, e, n
   a := Array(5)
   FOR i := 1 TO 5
      a[i] := i * i
   NEXT
   ? a[1], a[5], Len(a)  // expect:          1         25          5
   v := "text"
   i := 3
   a[i] := v                                 // a string shares nothing with v
   v := "other"
   ? a[3], v  // expect: text other
   a[2.7] := "two"                           // a double index is truncated
   ? a[2]  // expect: two
   a := {}
   FOR i := 1 TO 200                         // past the room of the first vector and more
      AAdd(a, i)
   NEXT
   s := 0
   FOR i := 1 TO Len(a)
      s += a[i]
   NEXT
   ? Len(a), s, a[64], a[65], a[200]  // expect:        200      20100         64         65        200
   x := 5
   Append(a, @x)                             // a value passed by reference is stored as a value
   x := 6
   ? Len(a), a[201]  // expect:        201          5
   Store(a, @x)
   x := 7
   ? a[1]  // expect:          6
   ? AAdd(a, "last"), Len(a)  // expect: last        202
   e := ErrorBlock({|o| Break(o) })
   n := 0
   FOR i := -1 TO 6
      BEGIN SEQUENCE
         IF i == 6
            v := "not an array"
            AAdd(v, 1)
         ELSEIF i == 5
            v := "not an array"
            v[1] := 1
         ELSE
            a := Array(3)
            a[i * 2] := "x"                  // -2, 0, 2, 4, 6, 8: only 2 is inside
            n++
         ENDIF
      RECOVER USING x
         ? i, x:genCode, x:subCode, x:operation
         // expect:         -1          2       1133 array assign
         // expect:          0          2       1133 array assign
         // expect:          2          2       1133 array assign
         // expect:          3          2       1133 array assign
         // expect:          4          2       1133 array assign
         // expect:          5          1       1069 array assign
         // expect:          6          1       1123 AADD
      END
   NEXT
   ? n  // expect:          1
   a := Array(3)                             // the same failures with every operand a local
   v := "v"
   FOR i := -1 TO 5
      BEGIN SEQUENCE
         IF i == 5
            x := "not an array"
            AAdd(x, v)
         ELSEIF i == 4
            x := "not an array"
            x[1] := v
         ELSE
            a[i] := v
            ?? i
         ENDIF
      RECOVER USING x
         ? i, x:genCode, x:subCode, x:operation
         // expect:         -1          2       1133 array assign
         // expect:          0          2       1133 array assign         1         2         3
         // expect:          4          1       1069 array assign
         // expect:          5          1       1123 AADD
      END
   NEXT
   ErrorBlock(e)
RETURN

PROCEDURE Append(a, v)
   AAdd(a, v)
RETURN

PROCEDURE Store(a, v)
   LOCAL i := 1
   a[i] := v
RETURN
