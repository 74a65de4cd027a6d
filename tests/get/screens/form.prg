// A data-entry form: PICTURE, RANGE, VALID and WHEN, the active get in the
// enhanced colour, a RANGE message on the scoreboard.
//! keys: ana Enter
//! keys: 200
//! finish: Escape Escape Escape
PROCEDURE Main
   LOCAL cName := Space(10), nAge := 0, cCode := "  ", lOk := .F.
   CLS
   @ 1, 1 SAY "Name" GET cName PICTURE "@!"
   @ 2, 1 SAY "Age " GET nAge PICTURE "999" RANGE 1, 120
   @ 3, 1 SAY "Code" GET cCode PICTURE "99" VALID !Empty(cCode)
   @ 4, 1 SAY "Ok? " GET lOk PICTURE "Y" WHEN nAge > 17
   READ
   Inkey(0)
RETURN
