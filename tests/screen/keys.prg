// The key codes INKEY answers for the keys a terminal sends.
//! tty-wait: keys
//! tty-keys: Up Down Left Right Home End PPage NPage IC DC BSpace Tab BTab Enter
//! tty-keys: F1 F2 F10 F11 F12 S-F3 C-F4 M-F5 C-Left C-Right C-Home C-End M-a M-z C-a C-w a Z
//! tty-keys: Escape
//! tty-keys: Escape
//! tty-wait: done
//! tty-screen
//! stdin: \x1b[A\x1bOP\x1b[1;5D\x1bx\x7fq
PROCEDURE Main
   LOCAL k, cLine := ""
   CLS
   @ 0, 0 SAY "keys"
   DO WHILE ( k := Inkey( 0 ) ) != 27
      cLine += LTrim( Str( k ) ) + " "
   ENDDO
   @ 1, 0 SAY Trim( Left( cLine, 80 ) )
   @ 2, 0 SAY SubStr( cLine, 81 )
   @ 3, 0 SAY "done " + LTrim( Str( Inkey( 0 ) ) ) + " " + LTrim( Str( LastKey() ) )
RETURN
// expect: keys
// expect: 5 28 26 301 8 113
// expect: done 27 27
