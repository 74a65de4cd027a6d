// The sum of 1 .. 10,000,000 in a loop.
PROCEDURE Main
   LOCAL nSum := 0, i := 1, n := 10000 * 1000
   DO WHILE i <= n
      nSum += i
      i++
   ENDDO
   ? nSum
RETURN
