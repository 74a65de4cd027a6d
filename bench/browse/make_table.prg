// Builds the benchmark table: 1,000,000 records (or the number given) and
// an index on a name that does not follow the record order.
PROCEDURE Main(cCount)
   LOCAL n := IIF(cCount == NIL, 1000000, Val(cCount)), i
   DBCREATE("big", {{"ID", "N", 8, 0}, {"NAME", "C", 20, 0}, {"CITY", "C", 15, 0}, {"AMOUNT", "N", 12, 2}, ;
                    {"REMARK", "C", 40, 0}})
   USE big NEW EXCLUSIVE
   FOR i := 1 TO n
      APPEND BLANK
      FIELD->ID := i
      FIELD->NAME := "N" + StrZero((i * 7919) % n, 8)
      FIELD->CITY := "City" + Str(i % 97, 2)
      FIELD->AMOUNT := i / 4
      FIELD->REMARK := Replicate(Chr(65 + i % 26), 30)
   NEXT
   INDEX ON NAME TO bigname
   USE
RETURN
