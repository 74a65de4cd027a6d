// The box form of box.prg under TERM=screen (tmux's and screen's own
// description: 8 colours, bright as bold).
//! tty-term: screen
//! tty-wait: Total
//! tty-screen
//! tty-keys: Escape
#include "box.ch"
PROCEDURE Main
   CLS
   DispBox( 1, 2, 6, 40, B_DOUBLE + " ", "W+/B" )
   @ 2, 4 SAY "Customer" COLOR "GR+/B"
   @ 3, 4 SAY "Total" COLOR "W/B"
   @ 3, 12 SAY 1234.5 PICTURE "@E 9,999.99" COLOR "W+/B"
   @ 8, 2 TO 10, 20
   @ 9, 4 SAY "Jos" + Chr(233)
   @ 12, 0 SAY "Row " + LTrim(Str(Row())) + " Col " + LTrim(Str(Col()))
   Inkey(0)
RETURN
// expect:     Customer
// expect:     Total   1.234,50
// expect:     José
// expect: Row 12 Col 0
