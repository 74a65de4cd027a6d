// LOCATE, CONTINUE, LIST and DISPLAY: they wait for __DBLOCATE,
// __DBCONTINUE and __DBLIST in the database layer.
PROCEDURE Main
   DBCREATE("people", {{"NAME", "C", 10, 0}, {"AGE", "N", 3, 0}})
   USE people NEW EXCLUSIVE
   APPEND BLANK
   REPLACE NAME WITH "Ana", AGE WITH 30
   APPEND BLANK
   REPLACE NAME WITH "Carla", AGE WITH 50
   LOCATE FOR AGE > 40
   ? Found(), RecNo()                     // expect: .T.       2
   CONTINUE
   ? Found()                              // expect: .F.
   LIST NAME, AGE                         // expect:       1 Ana         30
   // expect:       2 Carla       50
   GO 1
   DISPLAY NAME                           // expect:       1 Ana
   CLOSE DATABASES
RETURN
