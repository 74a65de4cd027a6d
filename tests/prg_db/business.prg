// A small business program: customers and invoices, an NTX index on the
// customers and a CDX tag on the invoices, a relation, and a filtered report
// with totals. Two processes run it at once on the same tables in shared
// mode: each adds its own invoices under record locks, and each report
// counts the invoices both have written so far.
//! twice
PROCEDURE Main
   LOCAL nTotal := 0, nCount := 0, i
   IF !File("customer.dbf")
      Setup()
   ENDIF
   USE customer NEW SHARED INDEX custid
   USE invoice NEW SHARED VIA "DBFCDX"
   SET ORDER TO TAG custid
   FOR i := 1 TO 50
      APPEND BLANK
      IF NetErr()
         ? "append failed"
         QUIT
      ENDIF
      REPLACE CUSTID WITH i % 3 + 1, AMOUNT WITH 10, SEEN WITH .F.
      UNLOCK
   NEXT
   COMMIT
   SET RELATION TO CUSTID INTO customer
   SET FILTER TO CUSTOMER->REGION == "NORTH"
   GO TOP
   DO WHILE !Eof()
      nTotal += AMOUNT
      nCount++
      SKIP
   ENDDO
   ? nCount >= 33                         // expect: .T.
   ? nTotal == nCount * 10                // expect: .T.
   CLOSE DATABASES
RETURN

// The first process to come makes the tables; the other waits for them.
PROCEDURE Setup
   DBCREATE("customer", {{"ID", "N", 4, 0}, {"NAME", "C", 20, 0}, {"REGION", "C", 5, 0}})
   DBCREATE("invoice", {{"CUSTID", "N", 4, 0}, {"AMOUNT", "N", 10, 2}, {"SEEN", "L", 1, 0}}, "DBFCDX")
   USE customer NEW EXCLUSIVE
   AddCustomer(1, "Smith", "NORTH")
   AddCustomer(2, "Jones", "SOUTH")
   AddCustomer(3, "Brown", "NORTH")
   INDEX ON ID TO custid
   CLOSE
   USE invoice NEW EXCLUSIVE VIA "DBFCDX"
   INDEX ON CUSTID TAG custid
   CLOSE
RETURN

PROCEDURE AddCustomer(nId, cName, cRegion)
   APPEND BLANK
   REPLACE ID WITH nId, NAME WITH cName, REGION WITH cRegion
RETURN
