// The colour pairs as programs write them, drawn on a 16-colour terminal:
// bright foregrounds, blink as a bright background, SETCOLOR's pairs
// through COLORSELECT, letters in any case and numbers.
//! tty-wait: end
//! tty-screen
//! tty-keys: Escape
#include "color.ch"
PROCEDURE Main
   CLS
   @ 0, 0 SAY "std" COLOR "W/N"
   @ 0, 4 SAY "hi" COLOR "W+/B"
   @ 0, 7 SAY "rev" COLOR "N/W"
   @ 0, 11 SAY "gr" COLOR "gr+/rb"
   @ 0, 14 SAY "blk" COLOR "W/R*"
   @ 0, 18 SAY "num" COLOR "14/1"
   @ 0, 22 SAY "u" COLOR "U"
   @ 0, 24 SAY "i" COLOR "I"
   @ 0, 26 SAY "x" COLOR "X"
   SetColor( "BG/N, R+/W" )
   @ 1, 0 SAY "plain"
   ColorSelect( CLR_ENHANCED )
   @ 1, 6 SAY "enhanced"
   ColorSelect( CLR_STANDARD )
   @ 1, 15 SAY "standard"
   @ 3, 0 SAY IIf( IsColor(), "colour", "mono" )
   @ 2, 0 SAY "end"
   Inkey( 0 )
RETURN
// expect: std hi rev gr blk num u i x
// expect: plain enhanced standard
// expect: mono
// expect: end
