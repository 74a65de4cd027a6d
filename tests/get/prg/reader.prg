// A get with a reader block of its own, the SEND and COLOR clauses, and
// READ on lists that hold no gets.
//! stdin: Q
#include "getexit.ch"

PROCEDURE Main
   LOCAL a := "x", b := "y", cLog := ""
   @ 1, 1 GET a SEND cargo := "first"   // expect:  x
   ATail(GetList):reader := {|g| g:varPut(g:cargo), g:exitState := GE_ENTER, cLog += ReadVar() + " "}
   // A COLOR clause shows the get once, in its colours.
   @ 2, 1 GET b COLOR "W+/B,N/W"   // expect:  y
   ? ReadModal(GetList), a, b, Trim(cLog) // expect: .T. first Q A
   ? GetList[2]:colorSpec               // expect: W+/B,N/W
   GetList := {}
   ? ReadModal({1, "two", NIL})         // expect: .F.
RETURN
