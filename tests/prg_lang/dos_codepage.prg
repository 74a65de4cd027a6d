// A DOS program's data in code page 850, run with //CODEPAGE:850: its
// tables record 850 and hold the bytes as they are, UPPER knows the 850
// letters, and an index orders its keys by their CP850 bytes, as the DOS
// program's own indexes did; the console shows the letters as UTF-8.
//! args: //CODEPAGE:850
PROCEDURE Main
   LOCAL i, cOrder := "", aNames := { "Zeta", "Ábaco", "ñu", "éclair", "Müller" }
   ? SetCodePage()                                   // expect:        850
   DBCreate( "names", { { "NAME", "C", 10, 0 } } )
   USE names
   FOR i := 1 TO Len( aNames )
      APPEND BLANK
      REPLACE name WITH aNames[ i ]
   NEXT
   INDEX ON name TO names
   GO TOP
   DO WHILE !Eof()
      cOrder += RTrim( name ) + " "
      SKIP
   ENDDO
   ? cOrder                                          // expect: Müller Zeta éclair ñu Ábaco 
   ? Asc( SubStr( "é", 1, 1 ) ), Asc( Upper( "é" ) ), Upper( "éclair ñu" )   // expect:        130        144 ÉCLAIR ÑU
   SEEK "ñu"
   ? Found(), RecNo()                                // expect: .T.       3
   USE
   ? Asc( SubStr( MemoRead( "names.dbf" ), 30, 1 ) )  // expect:          2
RETURN
