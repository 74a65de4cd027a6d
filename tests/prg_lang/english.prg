// //LANG:EN: the system's texts in English: month and day names, error
// descriptions and the error report, the texts of DISPLAY MEMORY.
//! args: //LANG:EN
//! exit: 1
//! error-txt: Error BASE/1003  Variable does not exist: NOSUCH\r\n\r\n
//! error-txt: - Called from MAIN(16) in english.prg  
PROCEDURE Main
   LOCAL d := SToD( "20240131" ), e, old := ErrorBlock( {| x | Break( x ) } )
   ? CMonth( d ), CDoW( d )                          // expect: January Wednesday
   BEGIN SEQUENCE
      ? 1 / 0
   RECOVER USING e
      ? e:description                                // expect: Zero divisor
   END
   ErrorBlock( old )
   ? nosuch
RETURN
