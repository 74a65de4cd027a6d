// How gets show: SET DELIMITERS, a scrolling @S window, @R literals, a
// number with @E, a date, a get with colours of its own, and the active get
// in the enhanced colour.
//! keys: End
//! finish: Escape Escape
PROCEDURE Main
   LOCAL cLong := "abcdefghijklmnopqrstuvwxyz", cPhone := "5551234", nSum := 1234.5
   LOCAL dDay := SToD("19991231"), lYes := .T., cCol := "blue"
   CLS
   SET DELIMITERS ON
   SET DELIMITERS TO "[]"
   @ 2, 2 SAY "Long " GET cLong PICTURE "@S10"
   @ 3, 2 SAY "Phone" GET cPhone PICTURE "@R (999) 999-9999"
   @ 4, 2 SAY "Sum  " GET nSum PICTURE "@E 9,999.99"
   @ 5, 2 SAY "Day  " GET dDay
   @ 6, 2 SAY "Yes  " GET lYes PICTURE "Y"
   @ 7, 2 SAY "Col  " GET cCol COLOR "W+/B,GR+/R"
   READ
   Inkey(0)
RETURN
