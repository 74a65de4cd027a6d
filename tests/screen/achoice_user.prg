// A pick list with items that cannot be chosen (a logical and an
// expression), a user function that wraps at the bottom, jumps by letter,
// chooses on Enter and reports each idle moment; then the same list
// without a user function gives up on Esc.
//! tty-size: 40x14
//! tty-wait: idle 1
//! tty-keys: Down Down
//! tty-screen
//! tty-keys: Down g
//! tty-screen
//! tty-keys: End Down
//! tty-screen
//! tty-keys: Enter
//! tty-wait: second
//! tty-keys: Down Escape
//! tty-screen
#include "achoice.ch"
#include "inkey.ch"
MEMVAR lPear
PROCEDURE Main
   LOCAL aItems := {"Apple", "Banana", "Cherry", "Date", "Elder", "Fig", "Grape", "Kiwi", "Lime"}
   LOCAL aOk := {.T., .T., .F., .T., "lPear", .T., .T., .T., .T.}
   LOCAL n
   PRIVATE lPear := .F.
   SetColor("W/N, N/W, , , W+/B")
   CLS
   @ 1, 1 TO 7, 12
   n := AChoice(2, 2, 6, 11, aItems, aOk, "PickUser", 1, 0)
   @ 9, 0 SAY "chosen " + LTrim(Str(n))
   @ 10, 0 SAY "second"
   n := AChoice(2, 20, 6, 29, aItems, .T.)
   @ 11, 0 SAY "then " + LTrim(Str(n))
   Inkey(2)
RETURN

FUNCTION PickUser(nMode, nItem, nRow)
   LOCAL nKey := LastKey()
   DO CASE
   CASE nMode == AC_IDLE
      @ 12, 0 SAY PadR("idle " + LTrim(Str(nItem)) + " row " + LTrim(Str(nRow)), 20)
   CASE nMode == AC_HITBOTTOM
      KEYBOARD Chr(K_CTRL_PGUP)
   CASE nMode == AC_EXCEPT
      IF nKey == K_ENTER
         RETURN AC_SELECT
      ELSEIF nKey == K_ESC
         RETURN AC_ABORT
      ELSEIF nKey > 32 .AND. nKey < 256
         RETURN AC_GOTO
      ENDIF
   ENDCASE
RETURN AC_CONT
// expect:   Apple     
// expect:   Banana    
// expect:   Cherry    
// expect:   Date      
// expect:   Elder     
// expect:   Apple     
// expect:   Banana    
// expect:   Cherry    
// expect:   Date      
// expect:   Elder     
// expect:   Apple     
// expect:   Banana    
// expect:   Cherry    
// expect:   Date      
// expect:   Elder     
// expect: chosen 0
// expect: second
// expect:                     Apple     
// expect:                     Banana    
// expect:                     Cherry    
// expect:                     Date      
// expect:                     Elder     
// expect:                     Apple     
// expect:                     Banana    
// expect:                     Cherry    
// expect:                     Date      
// expect:                     Elder     
// expect: then 0
