// Checks the shop table after the browse: seven records, the second one's
// quantity edited to 25 and deleted. Ends with error level 1 otherwise.
PROCEDURE Main
   USE shop NEW SHARED
   GO 2
   IF LastRec() != 7 .OR. QTY != 25 .OR. !Deleted()
      ? "shop:", LastRec(), QTY, Deleted()
      ErrorLevel(1)
   ENDIF
RETURN
