// The macro operator in expressions, names, calls and assignments; aliased
// memvars; string literals that name memvars; DO of a procedure named by a
// macro.
PROCEDURE Main
   LOCAL cExpr := "1 + 2", cFunc := "TWICE"
   PRIVATE cVar := "nTarget", nTarget := 5, cName := "world"
   ? &cExpr                               // expect:          3
   ? &(cExpr + " * 10")                   // expect:         21
   ? &cVar                                // expect:          5
   &cVar := 8
   ? nTarget                              // expect:          8
   ? &cFunc.("abc")                       // expect: abcabc
   ? "hello &cName."                      // expect: hello world
   ? M->nTarget + MEMVAR->nTarget         // expect:         16
   ? Type("nTarget + 1")                  // expect: N
   PRIVATE cNo := "2", cProc := "Step1"
   DO &cProc WITH "a"                     // expect: step 1 a
   DO Step&cNo WITH "b"                   // expect: step 2 b
RETURN

PROCEDURE Step1(c)
   ? "step 1", c
RETURN

PROCEDURE Step2(c)
   ? "step 2", c
RETURN

FUNCTION Twice(c)
RETURN c + c
