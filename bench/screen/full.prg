// Every cell of the 80x25 screen drawn once (bright every third row), and
// with an argument one cell changed after it.
PROCEDURE Main( cMode )
   LOCAL r, c, cLine
   DispBegin()
   FOR r := 0 TO 24
      cLine := ""
      FOR c := 0 TO 79
         cLine += Chr( Asc( "A" ) + ( r + c ) % 26 )
      NEXT
      @ r, 0 SAY IIf( r == 24, Left( cLine, 79 ), cLine ) COLOR IIf( r % 3 == 0, "W+/N", "W/N" )
   NEXT
   DispEnd()
   IF cMode == "onecell"
      @ 12, 40 SAY "#"
   ENDIF
RETURN
