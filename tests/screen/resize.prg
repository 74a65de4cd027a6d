// A resize changes MAXROW() and MAXCOL(); the buffer keeps its contents,
// and a program waiting for a key shows them again at once.
//! tty-wait: 24 79
//! tty-resize: 60x20
//! tty-screen
//! tty-keys: Space
//! tty-wait: after
//! tty-screen
//! tty-keys: Escape
//! stdin: x
PROCEDURE Main
   CLS
   @ 0, 0 SAY "before " + LTrim( Str( MaxRow() ) ) + " " + LTrim( Str( MaxCol() ) )
   @ 3, 50 SAY "cut off"
   Inkey( 0 )
   @ 1, 0 SAY "after " + LTrim( Str( MaxRow() ) ) + " " + LTrim( Str( MaxCol() ) )
   Inkey( 0 )
RETURN
// expect: before 24 79
// expect:                                                   cut off
// expect: after 24 79
