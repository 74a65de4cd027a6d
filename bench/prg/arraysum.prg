// A million elements appended to an array, then summed.
PROCEDURE Main
   LOCAL a := {}, i := 1, n := 1000 * 1000, nSum
   DO WHILE i <= n
      AAdd(a, i)
      i++
   ENDDO
   nSum := 0
   i := 1
   DO WHILE i <= n
      nSum += a[i]
      i++
   ENDDO
   ? nSum
RETURN
