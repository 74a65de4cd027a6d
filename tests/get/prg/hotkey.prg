// A hot key inside READ and MENU TO: the procedure bound with SETKEY gets
// the name and line of the READ and the variable being edited; editing goes
// on after it.
//! stdin: ab\x1ccd\r\x18\x1c\r
PROCEDURE Main
   LOCAL cName := Space(5), nPick
   SetKey(28, {|cProc, nLine, cVar| ShowHelp(cProc, nLine, cVar)})
   @ 1, 1 GET cName   // expect:       
   READ
   // expect: MAIN          9 CNAME
   ? "[" + cName + "]"                  // expect: [abcd ]
   // The same in MENU TO, with the menu's variable.
   nPick := 1
   @ 3, 1 PROMPT "One"                  // expect:  One
   @ 4, 1 PROMPT "Two"                  // expect:  Two
   MENU TO nPick
   // expect: MAIN         16 NPICK
   ? nPick                              // expect:          2
RETURN

PROCEDURE ShowHelp(cProc, nLine, cVar)
   ? cProc, nLine, cVar
RETURN
