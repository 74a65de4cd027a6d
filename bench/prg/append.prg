// 200,000 appends of one character to a string.
PROCEDURE Main
   LOCAL s := "", i := 1, n := 20000 * 10
   DO WHILE i <= n
      s += "x"
      i++
   ENDDO
   ? Len(s)
RETURN
