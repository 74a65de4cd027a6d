// A report's settings as DOS-era programs make them: SET CENTURY, SET DATE,
// SET EPOCH, the dot-prompt switches, SET() through set.ch.
#include "set.ch"
#include "common.ch"

PROCEDURE Main
   LOCAL d := SToD( "19991231" ), nOld
   SET DATE BRITISH
   ? DToC( d )                           // expect: 31/12/99
   SET CENTURY ON
   ? DToC( d )                           // expect: 31/12/1999
   ? Set( _SET_DATEFORMAT )              // expect: dd/mm/yyyy
   ? __SetCentury()                      // expect: .T.
   SET CENTURY OFF
   ? DToC( d ), Set( _SET_DATEFORMAT )   // expect: 31/12/99 dd/mm/yy
   SET CENTURY OFF                       // already off: nothing changes
   ? Set( _SET_DATEFORMAT )              // expect: dd/mm/yy
   SET DATE ANSI
   SET CENTURY ON
   ? DToC( d )                           // expect: 1999.12.31
   SET CENTURY (.F.)
   ? DToC( d )                           // expect: 99.12.31
   SET DATE TO AMERICAN
   SET CENTURY ("ON")
   ? DToC( d )                           // expect: 12/31/1999
   nOld := "OFF"
   SET CENTURY &nOld
   ? DToC( d )                           // expect: 12/31/99

   // Two-digit years read through the epoch.
   SET EPOCH TO 1950
   ? Year( CToD( "01/01/49" ) ), Year( CToD( "01/01/50" ) )   // expect:  2049  1950
   SET EPOCH TO
   ? Set( _SET_EPOCH )                   // expect:       1900

   // Switches without a SET number answer their old value.
   SET TALK ON
   ? __SetOption( "TALK" )               // expect: .T.
   SET SAFETY OFF
   ? __SetOption( "safety", .T. )        // expect: .F.
   ? __SetOption( "SAFETY" )             // expect: .T.
   SET HEADING OFF
   SET STATUS OFF
   SET ECHO OFF
   ? __SetOption( "HEADING" ), __SetOption( "NOSUCH" )   // expect: .F. NIL

   // Numbered settings through their commands and through set.ch.
   SET UNIQUE ON
   ? Set( _SET_UNIQUE )                  // expect: .T.
   SET DECIMALS TO 4
   ? 1 / 3                               // expect:          0.3333
   SET FIXED ON
   ? 2 * 1.5                             // expect:          3.0000
   SET FIXED OFF
   SET DECIMALS TO
   ? Set( _SET_DECIMALS )                // expect:          0
   SET EXCLUSIVE OFF
   ? Set( _SET_EXCLUSIVE, .T. )          // expect: .F.
   SET PROCEDURE TO utils
   SET FORMAT TO Screen1
   ? ValType( __SetFormat() ), Eval( __SetFormat() )   // expect: B screen one
   SET FORMAT TO
   ? __SetFormat()                       // expect: NIL
   SET LIBRARY TO
   DEFAULT nOld TO 5
   ? nOld                                // expect: OFF
   nOld := NIL
   DEFAULT nOld TO 5, d TO 0
   ? nOld, ISDATE( d ), ISNIL( nOld ), ISNUMBER( nOld )   // expect:          5 .T. .F. .T.
   UPDATE nOld IF nOld > 3 TO nOld * 2
   UPDATE nOld IF nOld > 100 TO 0
   ? nOld                                // expect:         10
RETURN

FUNCTION Screen1
RETURN "screen one"
