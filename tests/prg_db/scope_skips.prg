// A skip under an order's scopes stops at their edges: SKIP -1 from the
// first key in scope is BOF on it, SKIP past the last is EOF, and DBEVAL
// visits only the keys in scope, with an NTX order and a CDX tag alike.
PROCEDURE Main
   Scoped( "DBFNTX" )        // expect: B
   // expect: .T. B
   // expect: .T.
   // expect: C
   // expect:          3
   Scoped( "DBFCDX" )        // expect: B
   // expect: .T. B
   // expect: .T.
   // expect: C
   // expect:          3
RETURN

PROCEDURE Scoped( cDriver )
   LOCAL n := 0
   DBCreate( "scoped", { { "K", "C", 3, 0 } }, cDriver )
   USE scoped VIA cDriver EXCLUSIVE
   AEval( { "A", "B", "C", "D", "E" }, {| c | DBAppend(), FIELD->K := c } )
   IF cDriver == "DBFNTX"
      INDEX ON K TO scoped
   ELSE
      INDEX ON K TAG k
   ENDIF
   OrdScope( 0, "B" )
   OrdScope( 1, "D" )
   GO TOP
   ? Trim( K )
   SKIP -1
   ? Bof(), Trim( K )
   GO BOTTOM
   SKIP
   ? Eof()
   GO BOTTOM
   SKIP -1
   ? Trim( K )
   GO TOP
   DBEval( {|| n := n + 1 } )
   ? n
   USE
RETURN
