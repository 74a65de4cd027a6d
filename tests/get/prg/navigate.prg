// Moving between gets: Up and Down, a WHEN that skips, Esc that undoes
// the get it leaves, READ SAVE keeping the list and UPDATED.
//! stdin: Z\x18\x05\x05Q\rW\x1b
PROCEDURE Main
   LOCAL a := "abc", b := 5, c := "xyz"
   @ 1, 1 GET a   // expect:  abc
   @ 2, 1 GET b WHEN .F.   // expect:           5
   @ 3, 1 GET c   // expect:  xyz
   READ SAVE
   ? a, b, c, Updated(), Len(GetList)                           // expect: Qbc          5 xyz .T.          3
RETURN
