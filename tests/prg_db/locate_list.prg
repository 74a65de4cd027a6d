// LOCATE and CONTINUE with their scopes, LIST and DISPLAY.
PROCEDURE Main
   DBCREATE("people", {{"NAME", "C", 10, 0}, {"AGE", "N", 3, 0}})
   USE people NEW EXCLUSIVE
   AddPerson("Ana", 30)
   AddPerson("Carla", 50)
   AddPerson("Dora", 20)
   AddPerson("Eva", 60)
   LOCATE FOR AGE > 40
   ? Found(), RecNo()                     // expect: .T.       2
   CONTINUE
   ? Found(), RecNo()                     // expect: .T.       4
   CONTINUE
   ? Found(), Eof()                       // expect: .F. .T.
   CONTINUE
   ? Found(), Eof()                       // expect: .F. .T.
   GO 1
   LOCATE FOR AGE > 40 WHILE AGE < 55 REST
   ? Found(), RecNo()                     // expect: .T.       2
   GO 1
   LOCATE FOR AGE > 55 WHILE AGE < 55     // stops at the first record past the WHILE
   ? Found(), RecNo()                     // expect: .F.       4
   GO 1
   LOCATE FOR AGE > 55 NEXT 3
   ? Found(), RecNo()                     // expect: .F.       3
   LOCATE FOR AGE > 55 NEXT 2             // NEXT counts from the current record
   ? Found(), RecNo()                     // expect: .T.       4
   LOCATE FOR NAME = "Nobody"
   ? Found(), Eof()                       // expect: .F. .T.
   LIST NAME, AGE                         // expect:       1 Ana         30
   // expect:       2 Carla       50
   // expect:       3 Dora        20
   // expect:       4 Eva         60
   LIST OFF Trim(NAME), AGE FOR AGE < 40  // expect: Ana  30
   // expect: Dora  20
   GO 2
   DISPLAY                                // expect:       2 Carla       50
   GO 3
   DISPLAY AGE                            // expect:       3  20
   DISPLAY AGE NEXT 2                     // expect:       3  20
   // expect:       4  60
   DISPLAY ALL AGE FOR AGE >= 50          // expect:       2  50
   // expect:       4  60
   GO BOTTOM
   SKIP
   DISPLAY AGE
   ? "after the end"                      // expect: after the end
   CLOSE DATABASES
RETURN

STATIC PROCEDURE AddPerson(cName, nAge)
   APPEND BLANK
   REPLACE NAME WITH cName, AGE WITH nAge
RETURN
