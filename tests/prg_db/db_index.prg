// Index commands, seeks, filters and relations, with NTX and CDX orders.
PROCEDURE Main
   LOCAL n
   DBCREATE("cust", {{"ID", "N", 4, 0}, {"NAME", "C", 12, 0}})
   DBCREATE("inv", {{"CUSTID", "N", 4, 0}, {"AMOUNT", "N", 8, 2}})
   USE cust NEW
   AddCust(1, "smith")
   AddCust(2, "jones")
   AddCust(3, "brown")
   INDEX ON Upper(NAME) TO byname
   INDEX ON ID TO byid
   SET INDEX TO byname, byid
   SET ORDER TO 1
   SEEK "JONES"
   ? Found(), ID                          // expect: .T.    2
   FIND SMITH
   ? ID                                   // expect:    1
   SEEK "J" SOFTSEEK
   ? Trim(NAME)                           // expect: jones
   SET ORDER TO 2
   GO TOP
   ? Trim(NAME)                           // expect: smith
   REINDEX
   SET FILTER TO ID > 1
   GO TOP
   ? ID                                   // expect:    2
   SET FILTER TO
   USE inv NEW VIA "DBFCDX"
   INDEX ON CUSTID TAG custid TO inv
   SET ORDER TO TAG custid
   AddInv(2, 10.5)
   AddInv(1, 99)
   SELECT cust
   SET ORDER TO 2
   SELECT inv
   SET RELATION TO CUSTID INTO cust
   GO TOP
   ? Trim(CUST->NAME)                     // expect: smith
   SKIP
   ? Trim(CUST->NAME)                     // expect: jones
   SET RELATION TO
   SELECT cust
   SET ORDER TO 0
   GO TOP
   SKIP ALIAS cust
   ? cust->(RecNo())                      // expect:       2
   INDEX ON NAME TO desc DESCENDING
   GOTO TOP
   ? Trim(NAME)                           // expect: smith
   INDEX ON ID TO big FOR ID >= 2 UNIQUE
   COUNT TO n
   ? n                                    // expect:          2
   CLOSE INDEXES
   GOTO BOTTOM
   ? RecNo()                              // expect:       3
   UNLOCK ALL
   CLOSE ALL
   USE cust ALIAS people INDEX byname, byid
   ? Alias(), Trim(PEOPLE->NAME)          // expect: PEOPLE brown
   CLOSE
   ? Used()                               // expect: .F.
RETURN

PROCEDURE AddCust(nId, cName)
   APPEND BLANK
   REPLACE ID WITH nId, NAME WITH cName
RETURN

PROCEDURE AddInv(nId, nAmount)
   APPEND BLANK
   REPLACE CUSTID WITH nId, AMOUNT WITH nAmount
RETURN
