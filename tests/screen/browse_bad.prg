// A browse in a 20x10 terminal over an empty table, a table at its end,
// a filter that hides every record and a column whose block fails: each
// draws, moves and ends without a fault, the failing cell showing the
// error.
//! tty-size: 20x10
//! tty-wait: empty
//! tty-keys: Down PgDn C-PgDn Up Right
//! tty-screen
//! tty-keys: Escape
//! tty-wait: at end
//! tty-screen
//! tty-keys: Down Up
//! tty-screen
//! tty-keys: Escape
//! tty-wait: hidden
//! tty-keys: PgUp Down C-PgUp
//! tty-screen
//! tty-keys: Escape
//! tty-wait: failing
//! tty-keys: Down Right
//! tty-screen
//! tty-keys: Right
//! tty-screen
//! tty-keys: Escape
//! tty-wait: ended
#include "inkey.ch"
PROCEDURE Main
   LOCAL i
   DBCREATE("empty", {{"NAME", "C", 8, 0}, {"N", "N", 3, 0}})
   DBCREATE("some", {{"NAME", "C", 8, 0}, {"N", "N", 3, 0}})
   USE some NEW EXCLUSIVE
   FOR i := 1 TO 12
      APPEND BLANK
      FIELD->NAME := "Row" + LTrim(Str(i))
      FIELD->N := i
   NEXT
   CLS
   USE empty NEW EXCLUSIVE
   Phase("empty", {|| FIELD->NAME})
   SELECT some
   GO BOTTOM
   SKIP
   Phase("at end", {|| FIELD->NAME})
   SET FILTER TO N > 100
   GO TOP
   Phase("hidden", {|| FIELD->NAME})
   SET FILTER TO
   GO TOP
   Phase("failing", {|| FIELD->N + "x"})
   CLS
   ? "ended"
RETURN

STATIC PROCEDURE Phase(cName, bSecond)
   LOCAL oB := TBrowseDB(0, 0, MaxRow() - 1, MaxCol()), nKey
   oB:addColumn(TBColumnNew("Name", {|| FIELD->NAME}))
   oB:addColumn(TBColumnNew("Two", bSecond))
   oB:addColumn(TBColumnNew("N", {|| FIELD->N}))
   @ MaxRow(), 0 SAY PadR(cName, 20)
   DO WHILE .T.
      oB:forceStable()
      nKey := Inkey(0)
      DO CASE
      CASE nKey == K_ESC .OR. nKey == K_ENTER
         EXIT
      CASE nKey == K_DOWN
         oB:down()
      CASE nKey == K_UP
         oB:up()
      CASE nKey == K_RIGHT
         oB:right()
      CASE nKey == K_PGDN
         oB:pageDown()
      CASE nKey == K_PGUP
         oB:pageUp()
      CASE nKey == K_CTRL_PGUP
         oB:goTop()
      CASE nKey == K_CTRL_PGDN
         oB:goBottom()
      ENDCASE
   ENDDO
RETURN
// expect: empty               
// expect: Name     Two      N                                                             
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect: at end              
// expect: Name     Two      N                                                             
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect: hidden              
// expect: Name     Two      N                                                             
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect: failing             
// expect: Name     Two                            N                                       
// expect: Row1     <BASE/1081 Error de argumento>   1                                     
// expect: Row2     <BASE/1081 Error de argumento>   2                                     
// expect: Row3     <BASE/1081 Error de argumento>   3                                     
// expect: Row4     <BASE/1081 Error de argumento>   4                                     
// expect: Row5     <BASE/1081 Error de argumento>   5                                     
// expect: Row6     <BASE/1081 Error de argumento>   6                                     
// expect: Row7     <BASE/1081 Error de argumento>   7                                     
// expect: Row8     <BASE/1081 Error de argumento>   8                                     
// expect: Row9     <BASE/1081 Error de argumento>   9                                     
// expect: Row10    <BASE/1081 Error de argumento>  10                                     
// expect: Row11    <BASE/1081 Error de argumento>  11                                     
// expect: Row12    <BASE/1081 Error de argumento>  12                                     
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect:                                                                                 
// expect: Row1    
// expect: ended
