// ACHOICE: a pick list of texts in a window. The arrows, PgUp/PgDn,
// Home/End and Ctrl-PgUp/Ctrl-PgDn move among the items that can be
// chosen; a letter goes to the next item starting with it. Without a user
// function Enter chooses, Esc and Left/Right give up; with one, every key
// the list does not handle itself, an attempt to move past either end, an
// idle moment and a list with nothing to choose are put to it, and its
// answer decides.
#include "achoice.ch"
#include "inkey.ch"

FUNCTION AChoice(nTop, nLeft, nBottom, nRight, aItems, xSelect, xUser, nInitial, nWinRow)
   LOCAL nCount := 0, nRows, nWidth, nCur, nFirst, nKey, nMode, nAnswer, bUser, i, nNext, lIdle := .T.
   IF ValType(aItems) != "A"
      RETURN 0
   ENDIF
   nTop := IIF(ValType(nTop) == "N", Max(0, nTop), 0)
   nLeft := IIF(ValType(nLeft) == "N", Max(0, nLeft), 0)
   nBottom := IIF(ValType(nBottom) == "N", Min(MaxRow(), nBottom), MaxRow())
   nRight := IIF(ValType(nRight) == "N", Min(MaxCol(), nRight), MaxCol())
   IF nBottom < nTop .OR. nRight < nLeft
      RETURN 0
   ENDIF
   // The list ends at its first item that is no text or empty.
   DO WHILE nCount < Len(aItems) .AND. ValType(aItems[nCount + 1]) == "C" .AND. !(aItems[nCount + 1] == "")
      nCount++
   ENDDO
   nRows := nBottom - nTop + 1
   nWidth := nRight - nLeft + 1
   IF ValType(xUser) == "C" .AND. !Empty(xUser)
      bUser := &("{|m, n, r| " + AllTrim(xUser) + "(m, n, r)}")
   ELSEIF ValType(xUser) == "B"
      bUser := xUser
   ENDIF
   nCur := IIF(ValType(nInitial) == "N", Int(nInitial), 1)
   nCur := Max(1, Min(nCur, Max(1, nCount)))
   IF !Selectable(xSelect, aItems, nCur, nCount)
      nNext := NextItem(xSelect, aItems, nCur, nCount, 1)
      nCur := IIF(nNext == 0, NextItem(xSelect, aItems, nCur, nCount, -1), nNext)
      nCur := Max(1, nCur)
   ENDIF
   nFirst := nCur - IIF(ValType(nWinRow) == "N", Int(nWinRow), 0)
   nFirst := Max(1, Min(nFirst, nCur))
   DO WHILE .T.
      // Keep the current item on the screen.
      IF nCur < nFirst
         nFirst := nCur
      ELSEIF nCur > nFirst + nRows - 1
         nFirst := nCur - nRows + 1
      ENDIF
      Show(nTop, nLeft, nRows, nWidth, aItems, xSelect, nCount, nFirst, nCur)
      IF NextItem(xSelect, aItems, 0, nCount, 1) == 0
         // Nothing to choose.
         IF bUser == NIL
            RETURN 0
         ENDIF
         nAnswer := Eval(bUser, AC_NOITEM, nCur, nCur - nFirst)
         IF nAnswer == AC_ABORT .OR. nAnswer == AC_SELECT
            RETURN 0
         ENDIF
         nKey := Inkey(0)
         IF nKey == K_ESC
            RETURN 0
         ENDIF
         LOOP
      ENDIF
      IF bUser != NIL .AND. lIdle .AND. NextKey() == 0
         lIdle := .F.
         nAnswer := Eval(bUser, AC_IDLE, nCur, nCur - nFirst)
         IF Answered(nAnswer)
            RETURN IIF(nAnswer == AC_SELECT, nCur, 0)
         ENDIF
         LOOP
      ENDIF
      nKey := Inkey(0)
      lIdle := .T.
      nMode := AC_IDLE
      DO CASE
      CASE nKey == K_UP
         nNext := NextItem(xSelect, aItems, nCur, nCount, -1)
         IF nNext == 0
            nMode := AC_HITTOP
         ELSE
            nCur := nNext
         ENDIF
      CASE nKey == K_DOWN
         nNext := NextItem(xSelect, aItems, nCur, nCount, 1)
         IF nNext == 0
            nMode := AC_HITBOTTOM
         ELSE
            nCur := nNext
         ENDIF
      CASE nKey == K_PGUP .OR. nKey == K_PGDN
         i := IIF(nKey == K_PGDN, 1, -1)
         nNext := nCur + i * nRows
         nNext := Max(1, Min(nCount, nNext))
         IF !Selectable(xSelect, aItems, nNext, nCount)
            nNext := NextItem(xSelect, aItems, nNext, nCount, i)
         ENDIF
         IF nNext == 0 .OR. nNext == nCur
            nNext := NextItem(xSelect, aItems, nCur, nCount, i)
         ENDIF
         IF nNext == 0
            nMode := IIF(i > 0, AC_HITBOTTOM, AC_HITTOP)
         ELSE
            IF (nFirst + i * nRows) >= 1 .AND. (nFirst + i * nRows) <= nCount
               nFirst := nFirst + i * nRows
            ENDIF
            nCur := nNext
         ENDIF
      CASE nKey == K_CTRL_PGUP .OR. nKey == K_HOME
         nNext := NextItem(xSelect, aItems, 0, nCount, 1)
         nCur := IIF(nNext == 0, nCur, nNext)
      CASE nKey == K_CTRL_PGDN .OR. nKey == K_END
         nNext := NextItem(xSelect, aItems, nCount + 1, nCount, -1)
         nCur := IIF(nNext == 0, nCur, nNext)
      CASE nKey == K_CTRL_HOME
         nNext := nFirst
         IF !Selectable(xSelect, aItems, nNext, nCount)
            nNext := NextItem(xSelect, aItems, nNext, nCount, 1)
         ENDIF
         nCur := IIF(nNext == 0, nCur, nNext)
      CASE nKey == K_CTRL_END
         nNext := Min(nCount, nFirst + nRows - 1)
         IF !Selectable(xSelect, aItems, nNext, nCount)
            nNext := NextItem(xSelect, aItems, nNext, nCount, -1)
         ENDIF
         nCur := IIF(nNext == 0, nCur, nNext)
      CASE bUser == NIL .AND. nKey == K_ENTER
         Show(nTop, nLeft, nRows, nWidth, aItems, xSelect, nCount, nFirst, 0)
         RETURN nCur
      CASE bUser == NIL .AND. (nKey == K_ESC .OR. nKey == K_LEFT .OR. nKey == K_RIGHT)
         Show(nTop, nLeft, nRows, nWidth, aItems, xSelect, nCount, nFirst, 0)
         RETURN 0
      CASE bUser == NIL .AND. nKey > 32 .AND. nKey < 256
         nCur := ByLetter(xSelect, aItems, nCur, nCount, nKey)
      OTHERWISE
         nMode := AC_EXCEPT
      ENDCASE
      IF nMode != AC_IDLE .AND. bUser != NIL
         IF nCur < nFirst .OR. nCur > nFirst + nRows - 1
            nFirst := Max(1, Min(nCur, nCount - nRows + 1))
         ENDIF
         Show(nTop, nLeft, nRows, nWidth, aItems, xSelect, nCount, nFirst, nCur)
         nAnswer := Eval(bUser, nMode, nCur, nCur - nFirst)
         IF Answered(nAnswer)
            Show(nTop, nLeft, nRows, nWidth, aItems, xSelect, nCount, nFirst, 0)
            RETURN IIF(nAnswer == AC_SELECT, nCur, 0)
         ELSEIF nAnswer == AC_GOTO
            nCur := ByLetter(xSelect, aItems, nCur, nCount, LastKey())
         ENDIF
      ENDIF
   ENDDO
RETURN 0

STATIC FUNCTION Answered(nAnswer)
RETURN ValType(nAnswer) == "N" .AND. (nAnswer == AC_ABORT .OR. nAnswer == AC_SELECT)

// Whether item n can be chosen: the selection argument is one logical for
// all items, or an array of logicals or of expressions giving one.
STATIC FUNCTION Selectable(xSelect, aItems, n, nCount)
   LOCAL x
   IF n < 1 .OR. n > nCount
      RETURN .F.
   ENDIF
   IF ValType(xSelect) == "L"
      RETURN xSelect
   ELSEIF ValType(xSelect) == "A"
      IF n > Len(xSelect)
         RETURN .T.
      ENDIF
      x := xSelect[n]
      IF ValType(x) == "C"
         x := IIF(Empty(x), .T., &(x))
      ENDIF
      RETURN !(ValType(x) == "L") .OR. x
   ENDIF
RETURN .T.

// The next item that can be chosen from n on in direction nDir; 0 when none.
STATIC FUNCTION NextItem(xSelect, aItems, n, nCount, nDir)
   n += nDir
   DO WHILE n >= 1 .AND. n <= nCount
      IF Selectable(xSelect, aItems, n, nCount)
         RETURN n
      ENDIF
      n += nDir
   ENDDO
RETURN 0

// The next item after nCur (round the end) whose first letter is the key's.
STATIC FUNCTION ByLetter(xSelect, aItems, nCur, nCount, nKey)
   LOCAL cLetter := Upper(Chr(nKey)), i, n
   FOR i := 1 TO nCount
      n := Int((nCur + i - 1) % nCount) + 1
      IF Upper(Left(LTrim(aItems[n]), 1)) == cLetter .AND. Selectable(xSelect, aItems, n, nCount)
         RETURN n
      ENDIF
   NEXT
RETURN nCur

// Draws the window: the current item enhanced (none when nCur is 0), the
// ones that cannot be chosen in the unselected colour.
STATIC FUNCTION Show(nTop, nLeft, nRows, nWidth, aItems, xSelect, nCount, nFirst, nCur)
   LOCAL i, n, cColor, cStd := ColourOf(1), cEnh := ColourOf(2), cOff := ColourOf(5)
   DispBegin()
   FOR i := 0 TO nRows - 1
      n := nFirst + i
      IF n > nCount
         DevPos(nTop + i, nLeft)
         DispOut(Space(nWidth), cStd)
         LOOP
      ENDIF
      cColor := IIF(n == nCur, cEnh, IIF(Selectable(xSelect, aItems, n, nCount), cStd, cOff))
      DevPos(nTop + i, nLeft)
      DispOut(PadR(aItems[n], nWidth), cColor)
   NEXT
   IF nCur >= nFirst .AND. nCur <= nFirst + nRows - 1
      DevPos(nTop + nCur - nFirst, nLeft)
   ENDIF
   DispEnd()
RETURN NIL

// Pair n of the colour setting; the standard pair when it has none.
STATIC FUNCTION ColourOf(n)
   LOCAL cSpec := SetColor(), aPairs := {}, k
   DO WHILE (k := At(",", cSpec)) > 0
      AAdd(aPairs, AllTrim(Left(cSpec, k - 1)))
      cSpec := SubStr(cSpec, k + 1)
   ENDDO
   AAdd(aPairs, AllTrim(cSpec))
RETURN IIF(n <= Len(aPairs) .AND. !Empty(aPairs[n]), aPairs[n], aPairs[1])
