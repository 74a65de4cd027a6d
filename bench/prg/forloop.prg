// The sum of 1 .. 10,000,000 with FOR ... NEXT.
PROCEDURE Main
   LOCAL nSum := 0, i, n := 10000 * 1000
   FOR i := 1 TO n
      nSum += i
   NEXT
   ? nSum
RETURN
