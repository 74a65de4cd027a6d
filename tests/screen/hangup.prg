// The terminal goes away (SIGHUP, then reads and writes fail) while the
// program waits for keys: it ends through its exit sequence, so the record
// it appended is in the table.
//! tty-wait: waiting
//! tty-hangup
//! tty-after: hangup_check.mod.prg
//! tty-after-out: 1 kept\n
//! stdin: q
PROCEDURE Main
   DbCreate( "people", { { "NAME", "C", 10, 0 } } )
   USE people NEW
   APPEND BLANK
   REPLACE name WITH "kept"
   CLS
   @ 0, 0 SAY "waiting"
   DO WHILE Inkey( 0 ) != Asc( "q" )
   ENDDO
RETURN
// expect: waiting
