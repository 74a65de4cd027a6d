// SAVESCREEN gives two bytes a cell; RESTSCREEN puts a region back, boxes
// and colours included, also elsewhere on the screen.
//! tty-wait: saved
//! tty-screen
//! tty-keys: Space
//! tty-wait: restored
//! tty-screen
//! tty-keys: Escape
//! stdin: x
PROCEDURE Main
   LOCAL cSaved, cAll
   CLS
   @ 0, 0 TO 2, 9 DOUBLE COLOR "R+/N"
   @ 1, 2 SAY "inside" COLOR "N/W"
   cSaved := SaveScreen( 0, 0, 2, 9 )
   cAll := SaveScreen()
   @ 4, 0 SAY "saved " + LTrim(Str(Len(cSaved))) + " " + LTrim(Str(Len(cAll)))
   Inkey(0)
   CLS
   RestScreen( 5, 20, 7, 29, cSaved )
   RestScreen( 0, 0, 2, 9, cSaved )
   @ 10, 0 SAY "restored " + SubStr( cSaved, 25, 2 ) + Str( Asc( SubStr( cSaved, 26, 1 ) ), 4 )
   Inkey(0)
RETURN
// expect:   inside
// expect: saved 60 4000
// expect: restored ip 112
