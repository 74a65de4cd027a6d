// A block over a detached local, evaluated a million times.
PROCEDURE Main
   ? Counter()
RETURN

FUNCTION Counter()
   LOCAL x := 0, b := {|| x := x + 1 }
RETURN Run(b)

FUNCTION Run(b)
   LOCAL i := 1, n := 1000 * 1000
   DO WHILE i <= n
      Eval(b)
      i++
   ENDDO
RETURN Eval(b)
