// Date gets: a date typed in part is refused and the cursor stays; an
// empty date passes; the date format and the function E order the fields.
//! stdin: 12\r070499\r311299250102
PROCEDURE Main
   LOCAL d := CToD(""), e := CToD(""), f := CToD(""), g := CToD("")
   @ 1, 1 GET d
   @ 2, 1 GET e
   READ
   ? DToS(d), "<" + DToS(e) + ">"        // expect: 19990704 <        >
   SET DATE BRITISH
   @ 1, 1 GET f
   READ
   ? DToS(f)                              // expect: 19991231
   SET DATE AMERICAN
   @ 1, 1 GET g PICTURE "@E"
   READ
   ? DToS(g)                              // expect: 19020125
RETURN
