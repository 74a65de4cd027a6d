// Ctrl-C typed on the terminal is the cancel key: with SETCANCEL(.F.)
// INKEY answers 3 for it, with cancelling on it ends the program, which
// gives the terminal back. Piped, the byte 3 is the key 3 (Page Down).
//! tty-wait: ready
//! tty-keys: C-c
//! tty-wait: got 3
//! tty-keys: C-c
//! tty-exit: 1
//! tty-modes
//! stdin: \x03\x03
PROCEDURE Main
   LOCAL k
   CLS
   @ 0, 0 SAY "ready " + IIf( SetCancel( .F. ), "on", "off" )
   k := Inkey( 0 )
   @ 1, 0 SAY "got " + LTrim( Str( k ) )
   SetCancel( .T. )
   Inkey( 0 )
   @ 2, 0 SAY "not reached"
RETURN
// expect: ready on
// expect: got 3
// expect: not reached
