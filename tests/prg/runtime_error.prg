// A run-time error is reported with the routines and source lines that led
// to it, and the program ends.
//! exit: 1
//! error-txt: Error BASE/1081  Error de argumento: +\r\n\r\n
//! error-txt: - Llamado desde LOCKERRHANDLER(19)  \r\n
//! error-txt: - Llamado desde (b)INITHANDLER$(0)  \r\n
//! error-txt: - Llamado desde FAIL(17)  \r\n
//! error-txt: - Llamado desde MAIN(11)  
PROCEDURE Main
   ? "start"                              // expect: start
   Fail()
   ? "not reached"
RETURN

STATIC PROCEDURE Fail
   LOCAL x := 1
   ? x + "a"
RETURN
