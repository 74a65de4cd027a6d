// Another user of the shop table appends two items while it is browsed.
PROCEDURE Main
   LOCAL i
   USE shop NEW SHARED
   FOR i := 6 TO 7
      APPEND BLANK
      IF NetErr()
         ? "append failed"
         QUIT
      ENDIF
      FIELD->ITEM := "Item " + LTrim(Str(i))
      FIELD->QTY := i * 10
      UNLOCK
   NEXT
RETURN
