// A block with one parameter, evaluated 5,000,000 times.
PROCEDURE Main
   LOCAL b := {|x| x + 1 }, i, nSum := 0, n := 5000 * 1000
   FOR i := 1 TO n
      nSum += Eval(b, i)
   NEXT
   ? nSum
RETURN
