// The sum of i % 7 for i in 1 .. 10,000,000.
PROCEDURE Main
   LOCAL nSum := 0, i, n := 10000 * 1000
   FOR i := 1 TO n
      nSum += i % 7
   NEXT
   ? nSum
RETURN
