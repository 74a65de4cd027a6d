// A browse over an indexed table: a frozen first column stays while the
// others pan, the highlight follows the cursor, page moves and the jump to
// the bottom show the right records, and the cursor stops at the top.
//! tty-size: 50x16
//! tty-wait: Name01
//! tty-keys: Down Down Right Right
//! tty-screen
//! tty-keys: Right Right PgDn
//! tty-screen
//! tty-keys: C-PgDn
//! tty-screen
//! tty-keys: C-PgUp Up Left Left Left Left
//! tty-screen
//! tty-keys: Escape
#include "inkey.ch"
PROCEDURE Main
   LOCAL oB, nKey, i
   DBCREATE("people", {{"ID", "N", 3, 0}, {"NAME", "C", 8, 0}, {"CITY", "C", 10, 0}, ;
                       {"NOTE", "C", 24, 0}, {"SUM", "N", 8, 2}})
   USE people NEW EXCLUSIVE
   FOR i := 1 TO 30
      APPEND BLANK
      FIELD->ID := i
      FIELD->NAME := "Name" + StrZero(31 - i, 2)
      FIELD->CITY := "City" + Str(i % 7, 1)
      FIELD->NOTE := Replicate(Chr(64 + i), 20)
      FIELD->SUM := i * 10.5
   NEXT
   INDEX ON NAME TO byname
   GO TOP
   CLS
   oB := TBrowseDB(1, 2, 12, 40)
   oB:colorSpec := "W/B, N/W"
   oB:headSep := "=+="
   oB:colSep := " | "
   oB:addColumn(TBColumnNew("Id", {|| FIELD->ID}))
   oB:addColumn(TBColumnNew("Name;of one", {|| FIELD->NAME}))
   oB:addColumn(TBColumnNew("City", {|| FIELD->CITY}))
   oB:addColumn(TBColumnNew("Note", {|| FIELD->NOTE}))
   oB:addColumn(TBColumnNew("Sum", {|| FIELD->SUM}))
   oB:freeze := 1
   DO WHILE .T.
      DO WHILE !oB:stabilize()
         IF NextKey() != 0
            EXIT
         ENDIF
      ENDDO
      @ 14, 0 SAY "rec" + Str(RecNo(), 3) + " row" + Str(oB:rowPos, 3) + " col" + Str(oB:colPos, 2) + ;
                  " left" + Str(oB:leftVisible, 2) + " right" + Str(oB:rightVisible, 2) + ;
                  IIF(oB:hitTop, " top", "    ") + IIF(oB:hitBottom, " bottom", "       ")
      nKey := Inkey(0)
      DO CASE
      CASE nKey == K_ESC
         EXIT
      CASE nKey == K_DOWN
         oB:down()
      CASE nKey == K_UP
         oB:up()
      CASE nKey == K_LEFT
         oB:left()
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
// expect:       | Name     |                       
// expect:   Id  | of one   | City                  
// expect:   ====+==========+===========            
// expect:    30 | Name01   | City2                 
// expect: rec 30 row  1 col 1 left 2 right 3           
