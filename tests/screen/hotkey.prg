// SET KEY runs its procedure from INKEY-driven waits with the caller's
// name, line and variable; the wait then goes on.
//! tty-wait: ready
//! tty-keys: F2
//! tty-wait: called
//! tty-keys: a
//! tty-wait: got
//! tty-screen
//! stdin: \x1bOQa
#include "inkey.ch"
PROCEDURE Main
   LOCAL k
   CLS
   SET KEY K_F2 TO ShowHelp
   @ 0, 0 SAY "ready"
   k := WaitKey()
   @ 2, 0 SAY "got " + Chr( k )
RETURN

FUNCTION WaitKey()
   LOCAL k := 0
   DO WHILE k == 0 .OR. SetKey( k ) != NIL
      k := Inkey( 0 )
      IF SetKey( k ) != NIL
         Eval( SetKey( k ), ProcName(), ProcLine(), "K" )
      ENDIF
   ENDDO
RETURN k

PROCEDURE ShowHelp( cProc, nLine, cVar )
   @ 1, 0 SAY "called from " + cProc + " var " + cVar
RETURN
// expect: ready
// expect: called from WAITKEY var K
// expect: got a
