// Browses the benchmark table in the terminal: opens, pages down 100
// times, goes to the bottom and back to the top. For each key it notes the
// time until the browse is stable and the number of distinct records the
// browse moved onto; the results go to results.txt.
#include "inkey.ch"
STATIC s_aSeen := {}

PROCEDURE Main
   LOCAL oB, i, aTimes := {}, aReads := {}, nRows, cOut, t0
   USE big NEW SHARED INDEX bigname
   CLS
   t0 := Seconds()
   oB := TBrowseDB(1, 0, MaxRow() - 1, MaxCol())
   oB:headSep := "-"
   oB:addColumn(TBColumnNew("Id", {|| FIELD->ID}))
   oB:addColumn(TBColumnNew("Name", {|| FIELD->NAME}))
   oB:addColumn(TBColumnNew("City", {|| FIELD->CITY}))
   oB:addColumn(TBColumnNew("Amount", {|| FIELD->AMOUNT}))
   oB:addColumn(TBColumnNew("Remark", {|| FIELD->REMARK}))
   oB:skipBlock := {|n| Counted(n)}
   oB:goTopBlock := {|| DbGoTop(), Seen()}
   oB:goBottomBlock := {|| DbGoBottom(), Seen()}
   Seen()
   oB:forceStable()
   Keep(aTimes, aReads, "open", Seconds() - t0)
   nRows := oB:rowCount()
   FOR i := 1 TO 100
      t0 := Seconds()
      oB:pageDown()
      oB:forceStable()
      Keep(aTimes, aReads, "pgdn", Seconds() - t0)
   NEXT
   t0 := Seconds()
   oB:goBottom()
   oB:forceStable()
   Keep(aTimes, aReads, "bottom", Seconds() - t0)
   t0 := Seconds()
   oB:goTop()
   oB:forceStable()
   Keep(aTimes, aReads, "top", Seconds() - t0)
   cOut := "rows " + LTrim(Str(nRows)) + " records " + LTrim(Str(LastRec())) + Chr(10)
   FOR i := 1 TO Len(aTimes)
      cOut += aTimes[i][1] + " " + LTrim(Str(aTimes[i][2] * 1000, 10, 1)) + " " + LTrim(Str(aReads[i])) + Chr(10)
   NEXT
   MemoWrit("results.txt", cOut)
RETURN

STATIC FUNCTION Keep(aTimes, aReads, cWhat, nSeconds)
   AAdd(aTimes, {cWhat, nSeconds})
   AAdd(aReads, Len(s_aSeen))
   s_aSeen := {}
RETURN NIL

// Notes the current record as read.
STATIC FUNCTION Seen()
   IF !Eof() .AND. AScan(s_aSeen, RecNo()) == 0
      AAdd(s_aSeen, RecNo())
   ENDIF
RETURN NIL

// The browse's skip, one record at a time so that every record it moves
// onto is counted.
STATIC FUNCTION Counted(n)
   LOCAL nDone := 0, nStep := IIF(n > 0, 1, -1)
   DO WHILE nDone != n
      IF __DBSkipper(nStep) == 0
         EXIT
      ENDIF
      nDone += nStep
      Seen()
   ENDDO
RETURN nDone
