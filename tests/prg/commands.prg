// Console and SET commands of the standard header.
PROCEDURE Main
   LOCAL a, b, c
   STORE 5 TO a, b, c
   ? a + b + c
   ?? "no line end, "
   ?? "then"                              // expect:         15no line end, then
   ?                                      // expect:
   SET EXACT ON
   ? "abc" = "ab"                         // expect: .F.
   SET EXACT OFF
   ? "abc" = "ab"                         // expect: .T.
   SET EXACT (.T.)
   ? Set(1)                               // expect: .T.
   SET DECIMALS TO 4
   ? 1 / 3                                // expect:          0.3333
   SET DECIMALS TO 2
   SET DATE BRITISH
   ? Set(4)                               // expect: dd/mm/yy
   SET DATE FORMAT TO "yyyy-mm-dd"
   ? DToC(CToD("2024-02-29"))             // expect: 2024-02-29
   SET EPOCH TO 1950
   ? Set(5)                               // expect:       1950
   SET DELETED ON
   ? Set(11)                              // expect: .T.
   SET SOFTSEEK ON
   ? Set(9)                               // expect: .T.
   RELEASE a, b
   ? ValType(a)                           // expect: U
   QUIT
   ? "not reached"
RETURN
