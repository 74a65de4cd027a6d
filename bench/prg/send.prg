// A million messages sent to an object of a class made at run time.
PROCEDURE Main
   LOCAL hClass, o, nSum := 0, i := 1, n := 1000 * 1000
   hClass := __ClassNew("COUNTER", 4)
   __ClassAddMethod(hClass, "TWICE", "TWICE")
   o := __ClassInstance(hClass)
   DO WHILE i <= n
      nSum += o:twice(i)
      i++
   ENDDO
   ? nSum
RETURN

FUNCTION Twice(n)
RETURN n + n
