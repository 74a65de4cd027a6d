// A hot key inside READ: F2 runs a procedure that draws on the screen with
// the variable being edited; the READ goes on afterwards.
//! keys: ab F2
//! keys: c
//! finish: Escape Escape
PROCEDURE Main
   LOCAL cName := Space(8), cCity := Space(8)
   CLS
   SET KEY -1 TO ShowVar
   @ 2, 2 SAY "Name" GET cName
   @ 3, 2 SAY "City" GET cCity
   READ
   Inkey(0)
RETURN

PROCEDURE ShowVar(cProc, nLine, cVar)
   @ 10, 2 SAY "In " + cProc + " line " + LTrim(Str(nLine)) + " editing " + cVar
RETURN
