// A data-entry form with PICTURE, RANGE, VALID and WHEN, its keys piped:
// a RANGE and a VALID that fail keep the cursor in their get, back at its
// start (a number is typed anew); a full field moves on by itself.
//! stdin: ana\r20045\r\r12y
PROCEDURE Main
   LOCAL cName := Space(10), nAge := 0, cCode := "  ", lOk := .F., lRead
   @ 1, 1 SAY "Name" GET cName PICTURE "@!"   // expect:  Name           
   @ 2, 1 SAY "Age " GET nAge PICTURE "999" RANGE 1, 120   // expect:  Age    0
   @ 3, 1 SAY "Code" GET cCode PICTURE "99" VALID !Empty(cCode)   // expect:  Code   
   @ 4, 1 SAY "Ok? " GET lOk PICTURE "Y" WHEN nAge > 17   // expect:  Ok?  N
   lRead := ReadModal(GetList)
   GetList := {}
   ? "[" + cName + "]", nAge, cCode, lOk, lRead                 // expect: [ANA       ]         45 12 .T. .T.
   ? Len(GetList)                                               // expect:          0
RETURN
