// Date gets: a date typed in part is refused and the cursor stays; an
// empty date passes; the date format and the function E order the fields.
//! stdin: 12\r070499\r311299250102
PROCEDURE Main
   LOCAL d := CToD(""), e := CToD(""), f := CToD(""), g := CToD("")
   @ 1, 1 GET d   // expect:    /  /  
   @ 2, 1 GET e   // expect:    /  /  
   READ
   ? DToS(d), "<" + DToS(e) + ">"        // expect: 19990704 <        >
   SET DATE BRITISH
   @ 1, 1 GET f   // expect:    /  /  
   READ
   ? DToS(f)                              // expect: 19991231
   SET DATE AMERICAN
   @ 1, 1 GET g PICTURE "@E"   // expect:    /  /  
   READ
   ? DToS(g)                              // expect: 19020125
RETURN
