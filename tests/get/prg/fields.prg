// Gets on fields: a bare field name (read as the field, so the field takes
// the edit), an aliased field, and a local named like a field, which keeps
// the edit while the field stays as it was.
//! stdin: bob\r42\rzed\r
PROCEDURE Main
   DBCREATE("people", {{"NAME", "C", 6, 0}, {"AGE", "N", 3, 0}, {"CITY", "C", 4, 0}})
   USE people NEW
   APPEND BLANK
   REPLACE CITY WITH "Rome"
   @ 1, 1 GET NAME                      // expect:        
   @ 2, 1 GET people->AGE               // expect:    0
   EditLocal()
   CLOSE DATABASES
RETURN

PROCEDURE EditLocal()
   LOCAL CITY := "Oslo"
   @ 3, 1 GET CITY                      // expect:  Oslo
   READ
   ? CITY                               // expect: zedo
   ? "[" + people->NAME + "]", people->AGE, "[" + people->CITY + "]"  // expect: [bob   ]  42 [Rome]
RETURN
