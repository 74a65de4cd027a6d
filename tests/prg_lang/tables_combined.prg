// TOTAL ON, UPDATE ON ... FROM and JOIN WITH, as month-end programs use
// them: sales totalled per customer, balances updated from the sales, a
// customer-sale listing joined.
PROCEDURE Main
   DBCreate( "sales", { { "CUST", "C", 4, 0 }, { "ITEM", "C", 6, 0 }, { "QTY", "N", 4, 0 }, { "AMOUNT", "N", 8, 2 } } )
   DBCreate( "cust", { { "CUST", "C", 4, 0 }, { "NAME", "C", 8, 0 }, { "BALANCE", "N", 9, 2 } } )
   USE sales NEW
   AddSale( "A1", "nuts", 2, 1.50 )
   AddSale( "A1", "bolts", 1, 4.25 )
   AddSale( "B2", "nuts", 5, 3.75 )
   AddSale( "C3", "gears", 1, 10 )
   AddSale( "C3", "nuts", 3, 2.25 )
   TOTAL ON cust TO bycust FIELDS qty, amount
   USE cust NEW
   AddCust( "B2", "Baker", 100 )
   AddCust( "A1", "Adams", 0 )
   AddCust( "D4", "Dunn", 7 )
   USE bycust NEW
   ? LastRec(), FCount()                                   // expect:          3          4
   LIST cust, item, qty, amount                            // expect:       1 A1   nuts      3     5.75
   // expect:       2 B2   nuts      5     3.75
   // expect:       3 C3   gears     4    12.25
   SELECT cust
   UPDATE ON cust FROM bycust REPLACE balance WITH balance + bycust->amount
   LIST cust, balance                                      // expect:       1 B2      103.75
   // expect:       2 A1        5.75
   // expect:       3 D4        7.00
   JOIN WITH sales TO joined FOR cust == sales->cust FIELDS name, sales->item, sales->amount
   USE joined NEW
   ? FCount(), FieldName( 2 )                              // expect:          3 ITEM
   LIST                                                    // expect:       1 Baker    nuts       3.75
   // expect:       2 Adams    nuts       1.50
   // expect:       3 Adams    bolts      4.25
   LIST name, amount OFF FOR amount > 2 TO FILE listing
   ? StrTran( MemoRead( "listing.txt" ), Chr( 13 ) + Chr( 10 ), "|" )   // expect: Baker        3.75|Adams        4.25|
   // A FIELDS name that neither table has is refused.
   SELECT cust
   ? Refused( {|| __DBJoin( "sales", "bad", { "NOSUCH" } ) } )   // expect: 1
RETURN

FUNCTION Refused( b )
   LOCAL e, n := 0, old := ErrorBlock( {| x | Break( x ) } )
   BEGIN SEQUENCE
      Eval( b )
   RECOVER USING e
      n := e:genCode
   END
   ErrorBlock( old )
RETURN LTrim( Str( n ) )

PROCEDURE AddSale( c, i, q, a )
   APPEND BLANK
   REPLACE cust WITH c, item WITH i, qty WITH q, amount WITH a
RETURN

PROCEDURE AddCust( c, n, b )
   APPEND BLANK
   REPLACE cust WITH c, name WITH n, balance WITH b
RETURN
