// A light-bar menu: the chosen prompt in the enhanced colour, its message
// on the SET MESSAGE row, centred.
//! keys: Down
//! finish: Enter Escape
PROCEDURE Main
   LOCAL nChoice := 1
   SET COLOR TO "W/B, N/W"
   CLS
   SET MESSAGE TO 23 CENTER
   @ 2, 4 PROMPT " Add    " MESSAGE "Add a record"
   @ 3, 4 PROMPT " Browse " MESSAGE "Look through the records"
   @ 4, 4 PROMPT " Quit   "
   MENU TO nChoice
   @ 6, 4 SAY "Chose " + LTrim(Str(nChoice))
   Inkey(0)
RETURN
