// The tables of business.prg, made once before its two processes run.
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
   INDEX ON CUSTID TAG custid TO invoice
   AddInvoice(1, 120.50)                  // the booked invoices, kept in the tag
   AddInvoice(2, 99)
   AddInvoice(3, 300)
   AddInvoice(1, 80)
   AddInvoice(3, 15.25)
   CLOSE
RETURN

PROCEDURE AddInvoice(nCust, nAmount)
   APPEND BLANK
   REPLACE CUSTID WITH nCust, AMOUNT WITH nAmount, SEEN WITH .T.
RETURN

PROCEDURE AddCustomer(nId, cName, cRegion)
   APPEND BLANK
   REPLACE ID WITH nId, NAME WITH cName, REGION WITH cRegion
RETURN
