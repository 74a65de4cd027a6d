// SAVE TO and RESTORE FROM: a round trip of every kind a .mem file holds,
// ALL LIKE / EXCEPT, ADDITIVE, a file written byte by byte from the layout
// (as a DOS program left it), and bad files refused with the variables
// unchanged.
#include "fileio.ch"

PROCEDURE Main
   PUBLIC cName := "Müller", nTotal := 1234.56, dDue := SToD( "20000101" ), lPaid := .T.
   PUBLIC nCount := 42, aList := { 1, 2 }, xNone
   PRIVATE cNote := "kept"
   SAVE TO books
   ? File( "books.mem" ), Directory( "books.mem" )[ 1, 2 ]   // expect: .T.        263
   cName := "x" ; nTotal := 0 ; dDue := CToD( "" ) ; lPaid := .F. ; nCount := 0 ; cNote := ""
   RESTORE FROM books ADDITIVE
   ? cName, nTotal, DToS( dDue ), lPaid, nCount, cNote   // expect: Müller       1234.56 20000101 .T.         42 kept
   ? ValType( aList ), Len( aList )       // expect: A          2

   // Without ADDITIVE every variable is released first.
   SAVE ALL LIKE c* TO onlyc
   RESTORE FROM onlyc
   ? cName, cNote, nTotal, aList          // expect: Müller kept NIL NIL
   RESTORE FROM books
   SAVE TO notc ALL EXCEPT c*
   cName := "changed"
   RESTORE FROM notc ADDITIVE
   ? cName, nCount                        // expect: changed         42

   // A restored name that is not visible becomes a private of the routine.
   MakeHandFile( "dos.mem" )
   ? Restorer()                           // expect: Zürich
   ? Type( "cCity" )                      // expect: U
   RESTORE FROM dos ADDITIVE
   ? cCity, nRate, DToS( dWhen ), lOk     // expect: Zürich      12.50 19991231 .F.
   ? Len( cLong )                         // expect:        300

   // Bad files: an error each time, nothing changed.
   ? Refused( "nosuch" )                  // expect: 21 .T.
   MakeDir( "afolder.mem" )
   ? Refused( "afolder" )                 // expect: 21 .T.
   MemoWrit( "short.mem", Left( MemoRead( "dos.mem" ), 40 ) )
   ? Refused( "short" )                   // expect: 32 .T.
   MemoWrit( "badtype.mem", Stuff( MemoRead( "dos.mem" ), 12, 1, "X" ) )
   ? Refused( "badtype" )                 // expect: 32 .T.
   MemoWrit( "toolong.mem", Stuff( MemoRead( "dos.mem" ), 17, 2, Chr( 255 ) + Chr( 255 ) ) )
   ? Refused( "toolong" )                 // expect: 32 .T.

   RELEASE ALL LIKE n*
   ? nTotal, nCount, cName                // expect: NIL NIL changed
   CLEAR MEMORY
   ? cName, lPaid                         // expect: NIL NIL
RETURN

// Its restored variables are its own privates, gone when it returns.
FUNCTION Restorer
   RESTORE FROM dos ADDITIVE
RETURN cCity

// Restores a damaged file: answers the error's genCode and whether every
// variable kept its value.
FUNCTION Refused( cFile )
   LOCAL e, nCode := 0, old := ErrorBlock( {| x | Break( x ) } )
   LOCAL cBefore := cCity
   BEGIN SEQUENCE
      RESTORE FROM ( cFile )
   RECOVER USING e
      nCode := e:genCode
   END
   ErrorBlock( old )
RETURN Str( nCode, 2 ) + " " + iif( cCity == cBefore .AND. nRate == 12.5, ".T.", ".F." )

// The bytes of a .mem file from its layout: a 32-byte header per variable
// (name NUL-padded to 11, type | 0x80, 4 unused, length, decimals, 14
// unused), the value, and Ctrl-Z at the end.
PROCEDURE MakeHandFile( cFile )
   LOCAL h := FCreate( cFile )
   FWrite( h, Head( "CCITY", "C", 7, 0 ) + "Zürich" + Chr( 0 ) )
   FWrite( h, Head( "NRATE", "N", 10, 2 ) + Chr( 0 ) + Chr( 0 ) + Chr( 0 ) + Chr( 0 ) + ;
              Chr( 0 ) + Chr( 0 ) + Chr( 41 ) + Chr( 64 ) )          // 12.5
   FWrite( h, Head( "DWHEN", "D", 8, 0 ) + Chr( 0 ) + Chr( 0 ) + Chr( 0 ) + Chr( 0 ) + ;
              Chr( 44 ) + Chr( 180 ) + Chr( 66 ) + Chr( 65 ) )      // 2451544
   FWrite( h, Head( "LOK", "L", 1, 0 ) + Chr( 0 ) )
   FWrite( h, Head( "CLONG", "C", 301 % 256, Int( 301 / 256 ) ) + Replicate( "z", 300 ) + Chr( 0 ) )
   FWrite( h, Chr( 26 ) )
   FClose( h )
RETURN

FUNCTION Head( cName, cType, nLen, nDec )
RETURN PadR( cName, 11, Chr( 0 ) ) + Chr( Asc( cType ) + 128 ) + Replicate( Chr( 0 ), 4 ) + ;
       Chr( nLen ) + Chr( nDec ) + Replicate( Chr( 0 ), 14 )
