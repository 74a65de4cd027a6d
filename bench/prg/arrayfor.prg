// A million elements appended with AAdd in a FOR loop, then summed by index.
PROCEDURE Main
   LOCAL a := {}, i, n := 1000 * 1000, nSum := 0
   FOR i := 1 TO n
      AAdd(a, i)
   NEXT
   FOR i := 1 TO n
      nSum += a[i]
   NEXT
   ? nSum
RETURN
