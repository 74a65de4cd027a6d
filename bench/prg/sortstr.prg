// 200,000 pseudo-random keys sorted as strings.
PROCEDURE Main
   LOCAL a := {}, i := 1, n := 200 * 1000, x := 1, m := 512 * 1024 - 1
   DO WHILE i <= n
      x := (x * 4093 + 13) % m
      AAdd(a, "k" + Str(x, 10))
      i++
   ENDDO
   ASort(a)
   ? Val(SubStr(a[100 * 1000], 2))
RETURN
