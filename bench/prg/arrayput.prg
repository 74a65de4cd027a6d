// An array of a million elements made at once, filled by index, then summed.
PROCEDURE Main
   LOCAL n := 1000 * 1000, a := Array(n), i, nSum := 0
   FOR i := 1 TO n
      a[i] := i
   NEXT
   FOR i := 1 TO n
      nSum += a[i]
   NEXT
   ? nSum
RETURN
