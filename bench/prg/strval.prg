// A number to text and back, a million times.
PROCEDURE Main
   LOCAL nSum := 0, i := 1, n := 1000 * 1000
   DO WHILE i <= n
      nSum += Val(Str(i))
      i++
   ENDDO
   ? nSum
RETURN
