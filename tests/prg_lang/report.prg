// A month-end report as DOS-era programs print it: SET CENTURY ON before
// SET DATE, ? and ?? building lines, numbers and dates in columns.
PROCEDURE Main
   LOCAL i, aRows := { { "Adams", 12.5, "20240105" }, { "Baker", 1003.75, "20240131" } }, nTotal := 0
   SET CENTURY ON
   SET DATE BRITISH
   ? "Sales report", DToC( SToD( "20240131" ) )          // expect: Sales report 31/01/2024 page 1
   ?? " page 1"
   ? Replicate( "-", 30 )                                 // expect: ------------------------------
   FOR i := 1 TO Len( aRows )
      ? PadR( aRows[ i, 1 ], 8 )
      ?? Str( aRows[ i, 2 ], 10, 2 ), " "
      ?? DToC( SToD( aRows[ i, 3 ] ) )
      nTotal += aRows[ i, 2 ]
   NEXT
   // expect: Adams        12.50  05/01/2024
   // expect: Baker      1003.75  31/01/2024
   ? "Total:  "                                           // expect: Total:     1016.25
   ?? Str( nTotal, 10, 2 )
   SET CENTURY OFF
   SET DATE GERMAN
   ? DToC( SToD( "20240131" ) )                           // expect: 31.01.24
RETURN
