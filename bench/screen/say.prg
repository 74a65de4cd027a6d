// 100,000 texts of 10 characters at pseudo-random places, the screen
// shown after each 1,000 (the same places as the curses peer).
PROCEDURE Main
   LOCAL i, nSeed := 12345, r, c
   FOR i := 0 TO 99999
      IF i % 1000 == 0
         DispBegin()
      ENDIF
      nSeed := ( nSeed * 16807 ) % 2147483647
      r := nSeed % 25
      nSeed := ( nSeed * 16807 ) % 2147483647
      c := nSeed % 71
      @ r, c SAY "0123456789"
      IF i % 1000 == 999
         DispEnd()
      ENDIF
   NEXT
RETURN
