// READKEY tells how the last READ ended: Esc, Ctrl-W, PgUp, PgDn, Enter
// past the last get, and 256 more when a value was changed.
//! stdin: \x1b\x17\x12\x03\r7\r
PROCEDURE Main
   LOCAL n := 1
   @ 1, 1 GET n PICTURE "9"       // expect:  1
   READ
   ? ReadKey()                    // expect:         12
   @ 1, 1 GET n PICTURE "9"       // expect:  1
   READ
   ? ReadKey()                    // expect:         14
   @ 1, 1 GET n PICTURE "9"       // expect:  1
   READ
   ? ReadKey()                    // expect:          6
   @ 1, 1 GET n PICTURE "9"       // expect:  1
   READ
   ? ReadKey()                    // expect:          7
   @ 1, 1 GET n PICTURE "9"       // expect:  1
   READ
   ? ReadKey()                    // expect:         15
   @ 1, 1 GET n PICTURE "9"       // expect:  1
   READ
   ? ReadKey(), n                 // expect:        271          7
RETURN
