// The edit buffer a PICTURE gives each type of value, and the value the
// typed buffer gives back.
PROCEDURE Main
   LOCAL nTotal := 5
   // Text: R inserts the literals and takes them out again; without R they
   // stay in the value; ! and @! upper-case; a template shorter than the
   // value keeps the value's tail.
   Show("5551234", "@R (999) 999-9999", "")                    // expect: [(555) 123-4   ] [5551234   ]
   Show("       ", "@R 999-9999", "1234567")                   // expect: [   -    ] [1234567]
   Show("ab-cd", "XX-XX", "zz")                                // expect: [ab-cd] [zz-cd]
   Show("abc", "!!!", "xy")                                    // expect: [ABC] [XYC]
   Show("abc", "@!", "xy")                                     // expect: [ABC] [XYC]
   Show("abcdef", "XXX", "z")                                  // expect: [abc] [zbcdef]
   Show("ab", "XXXX", "")                                      // expect: [ab  ] [ab  ]
   Show("", "", "x")                                           // expect: [] []
   // Numbers: the template, or the value's own width and decimals; E
   // exchanges the separators; Z shows a zero as blanks.
   Show(1234.5, "9,999.99", "")                                // expect: [1,234.50]  1234.50
   Show(1234.5, "@E 9,999.99", "")                             // expect: [1.234,50]  1234.50
   Show(0, "@Z 999", "")                                       // expect: [   ]          0
   Show(12.25, "", "")                                         // expect: [        12.25]         12.25
   Show(-7, "999", "")                                         // expect: [ -7]         -7
   Show(5, "999", "12")                                        // expect: [  5]         12
   Show(5, "$$$99", "")                                        // expect: [$$$ 5]          5
   // Dates and logicals.
   Show(CToD("07/04/99"), "@E", "")                            // expect: [04/07/99] <19990704>
   // A date typed in part is no date.
   Show(CToD(""), "", "0102")                                  // expect: [  /  /  ] <        >
   Show(.T., "", "")                                           // expect: [T] .T.
   Show(.T., "Y", "n")                                         // expect: [Y] .F.
   Show(.F., "L", "y")                                         // expect: [F] .T.
   // A SAY with its own PICTURE before the GET.
   @ 1, 1 SAY "total" PICTURE "@!" GET nTotal PICTURE "999"    // expect:  TOTAL   5
   ? Len(GetList), GetList[1]:picture, GetList[1]:col          // expect:          1 999          7
RETURN

// Shows the buffer a get starts with, then types the keys over it and
// shows the value the buffer gives back.
PROCEDURE Show(xValue, cPicture, cKeys)
   LOCAL oGet := GetNew(0, 0, {|x| IIf(x == NIL, xValue, xValue := x)}, "x", cPicture)
   LOCAL cStart, xBack
   oGet:setFocus()
   cStart := "[" + oGet:buffer + "]"
   IF !Empty(cKeys)
      oGet:overStrike(cKeys)
   ENDIF
   xBack := oGet:untransform()
   DO CASE
   CASE ValType(xBack) == "C"
      ? cStart, "[" + xBack + "]"
   CASE ValType(xBack) == "D"
      ? cStart, "<" + DToS(xBack) + ">"
   OTHERWISE
      ? cStart, xBack
   ENDCASE
RETURN
