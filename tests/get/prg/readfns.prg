// READVAR and GETACTIVE inside VALID and WHEN, a get on an array
// element, CLEAR GETS ending a READ from a VALID, a READ whose gets are
// all skipped, and a READ of no gets.
//! stdin: 7\r9
PROCEDURE Main
   LOCAL aVals := {1, 2}, cSeen := ""
   @ 1, 1 GET aVals[1] PICTURE "9" VALID Seen(@cSeen)   // expect:  1
   @ 2, 1 GET aVals[2] PICTURE "9" WHEN Seen(@cSeen)   // expect:  2
   READ
   ? aVals[1], aVals[2], Trim(cSeen)    // expect:          7          2 AVALS[1]/7 AVALS[2]/2
   @ 1, 1 GET aVals[1] PICTURE "9" VALID Stop()   // expect:  7
   @ 2, 1 GET aVals[2] PICTURE "9"   // expect:  2
   READ
   ? aVals[1], aVals[2], Len(GetList)   // expect:          9          2          0
   // A list in which every get is skipped ends at once.
   @ 1, 1 GET aVals[1] WHEN .F.   // expect:           9
   @ 2, 1 GET aVals[2] WHEN .F.   // expect:           2
   ? ReadModal(GetList)                 // expect: .F.
   GetList := {}
   // CLEAR clears the screen and the gets.
   @ 1, 1 GET aVals[1]                  // expect:           9
   CLEAR
   ? Len(GetList)                       // expect:          0
   ? ReadModal({})                      // expect: .F.
   ? ReadModal("not a list")            // expect: .F.
RETURN

FUNCTION Seen(cSeen)
   cSeen += ReadVar() + "/" + LTrim(Str(GetActive():varGet())) + " "
RETURN .T.

FUNCTION Stop()
   CLEAR GETS
RETURN .T.
