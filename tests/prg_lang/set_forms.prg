// The SET forms of table programs: a filter and a relation given by macro,
// SET RELATION ... ADDITIVE at the end, SET INDEX TO a list, SET ORDER TO n
// [IN alias].
PROCEDURE Main
   LOCAL cf := "age > 30", ck := "NAME"
   DBCreate( "t", { { "NAME", "C", 10, 0 }, { "AGE", "N", 3, 0 } } )
   DBCreate( "cities", { { "NAME", "C", 10, 0 }, { "CITY", "C", 10, 0 } } )
   USE cities NEW
   APPEND BLANK
   REPLACE name WITH "Ann", city WITH "Oslo"
   INDEX ON name TO cities
   USE t NEW
   APPEND BLANK
   REPLACE name WITH "Ann", age WITH 40
   APPEND BLANK
   REPLACE name WITH "Bob", age WITH 20
   SET FILTER TO &cf
   GO TOP
   ? name, Eof()                        // expect: Ann        .F.
   SKIP
   ? Eof()                              // expect: .T.
   SET FILTER TO
   SET RELATION TO &ck INTO cities
   GO TOP
   ? RTrim( cities->city )              // expect: Oslo
   SET RELATION TO name INTO cities ADDITIVE
   INDEX ON age TO tage
   INDEX ON name TO tname
   SET INDEX TO tage, tname
   SET ORDER TO 2
   ? IndexOrd()                         // expect:          2
   SET ORDER TO 1 IN t
   ? IndexOrd()                         // expect:          1
RETURN
