// 100,000 expressions compiled and evaluated through the macro operator.
PROCEDURE Main
   LOCAL nSum := 0, i := 1, n := 10000 * 10
   PUBLIC x := 1
   DO WHILE i <= n
      nSum += &("x + " + LTrim(Str(i)) + " * 2")
      i++
   ENDDO
   ? nSum
RETURN
