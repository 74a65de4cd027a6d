// Library functions DOS-era programs call by their usual names: blocks over
// fields and memvars, AFIELDS, DBF, ERRORNEW, time texts, binary texts,
// memo positions, folders, DISPLAY MEMORY.
#include "error.ch"

PROCEDURE Main
   LOCAL b, e, a1, a2, a3, cMemo
   PUBLIC pName := "x"
   PRIVATE nCount := 3
   DBCreate( "t", { { "NAME", "C", 10, 0 }, { "AGE", "N", 3, 0 } } )
   USE t
   APPEND BLANK
   b := FieldBlock( "NAME" )
   Eval( b, "Ann" )
   ? RTrim( Eval( b ) ) + "|" + RTrim( t->name )   // expect: Ann|Ann
   b := FieldWBlock( "age", Select() )
   Eval( b, 42 )
   ? Eval( b )                                // expect:  42
   b := MemvarBlock( "nCount" )
   ? Eval( b ), Eval( b, 7 ), nCount          // expect:          3          7          7
   // Texts that are not names make no code.
   ? FieldBlock( "name) + FErase('t.dbf'" ), MemvarBlock( "" ), FieldWBlock( "AGE", 0 )   // expect: NIL NIL NIL
   ? Dbf(), AFields()                         // expect: T          0
   a1 := Array( 2 ) ; a2 := Array( 2 ) ; a3 := Array( 1 )
   ? AFields( a1, a2, a3 ), a1[ 1 ], a2[ 1 ], a3[ 1 ]   // expect:          1 NAME C         10
   ? AFields( a1, a2 ), a1[ 2 ], a2[ 2 ]      // expect:          2 AGE N
   e := ErrorNew()
   ? ValType( e ), e:genCode, e:severity, e:canRetry   // expect: O          0          2 .F.
   e:genCode := EG_OPEN
   ? e:genCode                                // expect:         21

   // Time texts.
   ? Secs( "01:02:03" ), TString( 3723 ), TString( 86400 + 5 )   // expect:       3723 01:02:03 00:00:05
   ? ElapTime( "23:00:00", "01:30:00" ), ElapTime( "08:00:00", "17:15:30" )   // expect: 02:30:00 09:15:30
   ? AmPm( "00:10:00" ), AmPm( "12:00:00" ), AmPm( "13:05:09" ), AmPm( "09:00:00" )   // expect: 12:10:00 am 12:00:00 pm  1:05:09 pm  9:00:00 am
   ? Days( 200000 )                           // expect:          2

   // Binary texts, little-endian.
   ? Bin2I( I2Bin( -2 ) ), Bin2W( I2Bin( -2 ) ), Bin2L( L2Bin( -70000 ) ), Len( L2Bin( 1 ) )   // expect:         -2      65534     -70000          4
   ? Asc( I2Bin( 258 ) ), Asc( SubStr( I2Bin( 258 ), 2 ) ), Bin2I( "" ), Bin2L( Chr( 1 ) )   // expect:          2          1          0          1

   // Memo positions: "one two three four" laid out 10 wide.
   cMemo := "one two three four"
   ? MemoLine( cMemo, 10, 2 ), MLPos( cMemo, 10, 2 ), MLPos( cMemo, 10, 9 )   // expect: three four          9         19
   ? MLCToPos( cMemo, 10, 2, 2 ), MLCToPos( cMemo, 10, 1, 50 )   // expect:         11          8
   a1 := MPosToLC( cMemo, 10, 11 )
   ? a1[ 1 ], a1[ 2 ]                         // expect:          2          2
   a1 := MPosToLC( cMemo, 10, 1 )
   ? a1[ 1 ], a1[ 2 ]                         // expect:          1          0

   // Folders.
   ? DirMake( "sub" ), File( "sub" ), DirMake( "sub" ) != 0   // expect:          0 .T. .T.
   ? DirChange( "sub" ), DirChange( ".." ), DirRemove( "sub" ), File( "sub" )   // expect:          0          0          0 .F.
   ? DiskSpace() > 0, GetE( "NO_SUCH_VARIABLE_HERE" ) == ""   // expect: .T. .T.
   ? LenNum( 12.5 ), LenNum( -3 ), DiskName(), FKMax(), FKLabel( 3 ), FKLabel( 41 ) == ""   // expect:          4          2 C         40 F3 .T.
   DISPLAY MEMORY                             // expect: Variable    Ámbito  Tipo Valor
   // expect: PNAME       pública  C    "x"
   // expect: NCOUNT      privada  N             7
   // expect: 2
RETURN
