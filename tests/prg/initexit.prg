// INIT and EXIT procedures, file-wide statics and their first values.
STATIC sList := {}, sTotal := 40 + 2

INIT PROCEDURE Start
   AAdd(sList, "init")
RETURN

PROCEDURE Main
   AAdd(sList, "main")
   ? sList[1]                             // expect: init
   ? sList[2]                             // expect: main
   ? sTotal                               // expect:         42
   ? Other()                              // expect:         43
RETURN

STATIC FUNCTION Other()
RETURN ++sTotal

EXIT PROCEDURE Finish
   ? "exit " + Str(Len(sList), 1)         // expect: exit 2
RETURN
