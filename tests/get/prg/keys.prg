// The editing keys through READ: word moves, Ctrl-Y, Left, Backspace,
// Home, Del, Ins, End; Ctrl-U undoing; Tab and Ctrl-Home between gets and
// Ctrl-W ending the READ; Shift-Tab.
//! stdin: \x02\x19\x13\x08\x01\x07\x16H\x16\x06!\rxy\x15\r\t\t\x1dZ\x17\tX\x1b[ZY\r\r
PROCEDURE Main
   LOCAL a := "hello world ", b := "abc", c := "def"
   @ 1, 1 GET a   // expect:  hello world 
   READ
   ? "[" + a + "]", ReadInsert()        // expect: [Hell!       ] .F.
   @ 1, 1 GET b   // expect:  abc
   READ
   ? b                                  // expect: abc
   @ 1, 1 GET a   // expect:  Hell!       
   @ 2, 1 GET b   // expect:  abc
   @ 3, 1 GET c   // expect:  def
   READ
   ? "[" + a + "]", b, c                // expect: [Zell!       ] abc def
   // Shift-Tab (its escape sequence) back to the previous get.
   b := "ab"
   c := "cd"
   @ 1, 1 GET b                         // expect:  ab
   @ 2, 1 GET c                         // expect:  cd
   READ
   ? b, c                               // expect: Yb Xd
RETURN
