// ALERT without a terminal: the message lines and the options as plain
// lines; Right, a first letter and Esc choose; other arguments.
//! stdin: \x04\r\rn
PROCEDURE Main
   ? Alert("Save the changes?;They cannot be undone.", {"Save", "Discard", "Cancel"})
   // expect: Save the changes?
   // expect: They cannot be undone.
   // expect: [Save] [Discard] [Cancel]
   // expect:          2
   ? Alert("Done")
   // expect: Done
   // expect: [Ok]
   // expect:          1
   ? Alert("Sure?", {"Yes", "No"})
   // expect: Sure?
   // expect: [Yes] [No]
   // expect:          2
   // The end of the keys reads as Esc.
   ? Alert("Again?", {"Yes", "No"})
   // expect: Again?
   // expect: [Yes] [No]
   // expect:          0
   ? Alert(5)                           // expect: NIL
   // Options that are not texts are left out.
   ? Alert("x", {1, "Go", NIL})
   // expect: x
   // expect: [Go]
   // expect:          0
RETURN
