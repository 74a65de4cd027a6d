// The scoreboard: a RANGE message over the top row, and the program's own
// text there back once a value in range passes; Ins shown in insert mode.
//! keys: 200
//! keys: 50 Enter
//! keys: Insert
//! finish: Escape Escape
PROCEDURE Main
   LOCAL nAge := 0, cName := "Ana"
   CLS
   @ 0, 0 SAY Replicate("=", 80)
   @ 2, 2 SAY "Age " GET nAge PICTURE "999" RANGE 1, 120
   @ 3, 2 SAY "Name" GET cName
   READ
   Inkey(0)
RETURN
