// A DOS-era source: CR LF line ends, an #include in single quotes, one
// through a DOS path in upper case, the shipped set.ch in angle brackets,
// and the Ctrl-Z byte an editor of the time left at the end of the file.
//! file: sub/DEFS.CH
#include 'common.ch'
#include "SUB\DEFS.CH"
#include <Set.Ch>

PROCEDURE Main
   LOCAL i, cLine := '', nWidth
   DEFAULT nWidth TO 3
   ? APP_TITLE                          // expect: Ledger
   FOR i := 1 TO APP_ROWS
      cLine += Str( i, nWidth )
   NEXT
   ? cLine                              // expect:   1  2  3
   ? Set( _SET_EXCLUSIVE, .F. )         // expect: .T.
   ? Set( _SET_EXCLUSIVE )              // expect: .F.
   ? _SET_DELETED, _SET_COUNT           // expect:         11         46
RETURN
garbage after the end of file ((( 
