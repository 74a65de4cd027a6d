// BROWSE: the current table in a window, every field a column, with a
// status line above. Enter edits the current field through a GET, Del
// deletes or recalls the record, a move down from the last record appends
// a blank one, Esc ends. Each change is made under a lock of the record;
// a lock that fails is reported and changes nothing. While no key comes
// the rows are read again every second, so that records other programs
// append or change show.
#include "inkey.ch"

FUNCTION Browse(nTop, nLeft, nBottom, nRight)
RETURN __BrowseArea(nTop, nLeft, nBottom, nRight, .T.)

FUNCTION __BrowseArea(nTop, nLeft, nBottom, nRight, lEdit)
   LOCAL oB, i, nKey, cMessage := "", lAppended
   IF Select() == 0 .OR. !Used()
      RETURN .F.
   ENDIF
   nTop := IIF(ValType(nTop) == "N", Max(0, nTop), 0)
   nLeft := IIF(ValType(nLeft) == "N", Max(0, nLeft), 0)
   nBottom := IIF(ValType(nBottom) == "N", Min(MaxRow(), nBottom), MaxRow())
   nRight := IIF(ValType(nRight) == "N", Min(MaxCol(), nRight), MaxCol())
   IF nBottom - nTop < 3 .OR. nRight - nLeft < 1
      RETURN .F.
   ENDIF
   oB := TBrowseDB(nTop + 1, nLeft, nBottom, nRight)
   oB:headSep := Chr(205) + Chr(209) + Chr(205)
   oB:colSep := " " + Chr(179) + " "
   FOR i := 1 TO FCount()
      oB:addColumn(TBColumnNew(FieldName(i), FieldGetter(i)))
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
      IF oB:stable
         Status(oB, nTop, nLeft, nRight, cMessage, lEdit)
         cMessage := ""
      ENDIF
      nKey := Inkey(1)
      DO CASE
      CASE nKey == 0
         oB:refreshAll()      // nothing typed: show what others changed
      CASE nKey == K_ESC
         EXIT
      CASE nKey == K_DOWN
         IF lEdit .AND. oB:stable .AND. AtLast()
            lAppended := .F.
            DbAppend()
            IF NetErr()
               cMessage := "Cannot append: the table is locked"
            ELSE
               lAppended := .T.
               DbRUnlock(RecNo())
            ENDIF
            IF lAppended
               oB:refreshAll()
               oB:goBottom()
            ENDIF
         ELSE
            oB:down()
         ENDIF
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
      CASE !lEdit .OR. Eof()
      CASE nKey == K_DEL
         oB:forceStable()
         IF !DbRLock(RecNo())
            cMessage := "Record " + LTrim(Str(RecNo())) + " is locked by another user"
         ELSE
            IF Deleted()
               DbRecall()
            ELSE
               DbDelete()
            ENDIF
            DbCommit()
            DbRUnlock(RecNo())
            oB:refreshCurrent()
         ENDIF
      CASE nKey == K_ENTER
         oB:forceStable()
         cMessage := EditCell(oB)
         oB:refreshCurrent()
      ENDCASE
   ENDDO
RETURN .T.

STATIC FUNCTION FieldGetter(n)
RETURN {|| FieldGet(n)}

// Whether the current record is the last one the browse reaches.
STATIC FUNCTION AtLast()
   LOCAL nRec := RecNo(), lLast
   IF Eof()
      RETURN .T.
   ENDIF
   DbSkip(1)
   lLast := Eof()
   DbGoTo(nRec)
RETURN lLast

STATIC FUNCTION Status(oB, nTop, nLeft, nRight, cMessage, lEdit)
   LOCAL cLine
   IF !Empty(cMessage)
      cLine := cMessage
   ELSEIF LastRec() == 0 .OR. Eof()
      cLine := "<none>"
   ELSE
      cLine := "Record " + LTrim(Str(RecNo())) + "/" + LTrim(Str(LastRec())) + IIF(Deleted(), " <Deleted>", "")
   ENDIF
   IF !lEdit
      cLine := cLine + "  (read only)"
   ENDIF
   DevPos(nTop, nLeft)
   DispOut(PadR(cLine, nRight - nLeft + 1))
   oB:hilite()
RETURN NIL

// Edits the cursor's field on the screen under a record lock; answers the
// message for the status line.
STATIC FUNCTION EditCell(oB)
   LOCAL oCol := oB:getColumn(oB:colPos), nField := oB:colPos, xValue, cPicture, GetList := {}
   LOCAL nRow := Row(), nCol := Col(), nWidth, cType
   IF ValType(oCol) != "O" .OR. nField > FCount()
      RETURN ""
   ENDIF
   cType := ValType(FieldGet(nField))
   IF cType == "M"
      RETURN "Memo fields are edited with MEMOEDIT"
   ENDIF
   IF !DbRLock(RecNo())
      RETURN "Record " + LTrim(Str(RecNo())) + " is locked by another user"
   ENDIF
   xValue := FieldGet(nField)
   nWidth := Max(1, Min(oB:nRight - nCol + 1, Len(Transform(xValue, ""))))
   IF cType == "C" .AND. Len(xValue) > nWidth
      cPicture := "@S" + LTrim(Str(nWidth))
   ENDIF
   IF cPicture == NIL
      @ nRow, nCol GET xValue
   ELSE
      @ nRow, nCol GET xValue PICTURE cPicture
   ENDIF
   READ
   IF Updated()
      FieldPut(nField, xValue)
      DbCommit()
   ENDIF
   DbRUnlock(RecNo())
RETURN ""
