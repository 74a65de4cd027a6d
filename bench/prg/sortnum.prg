// A million pseudo-random numbers sorted.
PROCEDURE Main
   LOCAL a := {}, i := 1, n := 1000 * 1000, x := 1, m := 512 * 1024 - 1
   DO WHILE i <= n
      x := (x * 4093 + 13) % m
      AAdd(a, x)
      i++
   ENDDO
   ASort(a)
   ? a[1] + a[500 * 1000] + a[n]
RETURN
