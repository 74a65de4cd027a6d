// ACCEPT and WAIT on a terminal: the prompt on a new line, the typed line
// echoed and edited with Backspace, WAIT taking one key.
//! keys: "Ana Lx" BSpace "ima" Enter
//! keys: y
//! finish: Escape
PROCEDURE Main
   LOCAL cName, cKey
   CLS
   ACCEPT "Name: " TO cName
   WAIT "Go on? " TO cKey
   ? "Got [" + cName + "] [" + cKey + "]"
   Inkey(0)
RETURN
