// A hot key inside READ: the procedure bound with SETKEY gets the name and
// line of the READ and the variable being edited; editing goes on after it.
//! stdin: ab\x1ccd\r
PROCEDURE Main
   LOCAL cName := Space(5)
   SetKey(28, {|cProc, nLine, cVar| ShowHelp(cProc, nLine, cVar)})
   @ 1, 1 GET cName   // expect:       
   READ
   // expect: MAIN          8 CNAME
   ? "[" + cName + "]"                  // expect: [abcd ]
RETURN

PROCEDURE ShowHelp(cProc, nLine, cVar)
   ? cProc, nLine, cVar
RETURN
