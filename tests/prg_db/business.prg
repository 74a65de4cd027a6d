// A small business program: customers and invoices, an NTX index on the
// customers and a CDX tag on the invoices, a relation, and a filtered report
// with totals. Two processes run it at once on the same tables in shared
// mode: each adds its own invoices under record locks, and each report
// counts the invoices both have written so far.
//! twice
//! before: business_setup.mod.prg
PROCEDURE Main
   LOCAL nTotal := 0, nCount := 0, i
   USE customer NEW SHARED INDEX custid
   USE invoice NEW SHARED VIA "DBFCDX" INDEX invoice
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
   SET FILTER TO CUSTOMER->REGION == "NORTH" .AND. !SEEN
   GO TOP
   DO WHILE !Eof()
      nTotal += AMOUNT
      nCount++
      SKIP
   ENDDO
   ? nCount >= 33                         // expect: .T.
   ? nCount <= 66                         // expect: .T.
   ? nTotal == nCount * 10                // expect: .T.
   // The report of the booked invoices of the north, by customer.
   SET FILTER TO SEEN .AND. CUSTOMER->REGION == "NORTH"
   nTotal := 0
   GO TOP
   DO WHILE !Eof()
      ? CUSTID, CUSTOMER->NAME, AMOUNT    // expect:    1 Smith                    120.50
      nTotal += AMOUNT                    // expect:    1 Smith                     80.00
      SKIP                                // expect:    3 Brown                    300.00
   ENDDO                                  // expect:    3 Brown                     15.25
   ? "north", nTotal                      // expect: north        515.75
   SET FILTER TO
   SUM AMOUNT TO nTotal FOR SEEN .AND. CUSTOMER->REGION == "SOUTH"
   ? "south", nTotal                      // expect: south         99.00
   CLOSE DATABASES
RETURN

