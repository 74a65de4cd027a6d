// MEMOEDIT over a memo field: the text wraps at the window's width, keys
// insert (after Ins), join, split and delete lines, a user function shows
// the line and column when idle and turns F2 into Ctrl-W; the saved memo
// reads back with its soft returns where the lines wrapped.
//! tty-size: 44x18
//! tty-wait: line 1
//! tty-keys: Down End IC
//! tty-text:  again
//! tty-keys: Down Down End Enter
//! tty-text: New line
//! tty-screen
//! tty-keys: Up C-y BSpace
//! tty-screen
//! tty-keys: F2
//! tty-wait: saved
//! tty-screen
#include "inkey.ch"
#include "memoedit.ch"
PROCEDURE Main
   LOCAL c, i
   DBCREATE("notes", {{"NAME", "C", 10, 0}, {"NOTE", "M", 10, 0}})
   USE notes NEW EXCLUSIVE
   APPEND BLANK
   FIELD->NAME := "first"
   FIELD->NOTE := "The quick brown fox jumps over the lazy dog and runs away." + Chr(13) + Chr(10) + ;
                  "Second paragraph."
   CLS
   @ 0, 0 SAY "Edit the note"
   @ 1, 0 TO 7, 21
   c := MemoEdit(FIELD->NOTE, 2, 1, 6, 20, .T., "NoteUser")
   FIELD->NOTE := c
   USE
   USE notes NEW
   CLS
   ? "saved, lines " + LTrim(Str(MLCount(FIELD->NOTE, 20)))
   FOR i := 1 TO MLCount(FIELD->NOTE, 20)
      ? "[" + MemoLine(FIELD->NOTE, 20, i) + "]"
   NEXT
   ? StrTran(StrTran(HardCR(FIELD->NOTE), Chr(13) + Chr(10), "|"), Chr(141), "~")
   Inkey(3)
RETURN

FUNCTION NoteUser(nMode, nLine, nCol)
   IF nMode == ME_IDLE
      @ 9, 0 SAY PadR("line " + LTrim(Str(nLine)) + " col " + LTrim(Str(nCol)), 20)
   ELSEIF nMode == ME_UNKEY .OR. nMode == ME_UNKEYX
      IF LastKey() == K_F2
         RETURN K_CTRL_W
      ENDIF
   ENDIF
RETURN ME_DEFAULT
// expect: Edit the note
// expect:  The quick brown fox 
// expect:  jumps over the lazy 
// expect:  dog and runs away.  
// expect:  Second paragraph.   
// expect:                      
// expect: saved, lines 4
// expect: [The quick brown fox ]
// expect: [jumps over the lazy ]
// expect: [dog and runs away.  ]
// expect: [Second paragraph.   ]
// expect: The quick brown fox jumps over the lazy dog and runs away.|Second paragraph.
