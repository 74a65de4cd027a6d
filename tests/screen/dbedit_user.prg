// DBEDIT over a table with a user function: "+" raises the amount of the
// current record, Del deletes or recalls it (the row shows the mark),
// Enter edits the name through a GET, and each idle moment shows where
// the browse is. The table afterwards holds the edits.
//! tty-size: 50x14
//! tty-wait: idle
//! tty-keys: Down +
//! tty-screen
//! tty-keys: Down DC Right
//! tty-screen
//! tty-keys: Up Up Up Enter
//! tty-wait: Apple
//! tty-keys: C-y
//! tty-text: Avocado
//! tty-keys: Enter
//! tty-screen
//! tty-keys: Escape
//! tty-wait: done
//! tty-screen
#include "dbedit.ch"
#include "inkey.ch"
PROCEDURE Main
   LOCAL aNames := {"Apple", "Banana", "Cherry", "Date", "Elder", "Fig"}, i
   DBCREATE("fruit", {{"NAME", "C", 10, 0}, {"AMOUNT", "N", 6, 0}})
   USE fruit NEW EXCLUSIVE
   FOR i := 1 TO Len(aNames)
      APPEND BLANK
      FIELD->NAME := aNames[i]
      FIELD->AMOUNT := i * 100
   NEXT
   GO TOP
   CLS
   DbEdit(1, 1, 9, 40, {"IIF(Deleted(), '*', ' ')", "NAME", "AMOUNT"}, "FruitUser", ;
          {NIL, NIL, "999,999"}, {"D", "Fruit", "Amount"})
   GO TOP
   DO WHILE !Eof()
      ?? Trim(NAME) + ":" + LTrim(Str(AMOUNT)) + IIF(Deleted(), "*", "") + " "
      SKIP
   ENDDO
   ? "done"
   Inkey(1)
RETURN

FUNCTION FruitUser(nMode, nCol)
   LOCAL nKey := LastKey(), cName, GetList := {}
   DO CASE
   CASE nMode == DE_IDLE
      @ 11, 0 SAY PadR("idle rec " + LTrim(Str(RecNo())) + " col " + LTrim(Str(nCol)), 30)
   CASE nMode == DE_EXCEPT
      IF nKey == K_ESC
         RETURN DE_ABORT
      ELSEIF nKey == Asc("+")
         FIELD->AMOUNT := FIELD->AMOUNT + 5
      ELSEIF nKey == K_DEL
         IF Deleted()
            DbRecall()
         ELSE
            DbDelete()
         ENDIF
      ELSEIF nKey == K_ENTER
         cName := FIELD->NAME
         @ 12, 0 SAY "Name" GET cName
         READ
         @ 12, 0 SAY Space(20)
         FIELD->NAME := cName
      ENDIF
   ENDCASE
RETURN DE_CONT
// expect:  D   Fruit        Amount                 
// expect:                   
// expect:                                          
// expect:      Apple            100                Apple:100 Banana:200 Cherry:300 Date:400 Elder:500 Fig:600 
// expect: done
