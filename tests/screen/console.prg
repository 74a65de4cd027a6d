// On the screen ? and ?? write at the cursor: ? goes to the start of the
// next line first, ?? goes on, a long text wraps, and at the bottom the
// screen scrolls up.
//! tty-wait: three more
//! tty-screen
//! tty-keys: Escape
PROCEDURE Main
   CLS
   @ 0, 0 SAY "top line"
   @ 21, 70 SAY "start"
   ? "one"
   ?? ", on"
   ? "two"
   ? Replicate( "w", 85 )
   ?? " three"
   ?? " more"
   Inkey( 0 )
RETURN
// expect: top line
// expect:                                                                       start
// expect: one, on
// expect: two
// expect: wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww three more
