// DBEDIT over an empty table: the user function hears DE_EMPTY once per
// key, not in a loop, and the keys still reach it.
//! tty-size: 40x10
//! tty-wait: empty 1
//! tty-keys: Down
//! tty-wait: empty 2
//! tty-keys: a
//! tty-wait: empty 3
//! tty-screen
//! tty-keys: Escape
//! tty-wait: done
#include "dbedit.ch"
#include "inkey.ch"
STATIC s_nEmpty := 0, s_nExcept := 0
PROCEDURE Main
   DBCREATE("none", {{"NAME", "C", 10, 0}})
   USE none NEW EXCLUSIVE
   CLS
   DbEdit(0, 0, 6, 39, NIL, "EmptyUser")
   @ 8, 0 SAY "done " + LTrim(Str(s_nEmpty)) + " " + LTrim(Str(s_nExcept))
   Inkey(1)
RETURN

FUNCTION EmptyUser(nMode)
   IF nMode == DE_EMPTY
      s_nEmpty++
      @ 7, 0 SAY "empty " + LTrim(Str(s_nEmpty))
   ELSEIF nMode == DE_EXCEPT
      s_nExcept++
      IF LastKey() == K_ESC
         RETURN DE_ABORT
      ENDIF
   ENDIF
RETURN DE_CONT
// expect: NAME                                    
// expect:                                         
// expect: done 0 1
