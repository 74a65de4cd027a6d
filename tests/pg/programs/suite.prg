// Appends, indexed seeks, a relation, a filter, locks and a pack on the
// DBFNTX driver; the tests run it as it is and with the driver name
// replaced by another, and compare the runs.
PROCEDURE Main
   LOCAL i, n
   DBCREATE("scust", {{"ID", "N", 4, 0}, {"NAME", "C", 12, 0}, {"CITY", "C", 10, 0}}, "DBFNTX")
   DBCREATE("sinv", {{"CUSTID", "N", 4, 0}, {"AMOUNT", "N", 8, 2}}, "DBFNTX")
   USE scust VIA "DBFNTX" NEW EXCLUSIVE
   FOR i := 1 TO 20
      APPEND BLANK
      REPLACE ID WITH i, NAME WITH "name" + LTrim(Str(21 - i)), CITY WITH IIF(i % 3 == 0, "Lima", "Oslo")
   NEXT
   ? LastRec()                            // expect:         20
   INDEX ON Upper(NAME) TO scname
   INDEX ON ID TO scid
   SET INDEX TO scname, scid
   SEEK "NAME5"
   ? Found(), ID                          // expect: .T.   16
   SEEK "NAME1"
   ? Trim(NAME)                           // expect: name1
   SKIP
   ? Trim(NAME)                           // expect: name10
   SEEK "NAME3" LAST
   ? Trim(NAME)                           // expect: name3
   SEEK "NAMEX"
   ? Found(), Eof()                       // expect: .F. .T.
   SET ORDER TO 2
   SEEK 7
   ? Trim(NAME)                           // expect: name14
   GO BOTTOM
   ? ID                                   // expect:   20
   USE sinv VIA "DBFNTX" NEW EXCLUSIVE
   FOR i := 1 TO 6
      APPEND BLANK
      REPLACE CUSTID WITH i * 3, AMOUNT WITH i * 10.25
   NEXT
   SET RELATION TO CUSTID INTO scust
   GO TOP
   ? CUSTID, Trim(scust->NAME)            // expect:    3 name18
   SKIP 2
   ? CUSTID, Trim(scust->NAME)            // expect:    9 name12
   SKIP 4
   ? Eof(), scust->(Eof())                // expect: .T. .T.
   SET RELATION TO
   SELECT scust
   SET FILTER TO CITY = "Lima"
   n := 0
   DBEVAL({|| n++})
   ? n                                    // expect:          6
   GO TOP
   ? ID                                   // expect:    3
   SET FILTER TO
   CLOSE ALL
   USE scust VIA "DBFNTX" NEW SHARED ALIAS one
   USE scust VIA "DBFNTX" NEW SHARED ALIAS two
   SELECT one
   DBGOTO(4)
   ? RLock(), two->(DBRLOCK(4)), two->(DBRLOCK(5)), two->(FLock())   // expect: .T. .F. .T. .F.
   REPLACE CITY WITH "Roma"
   DBCOMMIT()
   DBUNLOCK()
   two->(DBUNLOCK())
   ? two->(FLock()), one->(RLock())       // expect: .T. .F.
   two->(DBGOTO(4))
   ? Trim(two->CITY)                      // expect: Roma
   CLOSE ALL
   USE scust VIA "DBFNTX" NEW EXCLUSIVE INDEX scname, scid
   DELETE FOR ID % 4 == 0
   PACK
   ? LastRec()                            // expect:         15
   SET ORDER TO 0
   DBGOTO(4)
   ? ID, Trim(NAME)                       // expect:    5 name16
   SET ORDER TO 1
   GO TOP
   ? Trim(NAME)                           // expect: name10
   SET ORDER TO 2
   GO BOTTOM
   ? ID                                   // expect:   19
   CLOSE ALL
RETURN
