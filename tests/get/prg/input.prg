// INPUT evaluates the line typed; an empty line gives NIL instead of a
// syntax error.
//! stdin: 6 * 7\r\r"ab" + "c"\r
PROCEDURE Main
   LOCAL xValue
   INPUT "Value:" TO xValue             // expect: Value:
   ? xValue                             // expect:         42
   INPUT "Again:" TO xValue             // expect: Again:
   ? xValue                             // expect: NIL
   INPUT TO xValue
   ? xValue                             // expect: abc
RETURN
