// One of several programs appending to table WORK at once: each record is
// appended (which locks it), filled, committed and unlocked; every tenth
// round the program also adds one to record 1's HITS under its record lock.
// Prints how many of those additions it made.
PROCEDURE Main(cId, cCount)
   LOCAL i, nHits := 0
   USE work VIA "PGSQL" SHARED NEW
   FOR i := 1 TO Val(cCount)
      APPEND BLANK
      REPLACE WHO WITH Val(cId), SEQ WITH i
      DBCOMMIT()
      DBUNLOCK()
      IF i % 10 == 0
         DBGOTO(1)
         IF RLock()
            REPLACE HITS WITH HITS + 1
            DBCOMMIT()
            DBUNLOCK()
            nHits++
         ENDIF
      ENDIF
   NEXT
   ? nHits
RETURN
