// SET PRINTER, SET ALTERNATE, SET CONSOLE and SET DEVICE: console output
// copied to the files that are on, @ SAY on the printer moves its head,
// EJECT starts a page; the files keep CR LF line ends.
PROCEDURE Main
   SET ALTERNATE TO alt
   SET ALTERNATE ON
   ? "one"                                  // expect: one
   SET CONSOLE OFF
   ? "two"
   SET CONSOLE ON
   SET ALTERNATE OFF
   ? "three"
   SET ALTERNATE TO
   SET ALTERNATE TO alt ADDITIVE
   SET ALTERNATE ON
   ?? "+four"                               // expect: three+four
   SET ALTERNATE TO
   SET PRINTER TO report.prn
   SET DEVICE TO PRINTER
   @ 2, 3 SAY "head"
   @ 2, 10 SAY 42 PICTURE "999"
   ? PRow(), PCol()                         // expect:          2         13
   EJECT
   ? PRow(), PCol()                         // expect:          0          0
   @ 1, 0 SAY "back"
   SETPRC( 5, 7 )
   ? PRow(), PCol()                         // expect:          5          7
   SET DEVICE TO SCREEN
   SET PRINTER TO
   ? Shown( MemoRead( "alt.txt" ) )         // expect: <CR><LF>one<CR><LF>two+four
   ? Shown( MemoRead( "report.prn" ) )      // expect: <CR><LF><CR><LF>   head    42<FF><CR><LF>back
RETURN

FUNCTION Shown( cText )
RETURN StrTran( StrTran( StrTran( cText, Chr(13), "<CR>" ), Chr(10), "<LF>" ), Chr(12), "<FF>" )
