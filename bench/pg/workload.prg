// The PGSQL benchmarks' workloads, on the driver named by the first word:
// append N (committed every 1,000), seek N (by NAME through an order made
// beforehand, not timed) and scan (every record in record order). Prints
// the seconds the work took, then a count and a sum that tell it was done.
PROCEDURE Main(cDriver, cWork, cCount)
   LOCAL nCount := Val(cCount), i, t, nFound := 0, nSum := 0, nRows
   IF cWork == "append"
      DBCREATE("bench", {{"NAME", "C", 20, 0}, {"N", "N", 10, 2}}, cDriver)
      USE bench VIA cDriver NEW EXCLUSIVE
      t := Seconds()
      FOR i := 1 TO nCount
         APPEND BLANK
         REPLACE NAME WITH "name" + Str(i, 10), N WITH i % 1000 + 0.25
         IF i % 1000 == 0
            DBCOMMIT()
         ENDIF
      NEXT
      DBCOMMIT()
      nFound := LastRec()
   ELSEIF cWork == "index"
      USE bench VIA cDriver NEW EXCLUSIVE
      t := Seconds()
      INDEX ON NAME TAG byname TO byname
   ELSEIF cWork == "seek"
      USE bench VIA cDriver NEW EXCLUSIVE
      SET INDEX TO byname
      nRows := LastRec()
      t := Seconds()
      FOR i := 1 TO nCount
         IF DBSEEK("name" + Str(i * 7919 % nRows + 1, 10))
            nFound++
         ENDIF
      NEXT
   ELSE
      USE bench VIA cDriver NEW EXCLUSIVE
      t := Seconds()
      DO WHILE !Eof()
         nSum += N
         nFound++
         SKIP
      ENDDO
   ENDIF
   ? Seconds() - t, nFound, nSum
RETURN
