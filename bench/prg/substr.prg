// A million SUBSTR() and string joins on a sliding window.
PROCEDURE Main
   LOCAL s := "", t := "abcdefghijklmnopqrstuvwxyz", nTotal := 0, i := 1, n := 1000 * 1000
   DO WHILE i <= n
      s := SubStr(s + SubStr(t, i % 25 + 1, 2), 2, 15)
      nTotal += Len(s)
      i++
   ENDDO
   ? nTotal
RETURN
