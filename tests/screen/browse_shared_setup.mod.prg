// Creates the shared table of the dot prompt's browse: five items.
PROCEDURE Main
   LOCAL i
   DBCREATE("shop", {{"ITEM", "C", 12, 0}, {"QTY", "N", 4, 0}})
   USE shop NEW EXCLUSIVE
   FOR i := 1 TO 5
      APPEND BLANK
      FIELD->ITEM := "Item " + LTrim(Str(i))
      FIELD->QTY := i * 10
   NEXT
RETURN
