// 100,000 texts of 10 characters at scattered places, the screen shown
// after each 1,000 (the places of the curses peer: two strides prime to
// the 25 rows and the 71 columns a text of 10 fits in). The text is a
// variable, as the peer's is one constant: a string literal makes a new
// string each time it is pushed, which is the interpreter's cost, not the
// screen's.
PROCEDURE Main
   LOCAL i, j, r := 0, c := 0, cText := "0123456789"
   FOR i := 1 TO 100
      DispBegin()
      FOR j := 1 TO 1000
         r += 7
         IF r >= 25
            r -= 25
         ENDIF
         c += 13
         IF c >= 71
            c -= 71
         ENDIF
         @ r, c SAY cText
      NEXT
      DispEnd()
   NEXT
RETURN
