// DBEDIT: a browse of the current work area built on TBROWSEDB. The
// columns are expressions (the fields when none are given); headings,
// pictures, separators and footings come as one text for all columns or
// an array with one per column. Without a user function Esc and Enter end
// it; with one, every key it does not handle itself, a move past either
// end, an empty work area and each idle moment are put to the function
// (state, column), whose answer ends, goes on, or redraws everything.
#include "dbedit.ch"
#include "inkey.ch"

FUNCTION DbEdit(nTop, nLeft, nBottom, nRight, aColumns, xUser, xPictures, xHeadings, xHeadSeps, xColSeps, xFootSeps, xFootings)
   LOCAL oB, oCol, i, cExpr, nKey, nMode, nAnswer, bUser, aFields, lIdle := .T.
   IF Select() == 0 .OR. !Used()
      RETURN .F.
   ENDIF
   nTop := IIF(ValType(nTop) == "N", Max(0, nTop), 0)
   nLeft := IIF(ValType(nLeft) == "N", Max(0, nLeft), 0)
   nBottom := IIF(ValType(nBottom) == "N", Min(MaxRow(), nBottom), MaxRow())
   nRight := IIF(ValType(nRight) == "N", Min(MaxCol(), nRight), MaxCol())
   IF ValType(aColumns) != "A" .OR. Empty(aColumns)
      aFields := Array(FCount())
      FOR i := 1 TO FCount()
         aFields[i] := FieldName(i)
      NEXT
   ELSE
      aFields := aColumns
   ENDIF
   IF ValType(xUser) == "C" .AND. !Empty(xUser)
      bUser := &("{|m, c| " + AllTrim(xUser) + "(m, c)}")
   ELSEIF ValType(xUser) == "B"
      bUser := xUser
   ENDIF
   oB := TBrowseDB(nTop, nLeft, nBottom, nRight)
   oB:headSep := Chr(205) + Chr(209) + Chr(205)
   oB:colSep := " " + Chr(179) + " "
   IF ValType(xHeadSeps) == "C"
      oB:headSep := xHeadSeps
   ENDIF
   IF ValType(xColSeps) == "C"
      oB:colSep := xColSeps
   ENDIF
   IF ValType(xFootSeps) == "C"
      oB:footSep := xFootSeps
   ENDIF
   FOR i := 1 TO Len(aFields)
      cExpr := IIF(ValType(aFields[i]) == "C", AllTrim(aFields[i]), "")
      IF Empty(cExpr)
         LOOP
      ENDIF
      oCol := TBColumnNew(Each(xHeadings, i, cExpr), ColumnBlock(cExpr))
      oCol:picture := Each(xPictures, i, NIL)
      oCol:footing := Each(xFootings, i, "")
      IF ValType(xHeadSeps) == "A"
         oCol:headSep := Each(xHeadSeps, i, NIL)
      ENDIF
      IF ValType(xColSeps) == "A"
         oCol:colSep := Each(xColSeps, i, NIL)
      ENDIF
      IF ValType(xFootSeps) == "A"
         oCol:footSep := Each(xFootSeps, i, NIL)
      ENDIF
      oB:addColumn(oCol)
   NEXT
   IF oB:colCount() == 0
      RETURN .F.
   ENDIF
   DO WHILE .T.
      DO WHILE !oB:stabilize()
         IF NextKey() != 0
            EXIT
         ENDIF
      ENDDO
      nMode := -1
      IF oB:stable
         IF LastRec() == 0 .OR. (Eof() .AND. Bof()) .OR. (Eof() .AND. oB:rowPos == 1)
            // Asked once until the next key.
            nMode := IIF(lIdle, DE_EMPTY, -1)
         ELSEIF oB:hitTop
            nMode := DE_HITTOP
         ELSEIF oB:hitBottom
            nMode := DE_HITBOTTOM
         ELSEIF lIdle .AND. NextKey() == 0
            nMode := DE_IDLE
         ENDIF
         oB:hitTop := .F.
         oB:hitBottom := .F.
      ENDIF
      IF nMode >= 0 .AND. bUser != NIL
         lIdle := .F.
         nAnswer := Call(bUser, nMode, oB)
         IF nAnswer == DE_ABORT
            EXIT
         ELSEIF nAnswer == DE_REFRESH
            oB:refreshAll()
         ENDIF
         LOOP
      ENDIF
      nKey := Inkey(0)
      lIdle := .T.
      DO CASE
      CASE nKey == K_DOWN
         oB:down()
      CASE nKey == K_UP
         oB:up()
      CASE nKey == K_PGDN
         oB:pageDown()
      CASE nKey == K_PGUP
         oB:pageUp()
      CASE nKey == K_CTRL_PGUP
         oB:goTop()
      CASE nKey == K_CTRL_PGDN
         oB:goBottom()
      CASE nKey == K_RIGHT
         oB:right()
      CASE nKey == K_LEFT
         oB:left()
      CASE nKey == K_HOME
         oB:home()
      CASE nKey == K_END
         oB:end()
      CASE nKey == K_CTRL_LEFT
         oB:panLeft()
      CASE nKey == K_CTRL_RIGHT
         oB:panRight()
      CASE nKey == K_CTRL_HOME
         oB:panHome()
      CASE nKey == K_CTRL_END
         oB:panEnd()
      CASE bUser == NIL
         IF nKey == K_ESC .OR. nKey == K_ENTER
            EXIT
         ENDIF
      OTHERWISE
         nAnswer := Call(bUser, DE_EXCEPT, oB)
         IF nAnswer == DE_ABORT
            EXIT
         ELSEIF nAnswer == DE_REFRESH
            oB:refreshAll()
         ELSE
            oB:refreshCurrent()
         ENDIF
      ENDCASE
   ENDDO
RETURN .T.

// Calls the user function with the cursor on the screen at the current
// cell; a non-numeric answer goes on.
STATIC FUNCTION Call(bUser, nMode, oB)
   LOCAL nAnswer := Eval(bUser, nMode, oB:colPos)
RETURN IIF(ValType(nAnswer) == "N", nAnswer, DE_CONT)

STATIC FUNCTION Each(x, i, xDefault)
   IF ValType(x) == "A"
      RETURN IIF(i <= Len(x) .AND. x[i] != NIL, x[i], xDefault)
   ELSEIF ValType(x) == "C"
      RETURN x
   ENDIF
RETURN xDefault

// A block answering the expression's value: a field of the work area, or
// any expression through the macro compiler.
STATIC FUNCTION ColumnBlock(cExpr)
   LOCAL nField := FieldPos(cExpr)
   IF nField > 0
      RETURN {|| FieldGet(nField)}
   ENDIF
RETURN &("{|| " + cExpr + "}")
