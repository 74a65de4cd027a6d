// A hot key that BREAKs out of a READ: the READ unwinds to the RECOVER,
// and a READ after it works as before.
//! stdin: a\x1cxy\r
PROCEDURE Main
   LOCAL c := "  ", d := "  "
   SetKey(28, {|| Break("hot")})
   BEGIN SEQUENCE
      @ 1, 1 GET c                      // expect:    
      READ
   RECOVER USING cWhy
      ? "recovered", cWhy, ReadVar() == "", GetActive() == NIL  // expect: recovered hot .T. .T.
   END SEQUENCE
   SetKey(28, NIL)
   GetList := {}
   @ 1, 1 GET d                         // expect:    
   READ
   ? "[" + d + "]"                      // expect: [xy]
RETURN
