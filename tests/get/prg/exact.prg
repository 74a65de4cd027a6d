// SET EXACT as it bears on VALID: with EXACT off a longer buffer that
// starts with the text passes; with EXACT on only trailing blanks differ.
//! stdin: ABABA 
PROCEDURE Main
   LOCAL c := "  "
   SET EXACT OFF
   @ 1, 1 GET c VALID c = "A"   // expect:    
   READ
   ? "[" + c + "]"                      // expect: [AB]
   SET EXACT ON
   c := "  "
   @ 1, 1 GET c VALID c = "A"   // expect:    
   READ
   ? "[" + c + "]"                      // expect: [A ]
RETURN
