// Gets made from odd arguments: GETNEW without any, a PICTURE that is no
// text, a picture for another type, values no get can edit; READ passes
// over what it cannot edit and changes nothing.
//! stdin: 7\r\r\r\r
PROCEDURE Main
   LOCAL o := GetNew(), n := 5, d := SToD("20240229"), a := {1}, b := {|| 1}
   ? ValType(o:row), ValType(o:col), o:block, o:name, o:picture // expect: N N NIL NIL NIL
   o:setFocus()
   ? o:hasFocus, o:type, "[" + o:buffer + "]", o:pos            // expect: .T. U []          1
   o:insert("x")
   ? "[" + o:buffer + "]", o:rejected, o:typeOut                // expect: [] .T. .T.
   o := GetNew(1, 1, {|x| IIf(x == NIL, n, n := x)}, "n", 123)
   ? o:picture                                                  // expect: NIL
   @ 1, 1 GET n PICTURE "@!"                                    // expect:           5
   @ 2, 1 GET d PICTURE "99/99"                                 // expect:  02/29/24
   @ 3, 1 GET a
   @ 4, 1 GET b
   READ
   ? n, DToS(d), Len(a), Eval(b)                                // expect:          7 20240229          1          1
RETURN
