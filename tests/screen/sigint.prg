// SIGINT from outside (not the Ctrl-C key, which raw mode reads as a key)
// ends a program waiting for a key cleanly, as SIGTERM does.
//! tty-wait: waiting
//! tty-signal: INT
//! tty-exit: 1
//! tty-modes
PROCEDURE Main
   CLS
   SET COLOR TO W+/B
   @ 5, 5 SAY "waiting"
   Inkey( 0 )
RETURN
// expect:      waiting
