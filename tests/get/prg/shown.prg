// Functions that change only how a get shows outside editing: @( @X @C @B;
// while it is edited the buffer holds the plain number.
PROCEDURE Main
   LOCAL nNeg := -12, nPos := 5
   @ 1, 1 GET nNeg PICTURE "@( 999"   // expect:  (12)
   @ 2, 1 GET nNeg PICTURE "@X 999"   // expect:   12 DB
   @ 3, 1 GET nPos PICTURE "@C 999"   // expect:    5 CR
   @ 4, 1 GET nPos PICTURE "@B 999"   // expect:  5  
   GetList[1]:setFocus()
   GetList[4]:setFocus()
   ? "[" + GetList[1]:buffer + "]", "[" + GetList[4]:buffer + "]"   // expect: [-12] [  5]
RETURN
