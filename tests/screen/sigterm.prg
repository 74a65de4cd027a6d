// SIGTERM ends a program waiting for a key cleanly: the terminal's modes
// are as they were before it started.
//! tty-wait: waiting
//! tty-signal: TERM
//! tty-exit: 1
//! tty-modes
PROCEDURE Main
   CLS
   SET COLOR TO W+/B
   @ 5, 5 SAY "waiting"
   Inkey( 0 )
RETURN
// expect:      waiting
