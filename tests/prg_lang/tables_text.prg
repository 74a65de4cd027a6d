// Tables as text and structures as tables, the way DOS-era programs move
// data: COPY TO ... SDF | DELIMITED read back by independent readers (cut,
// python3's csv), APPEND FROM them, COPY STRUCTURE [EXTENDED], CREATE ...
// FROM, DISPLAY STRUCTURE, and the file commands. Bad text files are
// refused whole.
PROCEDURE Main
   LOCAL e, old
   DBCreate( "cust", { { "NAME", "C", 10, 0 }, { "AMOUNT", "N", 8, 2 }, { "DUE", "D", 8, 0 }, ;
                       { "OK", "L", 1, 0 }, { "NOTE", "M", 10, 0 } } )
   USE cust
   APPEND BLANK
   REPLACE name WITH "Smith", amount WITH 12.5, due WITH SToD( "20240131" ), ok WITH .T., note WITH "memo"
   APPEND BLANK
   REPLACE name WITH "O'Hara, J", amount WITH -3, ok WITH .F.
   COPY TO cust SDF
   COPY TO cust.csv DELIMITED
   COPY TO blank.txt DELIMITED WITH BLANK FOR amount > 0
   COPY TO pipe.txt FIELDS amount, name DELIMITED WITH "|"
   ? StrTran( StrTran( MemoRead( "pipe.txt" ), Chr( 13 ) + Chr( 10 ), "/" ), Chr( 26 ) )   // expect: 12.50,|Smith|/-3.00,|O'Hara, J|/
   ? Right( MemoRead( "cust.txt" ), 1 ) == Chr( 26 )                // expect: .T.
   ? StrTran( MemoRead( "blank.txt" ), Chr( 13 ) + Chr( 10 ) + Chr( 26 ), "" )   // expect: Smith 12.50 20240131 T
   // Independent readers: the SDF columns by position, the DELIMITED file as CSV.
   RUN cut -c1-10,11-18 cust.txt | head -2               // expect: Smith        12.50
   // expect: O'Hara, J    -3.00
   RUN /usr/bin/python3 -c "import csv; [print(r) for r in csv.reader(open('cust.csv', newline='')) if r and r[0] != chr(26)]"
   // expect: ['Smith', '12.50', '20240131', 'T']
   // expect: ["O'Hara, J", '-3.00', '', 'F']

   COPY STRUCTURE EXTENDED TO struct
   COPY STRUCTURE TO same
   COPY STRUCTURE TO part FIELDS amount, name
   USE struct
   LIST field_name, field_type, field_len, field_dec      // expect:       1 NAME       C  10   0
   // expect:       2 AMOUNT     N   8   2
   // expect:       3 DUE        D   8   0
   // expect:       4 OK         L   1   0
   // expect:       5 NOTE       M  10   0
   USE part
   ? FCount(), FieldName( 1 ), LastRec()                  // expect:          2 AMOUNT          0
   USE same
   APPEND FROM cust SDF
   APPEND FROM cust.csv DELIMITED
   GO 4
   ? LastRec(), name, amount, DToS( due ), ok             // expect:          4 O'Hara, J     -3.00          .F.
   GO 3
   ? name, amount, DToS( due ), ok                        // expect: Smith         12.50 20240131 .T.

   // A line longer than the record, an unclosed quote: an error, nothing appended.
   MemoWrit( "long.txt", "Smith        12.5020240131T  and more" + Chr( 13 ) + Chr( 10 ) )
   MemoWrit( "quote.csv", '"ok",1,,T' + Chr( 13 ) + Chr( 10 ) + '"open,2,,F' + Chr( 13 ) + Chr( 10 ) )
   old := ErrorBlock( {| x | Break( x ) } )
   BEGIN SEQUENCE
      APPEND FROM long.txt SDF
   RECOVER USING e
      ? e:genCode, e:description                        // expect:         32 Se detectó corrupción: línea más larga que el registro (1)
   END
   BEGIN SEQUENCE
      APPEND FROM quote.csv DELIMITED
   RECOVER USING e
      ? e:genCode, e:description                        // expect:         32 Se detectó corrupción: comillas sin cerrar (2)
   END
   ErrorBlock( old )
   ? LastRec()                                            // expect:          4

   CREATE made FROM struct
   ? Alias(), FCount(), FieldName( 5 )                    // expect: MADE          5 NOTE
   CREATE empty
   ? Alias(), FCount(), FieldName( 3 )                    // expect: EMPTY          4 FIELD_LEN
   USE
   // A table as a DOS program left it, last updated on 1999-12-31.
   MemoWrit( "old.dbf", Chr( 3 ) + Chr( 99 ) + Chr( 12 ) + Chr( 31 ) + L2Bin( 0 ) + I2Bin( 65 ) + I2Bin( 11 ) + ;
             Replicate( Chr( 0 ), 20 ) + PadR( "CITY", 11, Chr( 0 ) ) + "C" + Replicate( Chr( 0 ), 4 ) + ;
             Chr( 10 ) + Replicate( Chr( 0 ), 15 ) + Chr( 13 ) + Chr( 26 ) )
   USE old
   DISPLAY STRUCTURE                                      // expect: Estructura de la base de datos: old.dbf
   // expect: Número de registros    : 0
   // expect: Fecha de actualización  : 12/31/99
   // expect: Campo  Nombre      Tipo       Ancho    Dec
   // expect:     1  CITY        Carácter      10
   // expect: ** Total **                  11
   USE
   ERASE made.dbf
   DELETE FILE made.dbt
   ? File( "made.dbf" ), File( "made.dbt" )               // expect: .F. .F.
   COPY FILE cust.txt TO copy.txt
   RENAME copy.txt TO moved.txt
   ? File( "copy.txt" ), MemoRead( "moved.txt" ) == MemoRead( "cust.txt" )   // expect: .F. .T.
   ! exit 3
   ? __Run( "exit 5" )                                    // expect:          5
RETURN
