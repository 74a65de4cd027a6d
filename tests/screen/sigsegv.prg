// A fault (SIGSEGV, through the fault handler) still gives the terminal
// back in the modes it had.
//! tty-wait: waiting
//! tty-signal: SEGV
//! tty-exit: 1
//! tty-modes
PROCEDURE Main
   CLS
   @ 5, 5 SAY "waiting"
   Inkey( 0 )
RETURN
// expect:      waiting
