// Recursive Fibonacci of 27.
PROCEDURE Main
   ? Fib(27)
RETURN

FUNCTION Fib(n)
   IF n < 2
      RETURN n
   ENDIF
RETURN Fib(n - 1) + Fib(n - 2)
