// Locks record 1 of table WORK, says so, and waits to be killed.
PROCEDURE Main
   LOCAL t
   USE work VIA "PGSQL" SHARED NEW
   DBGOTO(1)
   ? RLock()
   t := Seconds()
   DO WHILE Seconds() - t < 60 .AND. Seconds() >= t
   ENDDO
RETURN
