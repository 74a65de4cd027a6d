// The table commands of the standard header over one small table.
PROCEDURE Main
   LOCAL n, nTotal, nAvg
   DBCREATE("people", {{"NAME", "C", 10, 0}, {"AGE", "N", 3, 0}})
   USE people NEW EXCLUSIVE
   APPEND BLANK
   REPLACE NAME WITH "Ana", AGE WITH 30
   APPEND BLANK
   REPLACE NAME WITH "Bruno", AGE WITH 40
   APPEND BLANK
   REPLACE NAME WITH "Carla", AGE WITH 50
   COMMIT
   ? LastRec()                            // expect:          3
   GO TOP
   ? Trim(NAME)                           // expect: Ana
   SKIP
   ? Trim(PEOPLE->NAME)                   // expect: Bruno
   GO BOTTOM
   ? AGE                                  // expect:  50
   GOTO 1
   ? RecNo()                              // expect:       1
   SKIP 5
   ? Eof()                                // expect: .T.
   COUNT TO n FOR AGE > 35
   ? n                                    // expect:          2
   SUM AGE TO nTotal
   ? nTotal                               // expect:        120
   AVERAGE AGE TO nAvg
   ? nAvg                                 // expect:         40.00
   REPLACE AGE WITH AGE + 1 ALL
   GO TOP
   ? AGE                                  // expect:  31
   GO 2
   DELETE
   ? Deleted()                            // expect: .T.
   RECALL
   ? Deleted()                            // expect: .F.
   DELETE FOR AGE > 45
   PACK
   ? LastRec()                            // expect:          2
   COPY TO others FOR AGE < 35
   CLOSE people
   USE others NEW
   ? LastRec()                            // expect:          1
   APPEND FROM people
   ? LastRec()                            // expect:          3
   SORT TO sorted ON NAME
   USE sorted
   ? Trim(NAME)                           // expect: Ana
   USE people EXCLUSIVE
   ZAP
   ? LastRec()                            // expect:          0
   CLOSE DATABASES
   ? Used()                               // expect: .F.
RETURN
