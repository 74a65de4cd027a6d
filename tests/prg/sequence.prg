// BEGIN SEQUENCE, BREAK and RECOVER; leaving a sequence with EXIT or RETURN.
PROCEDURE Main
   LOCAL v, i
   BEGIN SEQUENCE
      ? "before"                          // expect: before
      BREAK "value"
      ? "not shown"
   RECOVER USING v
      ? "recovered " + v                  // expect: recovered value
   END SEQUENCE
   BEGIN SEQUENCE
      Deep(3)
   RECOVER USING v
      ? "from deep " + Str(v, 1)          // expect: from deep 0
   END
   BEGIN SEQUENCE
      ? "no break"                        // expect: no break
   END
   FOR i := 1 TO 3
      BEGIN SEQUENCE
         IF i == 2
            EXIT
         ENDIF
      END
   NEXT
   ? i                                    // expect:          2
   ? Inside()                             // expect: returned
   BEGIN SEQUENCE
      BREAK
   RECOVER USING v
      ? ValType(v)                        // expect: U
   END
   BEGIN SEQUENCE
      BEGIN SEQUENCE
         BREAK "inner"
      END
      ? "after inner"                     // expect: after inner
      BREAK "outer"
   RECOVER USING v
      ? v                                 // expect: outer
   END
RETURN

PROCEDURE Deep(n)
   IF n == 0
      BREAK n
   ENDIF
   Deep(n - 1)
RETURN

FUNCTION Inside()
   BEGIN SEQUENCE
      RETURN "returned"
   END
RETURN "not this"
