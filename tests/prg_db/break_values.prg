// A BREAK from the error block of a database function reaches RECOVER USING
// with its own value, every time; and header flags of restricted NTX builds.
PROCEDURE Main
   LOCAL e, b
   DBCREATE("bv", {{"NAME", "C", 8, 0}})
   USE bv NEW VIA "DBF"
   APPEND BLANK
   b := ERRORBLOCK({|x| BREAK("broke " + LTRIM(STR(x:SUBCODE)))})
   BEGIN SEQUENCE
      DBSEEK("A", 5)
      ? "not reached"
   RECOVER USING e
      ? e                                 // expect: broke 1001
   END SEQUENCE
   BEGIN SEQUENCE
      DBSEEK("A")
      ? "not reached"
   RECOVER USING e
      ? ValType(e), Left(e, 5)            // expect: C broke
   END SEQUENCE
   BEGIN SEQUENCE
      RDDSETDEFAULT("NOSUCHDRV")
      ? "not reached"
   RECOVER USING e
      ? e                                 // expect: broke 1015
   END SEQUENCE
   USE
   DBCREATE("bc", {{"NAME", "C", 8, 0}}, "DBFCDX")
   USE bc NEW VIA "DBFCDX"
   APPEND BLANK
   BEGIN SEQUENCE
      ORDCREATE(, "EMPTY", '""')
      ? "not reached"
   RECOVER USING e
      ? e                                 // expect: broke 1026
   END SEQUENCE
   ? OrdCount()                           // expect:          0
   BEGIN SEQUENCE
      RDDSETDEFAULT("NOSUCHDRV")
   RECOVER USING e
      ? e                                 // expect: broke 1015
   END SEQUENCE
   ERRORBLOCK(b)
   USE
   USE bv NEW VIA "DBFNTX"
   INDEX ON NAME TO bvname
   ORDCONDSET(, , .F., , , , , 1)
   ORDCREATE("bvnext", , "NAME")
   USE
   ? Asc(MemoRead("bvname.ntx")) % 2 == 1, Asc(MemoRead("bvname.ntx")) % 16 >= 8  // expect: .T. .T.
   ? Asc(MemoRead("bvnext.ntx")) % 2 == 1, Asc(MemoRead("bvnext.ntx")) % 16 >= 8  // expect: .T. .T.
   ? "done"                               // expect: done
RETURN

FUNCTION OrdCount()
   LOCAL n := 0
   DO WHILE !Empty(ORDNAME(n + 1))
      n++
   ENDDO
RETURN n
