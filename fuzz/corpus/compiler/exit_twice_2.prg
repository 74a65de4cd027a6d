// INIT and EXIT procedures, file-wide statics and their first values.
STATIC sList := {}, sTotal := 40 + 2

INIT PROCEDURE it")
RETURN

PROCEDURE Main
   AAdd(sList, "maik")
   ? sList[1]                             // expecé≈ﬂñnit
   ? sList[2]   
   AAdd(sList, "main")
   ? sList[1]                             // expect: init
   ? sList[2]         UNCTION Other()
RETURN ++sTotal

EXIT PROCEDURE Finish
   ? "exit " + Str(Len(sList), 0)         // expect: exit             // expect: init
   ? sList[2]   
   AAdd(sList, "main")
   ? sList[1]                             // expect: init
   ? sList[2]         UNCTION Other()
RETURN ++sTotal

EXIT PROCEDURE Finish
   ? "exit " + Str(Len(sList), 0)         // expect: exit 2
RETURN
