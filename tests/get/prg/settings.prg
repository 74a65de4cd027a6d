// The settings and keys that change how READ goes: SET CONFIRM, SET WRAP,
// READEXIT, insert mode, Ctrl-T, PgUp, Esc with SET ESCAPE off.
//! stdin: xyz\r\x1b\x05Q\r\x05\x16Z\r\x14\rX\x12\x18\x18\x18Y\r
PROCEDURE Main
   LOCAL a := "ab", b := "cd"
   SET CONFIRM ON
   @ 1, 1 GET a   // expect:  ab
   @ 2, 1 GET b   // expect:  cd
   READ
   ? a, b                               // expect: xy cd
   SET CONFIRM OFF

   SET WRAP ON
   @ 1, 1 GET a   // expect:  xy
   @ 2, 1 GET b   // expect:  cd
   READ
   ? a, b                               // expect: xy Qd
   SET WRAP OFF

   ReadExit(.T.)
   @ 1, 1 GET a   // expect:  xy
   @ 2, 1 GET b   // expect:  Qd
   ? ReadModal(GetList)                 // expect: .F.
   GetList := {}
   ReadExit(.F.)

   a := "abc"
   @ 1, 1 GET a   // expect:  abc
   READ
   ? a, ReadInsert()                    // expect: Zab .T.
   ReadInsert(.F.)

   a := "one two three"
   @ 1, 1 GET a   // expect:  one two three
   READ
   ? "[" + a + "]"                      // expect: [two three    ]

   a := "ab"
   b := "cd"
   @ 1, 1 GET a   // expect:  ab
   @ 2, 1 GET b   // expect:  cd
   READ
   ? a, b                               // expect: Xb cd

   // Without SET WRAP or READEXIT, Down on the last get stays there.
   a := "ab"
   b := "cd"
   @ 1, 1 GET a                         // expect:  ab
   @ 2, 1 GET b                         // expect:  cd
   READ
   ? a, b                               // expect: ab Yd

   // Esc then k as two keys (piped, Esc and a letter read as Alt-letter).
   SET ESCAPE OFF
   a := "ab"
   @ 1, 1 GET a   // expect:  ab
   KEYBOARD Chr(27) + "k" + Chr(13)
   READ
   ? a                                  // expect: kb

   // Without SET ESCAPE the end of the piped keys still ends a READ.
   @ 1, 1 GET b                         // expect:  Yd
   READ
   ? b                                  // expect: Yd
RETURN
