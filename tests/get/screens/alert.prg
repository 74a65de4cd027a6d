// ALERT in the middle of the screen over a drawn background; the second
// option selected.
//! keys: Right
//! finish: Enter Escape
PROCEDURE Main
   LOCAL n
   CLS
   @ 0, 0 SAY Replicate("-", 80)
   @ 12, 0 SAY "under the box"
   n := Alert("Save the changes?;They cannot be undone.", {"Save", "Discard", "Cancel"})
   @ 20, 0 SAY "Chose " + LTrim(Str(n))
   Inkey(0)
RETURN
