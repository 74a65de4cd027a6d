// TBROWSEDB follows the work area's view: the controlling order, the
// filter and SET DELETED. Up from the first record and Down from the last
// run into the ends (DBEDIT's states).
//! tty-size: 40x12
//! tty-wait: ready
//! tty-screen
//! tty-keys: Up
//! tty-wait: TOP
//! tty-keys: C-PgDn Down
//! tty-wait: BOTTOM
//! tty-screen
//! tty-keys: Escape
#include "dbedit.ch"
PROCEDURE Main
   LOCAL i, aCodes := {"K", "B", "E", "A", "C", "H", "D", "G", "F", "J", "I"}
   DBCREATE("codes", {{"CODE", "C", 2, 0}, {"N", "N", 3, 0}})
   USE codes NEW EXCLUSIVE
   FOR i := 1 TO Len(aCodes)
      APPEND BLANK
      FIELD->CODE := aCodes[i]
      FIELD->N := i
   NEXT
   INDEX ON CODE TO bycode
   GO 3
   DELETE                       // E
   SET DELETED ON
   SET FILTER TO N != 5         // C
   GO TOP
   CLS
   DbEdit(0, 0, 8, 20, {"CODE", "N"}, "ScopeUser")
RETURN

FUNCTION ScopeUser(nMode)
   DO CASE
   CASE nMode == DE_IDLE
      @ 10, 0 SAY PadR("ready " + CODE, 12)
   CASE nMode == DE_HITTOP
      @ 11, 0 SAY "TOP   "
   CASE nMode == DE_HITBOTTOM
      @ 11, 0 SAY "BOTTOM"
   CASE nMode == DE_EXCEPT
      RETURN DE_ABORT
   ENDCASE
RETURN DE_CONT
// expect: CODE   N             
// expect:        
// expect:                      
// expect: A        4           
