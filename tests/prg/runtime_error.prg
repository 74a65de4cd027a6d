// A run-time error is reported with the routines and source lines that led
// to it, each with its source file; the error system's own handler frames
// are not shown first. The program ends.
//! exit: 1
// Error.txt must hold exactly this report:
//! error-txt: Error BASE/1081  Error de argumento: +\r\n\r\n
//! error-txt: - Llamado desde FAIL(17) en runtime_error.prg  \r\n
//! error-txt: - Llamado desde MAIN(11) en runtime_error.prg  
PROCEDURE Main
   ? "start"                              // expect: start
   Fail()
   ? "not reached"
RETURN

STATIC PROCEDURE Fail
   LOCAL x := 1
   ? x + "a"
RETURN
