// MEMOEDIT over a memo of about 1 MB: the text loads, 169 keys (moves to
// the end and back, pages, typing) are answered and the text is saved into
// the field; results_memo.txt gets the time. The keys are typed ahead in
// batches by the user function whenever the editor waits.
#include "memoedit.ch"
STATIC s_cKeys

PROCEDURE Main
   LOCAL cText, cLine, t0, nSeconds, c, nKeys
   DBCREATE("memo", {{"NAME", "C", 10, 0}, {"NOTE", "M", 10, 0}})
   USE memo NEW EXCLUSIVE
   APPEND BLANK
   cLine := "The quick brown fox jumps over the lazy dog, again and again and again. "
   cText := Replicate(Replicate(cLine, 5) + Chr(13) + Chr(10), 2800)
   FIELD->NOTE := cText
   CLS
   // Ctrl-PgDn, Ctrl-PgUp, 50 PgDn, typing, 50 Down, 40 PgUp, typing,
   // Ctrl-PgDn, typing, Ctrl-W
   s_cKeys := Chr(30) + Chr(31) + Replicate(Chr(3), 50) + "typed words " + Replicate(Chr(24), 50)
   s_cKeys += Replicate(Chr(18), 40) + "more text " + Chr(30) + "end" + Chr(23)
   nKeys := Len(s_cKeys)
   t0 := Seconds()
   c := MemoEdit(FIELD->NOTE, 1, 0, MaxRow() - 1, MaxCol(), .T., "Feed")
   nSeconds := Seconds() - t0
   FIELD->NOTE := c
   MemoWrit("results_memo.txt", "bytes " + LTrim(Str(Len(c))) + Chr(10) + "keys " + LTrim(Str(nKeys)) + ;
            Chr(10) + "seconds " + LTrim(Str(nSeconds, 10, 3)) + Chr(10) + ;
            "edited " + IIF("typed words" $ c .AND. Right(HardCR(c), 3) == "end", "yes", "no") + Chr(10))
RETURN

FUNCTION Feed(nMode)
   IF nMode == ME_IDLE .AND. !Empty(s_cKeys)
      KEYBOARD Left(s_cKeys, 40)
      s_cKeys := SubStr(s_cKeys, 41)
   ENDIF
RETURN ME_DEFAULT
