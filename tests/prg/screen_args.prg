// Bad arguments to the screen functions are clamped or ignored, never a
// crash: colours that do not parse keep the old pairs, coordinates beyond
// the screen are cut to it, a short saved text restores what it holds;
// with standard input at its end every key read answers Esc.
PROCEDURE Main
   LOCAL c
   ? SetColor( "W+/B,N/W" )                  // expect: W/N,N/W,N/N,N/N,N/W
   ? SetColor( "ZZ/QQ, 99/1, ,GR+/N" )      // expect: W+/B,N/W,N/N,N/N,N/W
   ? SetColor()                              // expect: W+/B,N/W,N/N,GR+/N,N/W
   ? SetColor( "" )                          // expect: W+/B,N/W,N/N,GR+/N,N/W
   ? SetColor( 12 )                          // expect: W/N,N/W,N/N,N/N,N/W
   ? SetColor()                              // expect: W/N,N/W,N/N,N/N,N/W
   SetPos( -5, 500 )
   ? Row(), Col()
   SetPos( 3, 200 )
   DevPos( 3, 200 )
   ?? Col()                                  // expect:          0         79        79
   ? SetCursor( 99 ), SetCursor()            // expect:          1          4
   c := SaveScreen( -3, -3, 1000, 1000 )
   ? Len( c )                                // expect:       4000
   ? Len( SaveScreen( 5, 5, 2, 2 ) )         // expect:          0
   RestScreen( 0, 0, 0, 9, "ab" )
   ? Left( SaveScreen( 0, 0, 0, 1 ), 2 )     // expect: ab
   Scroll( 0, 0, 24, 79, 1000 )
   DispBox( 30, 30, 40, 40, "" )
   DispBox( 0, 0, 2000000000, 2000000000, 2 )
   DispBox( -2000000000, -2000000000, 5, 5, "12345678#" )
   Scroll( 0, 0, 5, 5, -2147483647 - 1, 0 )
   DispBox( 2, 2, 1, 1, 2 )
   DispOut( "x", "what/ever" )               // expect:   x
   ? Inkey( "soon" ), NextKey()              // expect:         27         27
   KEYBOARD 1000000000
   ? Inkey()                                 // expect: 1000000000
   @ 1000000000, -1000000000 SAY "far"      // expect: far
   ? Row(), Col()                            // expect:         24          3
   ? MaxRow(), MaxCol()                      // expect:         24         79
   Mixed()
   // expect: a
   // expect: b
   // expect:      cd
RETURN

// Positioned texts and console lines in a stream: a positioned text after
// `?` starts its own line even on a row written before.
PROCEDURE Mixed
   @ 1, 0 SAY "a"
   ? "b"
   @ 1, 5 SAY "c"
   ?? "d"
RETURN
