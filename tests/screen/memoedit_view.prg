// MEMOEDIT for viewing: lines longer than the window (a line length of
// 30 in a 12-column window) scroll sideways with the cursor, typing
// changes nothing, and the text comes back as it went in; a user function
// answering ME_IGNORE swallows a key. Then a text shown only (.F. as the
// user function) returns at once.
//! tty-size: 30x10
//! tty-wait: view
//! tty-keys: End x Down
//! tty-screen
//! tty-keys: C-w
//! tty-wait: shown
//! tty-screen
#include "inkey.ch"
#include "memoedit.ch"
PROCEDURE Main
   LOCAL cText := "one two three four five six seven eight" + Chr(13) + Chr(10) + "short", c
   CLS
   @ 0, 0 SAY "view"
   c := MemoEdit(cText, 1, 0, 4, 11, .F., "ViewUser", 30)
   @ 6, 0 SAY IIF(c == cText, "same", "changed")
   MemoEdit("shown only", 7, 0, 7, 20, .T., .F.)
   @ 8, 0 SAY "shown"
   Inkey(2)
RETURN

FUNCTION ViewUser(nMode, nLine, nCol)
   IF nMode == ME_UNKEY .AND. LastKey() == Asc("x")
      RETURN ME_IGNORE
   ENDIF
   IF nMode == ME_IDLE
      @ 5, 0 SAY PadR("at " + LTrim(Str(nLine)) + "," + LTrim(Str(nCol)), 12)
   ENDIF
RETURN ME_DEFAULT
// expect: view
// expect: one two thre
// expect: seven eight 
// expect: short       
// expect:             
// expect: same
// expect: shown only           
// expect: shown
