// TERM=dumb cannot move the cursor: nothing is drawn, texts come out as
// plain lines as in a stream, keys still come from the terminal.
//! tty-term: dumb
//! tty-wait: first
//! tty-keys: a
//! tty-wait: key 97
//! tty-screen
//! stdin: a
PROCEDURE Main
   CLS
   @ 3, 10 SAY "first"
   @ 5, 2 SAY "key " + LTrim( Str( Inkey( 0 ) ) )
   DispBox( 0, 0, 2, 2, 1 )
RETURN
// expect:           first
// expect:   key 97
