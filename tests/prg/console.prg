// WAIT, ACCEPT and INPUT read lines of standard input; SET FIXED, SET
// EXCLUSIVE, SET PATH and SET DEFAULT; CANCEL ends the program.
//! stdin: yes\nAna Lima\n6 * 7\n
PROCEDURE Main
   LOCAL cKey, cName, nValue, cRest
   WAIT "Go on?" TO cKey                  // expect: Go on?
   ? cKey                                 // expect: y
   ACCEPT "Name:" TO cName                // expect: Name:
   ? cName                                // expect: Ana Lima
   INPUT "Value:" TO nValue               // expect: Value:
   ? nValue                               // expect:         42
   ACCEPT TO cRest
   ? Len(cRest)                           // expect:          0
   SET FIXED ON
   ? 7, 1 / 4                             // expect:          7.00          0.25
   SET FIXED OFF
   ? 7                                    // expect:          7
   SET EXCLUSIVE OFF
   ? Set(8)                               // expect: .F.
   SET EXCLUSIVE ON
   ? Set(8)                               // expect: .T.
   SET PATH TO data/in
   ? Set(6)                               // expect: data/in
   SET PATH TO ("data;" + "more")
   ? Set(6)                               // expect: data;more
   SET DEFAULT TO work
   ? Set(7)                               // expect: work
   SET DEFAULT TO
   ? "[" + Set(7) + "]"                   // expect: []
   CANCEL
   ? "not reached"
RETURN
