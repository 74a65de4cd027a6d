// A browse over the current work area: its blocks move the record pointer
// through the controlling order, honouring scopes, the filter and
// SET DELETED as DBSKIP does.

FUNCTION TBrowseDB(nTop, nLeft, nBottom, nRight)
   LOCAL oB := TBrowseNew(nTop, nLeft, nBottom, nRight)
   oB:skipBlock := {|n| __DBSkipper(n)}
   oB:goTopBlock := {|| DbGoTop()}
   oB:goBottomBlock := {|| DbGoBottom()}
   oB:x_atEnd := {|| Eof()}
RETURN oB

// Skips up to n records (back when negative) and answers how many were
// skipped: never onto the end of file, never before the first record.
FUNCTION __DBSkipper(n)
   LOCAL nDone := 0
   IF ValType(n) != "N" .OR. LastRec() == 0
      RETURN 0
   ENDIF
   IF n == 0
      DbSkip(0)
   ELSEIF n > 0
      IF Eof()
         RETURN 0
      ENDIF
      DO WHILE nDone < n
         DbSkip(1)
         IF Eof()
            DbSkip(-1)
            EXIT
         ENDIF
         nDone++
      ENDDO
   ELSE
      IF Eof()
         DbSkip(-1)          // from the end of file onto the last record
         IF Bof()
            RETURN 0
         ENDIF
         nDone--
      ENDIF
      DO WHILE nDone > n
         DbSkip(-1)
         IF Bof()
            EXIT
         ENDIF
         nDone--
      ENDDO
   ENDIF
RETURN nDone
