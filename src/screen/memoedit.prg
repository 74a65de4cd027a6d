// MEMOEDIT: a text editor in a window. The text is held as its hard lines
// (paragraphs); each is word-wrapped at the line length when shown, and
// its wrap points are kept until it changes, so a key costs the window's
// lines, not the text's. Ctrl-W answers the edited text, with a soft
// return (141, 10) at each wrap point and a hard one (13, 10) between
// paragraphs, as MEMOLINE and HARDCR read them; Esc answers the text as
// it came.
#include "inkey.ch"
#include "memoedit.ch"

// The editor's state, one array passed to every helper.
#define S_PARAS   1     // the paragraphs (texts without line ends)
#define S_WRAPS   2     // per paragraph: its line starts (0-based), NIL until needed
#define S_P       3     // cursor: paragraph
#define S_K       4     // cursor: offset in the paragraph (0-based)
#define S_TP      5     // first shown line: paragraph
#define S_TS      6     // first shown line: line of that paragraph (1-based)
#define S_LEFT    7     // first shown column
#define S_INS     8     // inserting (not overstriking)
#define S_CHG     9     // the text was changed
#define S_LEN     10    // line length
#define S_WRAP    11    // word wrap on
#define S_TAB     12    // tab size
#define S_WANT    13    // the column up and down aim for
#define S_ROWS    14
#define S_COLS    15
#define S_TOP     16
#define S_LFT     17
#define S_SIZE    17

FUNCTION MemoEdit(cText, nTop, nLeft, nBottom, nRight, lEdit, xUser, nLineLen, nTab, nRow, nCol, nWinRow, nWinCol)
   LOCAL s := Array(S_SIZE), nKey, nAnswer, bUser, cResult, lShowOnly := .F., i, nMode, lDone := .F.
   cText := IIF(ValType(cText) $ "CM", cText, "")
   nTop := IIF(ValType(nTop) == "N", Max(0, nTop), 0)
   nLeft := IIF(ValType(nLeft) == "N", Max(0, nLeft), 0)
   nBottom := IIF(ValType(nBottom) == "N", Min(MaxRow(), nBottom), MaxRow())
   nRight := IIF(ValType(nRight) == "N", Min(MaxCol(), nRight), MaxCol())
   lEdit := IIF(ValType(lEdit) == "L", lEdit, .T.)
   IF nBottom < nTop .OR. nRight < nLeft
      RETURN cText
   ENDIF
   IF ValType(xUser) == "C" .AND. !Empty(xUser)
      bUser := &("{|m, l, c| " + AllTrim(xUser) + "(m, l, c)}")
   ELSEIF ValType(xUser) == "B"
      bUser := xUser
   ELSEIF ValType(xUser) == "L" .AND. !xUser
      lShowOnly := .T.
   ENDIF
   s[S_ROWS] := nBottom - nTop + 1
   s[S_COLS] := nRight - nLeft + 1
   s[S_TOP] := nTop
   s[S_LFT] := nLeft
   s[S_LEN] := IIF(ValType(nLineLen) == "N" .AND. nLineLen >= 1, Int(nLineLen), s[S_COLS])
   s[S_TAB] := IIF(ValType(nTab) == "N" .AND. nTab >= 1, Int(nTab), 4)
   s[S_WRAP] := .T.
   s[S_INS] := ReadInsert()
   s[S_CHG] := .F.
   s[S_PARAS] := Split(cText)
   s[S_WRAPS] := Array(Len(s[S_PARAS]))
   s[S_P] := 1
   s[S_K] := 0
   s[S_TP] := 1
   s[S_TS] := 1
   s[S_LEFT] := 0
   // The starting line and column, and where they show in the window.
   IF ValType(nRow) == "N" .AND. nRow > 1
      FOR i := 2 TO Int(nRow)
         IF !LineDown(s)
            EXIT
         ENDIF
      NEXT
   ENDIF
   IF ValType(nCol) == "N" .AND. nCol > 0
      SetColumn(s, Int(nCol))
   ENDIF
   s[S_WANT] := Column(s)
   Follow(s)
   IF ValType(nWinRow) == "N" .AND. nWinRow > 0
      FOR i := 1 TO Int(nWinRow)
         IF !TopBack(s)
            EXIT
         ENDIF
      NEXT
   ENDIF
   IF ValType(nWinCol) == "N" .AND. nWinCol >= 0 .AND. Column(s) - nWinCol >= 0
      s[S_LEFT] := Column(s) - Int(nWinCol)
   ENDIF
   Paint(s)
   IF lShowOnly
      RETURN cText
   ENDIF
   IF bUser != NIL
      DO WHILE .T.
         nAnswer := Eval(bUser, ME_INIT, LineNo(s), Column(s))
         IF ValType(nAnswer) != "N" .OR. nAnswer == ME_DEFAULT
            EXIT
         ENDIF
         Configure(s, nAnswer)
         Paint(s)
      ENDDO
   ENDIF
   DO WHILE !lDone
      IF bUser != NIL .AND. NextKey() == 0
         Eval(bUser, ME_IDLE, LineNo(s), Column(s))
      ENDIF
      nKey := Inkey(0)
      IF bUser != NIL .AND. !Known(nKey, lEdit)
         nMode := IIF(s[S_CHG], ME_UNKEYX, ME_UNKEY)
         nAnswer := Eval(bUser, nMode, LineNo(s), Column(s))
         nAnswer := IIF(ValType(nAnswer) == "N", nAnswer, ME_DEFAULT)
         DO CASE
         CASE nAnswer == ME_IGNORE
            LOOP
         CASE nAnswer == ME_DATA
            IF lEdit .AND. nKey >= 32 .AND. nKey < 256
               TypeIn(s, Chr(nKey))
            ENDIF
            Paint(s)
            LOOP
         CASE nAnswer >= 1 .AND. nAnswer <= 31
            nKey := nAnswer
         CASE nAnswer != ME_DEFAULT
            Configure(s, nAnswer)
            Paint(s)
            LOOP
         ENDCASE
      ENDIF
      DO CASE
      CASE nKey == K_CTRL_W
         // An unchanged text comes back byte for byte.
         cResult := IIF(s[S_CHG], Join(s), cText)
         lDone := .T.
      CASE nKey == K_ESC
         cResult := cText
         lDone := .T.
      OTHERWISE
         Act(s, nKey, lEdit)
         Paint(s)
      ENDCASE
   ENDDO
RETURN cResult

// The keys the editor acts on without asking the user function.
STATIC FUNCTION Known(nKey, lEdit)
   IF AScan({K_UP, K_DOWN, K_LEFT, K_RIGHT, K_HOME, K_END, K_PGUP, K_PGDN, K_CTRL_PGUP, K_CTRL_PGDN, ;
             K_CTRL_HOME, K_CTRL_LEFT, K_CTRL_RIGHT, K_INS}, nKey) > 0
      RETURN .T.
   ENDIF
   IF AScan({K_ENTER, K_BS, K_DEL, K_TAB, K_CTRL_Y, K_CTRL_T}, nKey) > 0
      RETURN lEdit
   ENDIF
RETURN lEdit .AND. nKey >= 32 .AND. nKey < 256

STATIC FUNCTION Configure(s, nAnswer)
   DO CASE
   CASE nAnswer == ME_TOGGLEWRAP
      s[S_WRAP] := !s[S_WRAP]
      AFill(s[S_WRAPS], NIL)
      s[S_TS] := 1
   CASE nAnswer == ME_WORDRIGHT
      WordRight(s)
   CASE nAnswer == ME_BOTTOMRIGHT
      Act(s, K_PGDN, .F.)
      Act(s, K_END, .F.)
   ENDCASE
RETURN NIL

// --- The text -------------------------------------------------------------

// The paragraphs of a text: hard returns (13 10, or 10 alone) end one;
// soft returns (141 10) are dropped, the editor wraps anew. Walks the text
// a slice at a time so that a long text is not copied for every line.
STATIC FUNCTION Split(cText)
   LOCAL aParas := {}, nLen := Len(cText), nPos := 1, cCarry := "", cSlice, n, cLine
   DO WHILE nPos <= nLen
      cSlice := SubStr(cText, nPos, 1024)
      n := At(Chr(10), cSlice)
      IF n == 0
         cCarry += cSlice
         nPos += Len(cSlice)
         LOOP
      ENDIF
      cLine := cCarry + Left(cSlice, n - 1)
      cCarry := ""
      nPos += n
      IF Right(cLine, 1) == Chr(141)
         cCarry := Left(cLine, Len(cLine) - 1)
      ELSE
         AAdd(aParas, IIF(Right(cLine, 1) == Chr(13), Left(cLine, Len(cLine) - 1), cLine))
      ENDIF
   ENDDO
   IF !(cCarry == "") .OR. Empty(aParas) .OR. Right(cText, 1) == Chr(10)
      AAdd(aParas, cCarry)
   ENDIF
RETURN aParas

// The text of paragraphs nFrom..nTo with their wrap points, halves joined
// so that a long text is copied a few times, not once a paragraph.
STATIC FUNCTION JoinRange(s, nFrom, nTo)
   LOCAL nMid, cOut, i
   IF nTo - nFrom < 8
      cOut := ""
      FOR i := nFrom TO nTo
         cOut += Wrapped(s, i) + IIF(i < Len(s[S_PARAS]), Chr(13) + Chr(10), "")
      NEXT
      RETURN cOut
   ENDIF
   nMid := Int((nFrom + nTo) / 2)
RETURN JoinRange(s, nFrom, nMid) + JoinRange(s, nMid + 1, nTo)

STATIC FUNCTION Join(s)
RETURN JoinRange(s, 1, Len(s[S_PARAS]))

STATIC FUNCTION Wrapped(s, p)
   LOCAL aStarts := Starts(s, p), cPara := s[S_PARAS][p], cOut := "", i, nEnd
   IF Len(aStarts) == 1
      RETURN cPara
   ENDIF
   FOR i := 1 TO Len(aStarts)
      nEnd := IIF(i < Len(aStarts), aStarts[i + 1], Len(cPara))
      cOut += SubStr(cPara, aStarts[i] + 1, nEnd - aStarts[i]) + IIF(i < Len(aStarts), Chr(141) + Chr(10), "")
   NEXT
RETURN cOut

// Where the lines of paragraph p start: a line ends after the last blank
// that fits, or at the line length when no blank does.
STATIC FUNCTION Starts(s, p)
   LOCAL aStarts, cPara, nLen, nPos, cSeg, b
   IF s[S_WRAPS][p] != NIL
      RETURN s[S_WRAPS][p]
   ENDIF
   cPara := s[S_PARAS][p]
   nLen := s[S_LEN]
   aStarts := {0}
   nPos := 0
   IF s[S_WRAP]
      DO WHILE Len(cPara) - nPos > nLen
         cSeg := SubStr(cPara, nPos + 1, nLen)
         IF SubStr(cPara, nPos + nLen + 1, 1) == " "
            b := nLen + 1
         ELSE
            b := RAt(" ", cSeg)
         ENDIF
         nPos += IIF(b > 0, b, nLen)
         IF nPos >= Len(cPara)
            EXIT
         ENDIF
         AAdd(aStarts, nPos)
      ENDDO
   ENDIF
   s[S_WRAPS][p] := aStarts
RETURN aStarts

// The line of the cursor's paragraph that holds the cursor.
STATIC FUNCTION SubLine(s)
   LOCAL aStarts := Starts(s, s[S_P]), i := Len(aStarts)
   DO WHILE i > 1 .AND. aStarts[i] > s[S_K]
      i--
   ENDDO
RETURN i

STATIC FUNCTION Column(s)
RETURN s[S_K] - Starts(s, s[S_P])[SubLine(s)]

// The last offset the cursor may take on line i of paragraph p.
STATIC FUNCTION LineEnd(s, p, i)
   LOCAL aStarts := Starts(s, p)
RETURN IIF(i < Len(aStarts), aStarts[i + 1] - 1, Len(s[S_PARAS][p]))

STATIC FUNCTION SetColumn(s, nCol)
   LOCAL i := SubLine(s), nStart := Starts(s, s[S_P])[i]
   s[S_K] := Min(nStart + nCol, LineEnd(s, s[S_P], i))
RETURN NIL

// The number of the cursor's line in the whole text (1-based).
STATIC FUNCTION LineNo(s)
   LOCAL n := 0, p
   FOR p := 1 TO s[S_P] - 1
      n += Len(Starts(s, p))
   NEXT
RETURN n + SubLine(s)

// --- Moving ---------------------------------------------------------------

// Steps a line position {paragraph, line} one line on; .F. at the end.
STATIC FUNCTION Forth(s, a)
   IF a[2] < Len(Starts(s, a[1]))
      a[2]++
   ELSEIF a[1] < Len(s[S_PARAS])
      a[1]++
      a[2] := 1
   ELSE
      RETURN .F.
   ENDIF
RETURN .T.

STATIC FUNCTION Back(s, a)
   IF a[2] > 1
      a[2]--
   ELSEIF a[1] > 1
      a[1]--
      a[2] := Len(Starts(s, a[1]))
   ELSE
      RETURN .F.
   ENDIF
RETURN .T.

// The same for the window's first line.
STATIC FUNCTION TopForth(s)
   LOCAL a := {s[S_TP], s[S_TS]}, lMoved := Forth(s, a)
   s[S_TP] := a[1]
   s[S_TS] := a[2]
RETURN lMoved

STATIC FUNCTION TopBack(s)
   LOCAL a := {s[S_TP], s[S_TS]}, lMoved := Back(s, a)
   s[S_TP] := a[1]
   s[S_TS] := a[2]
RETURN lMoved

// Moves the cursor one line down (up), aiming for the wanted column.
STATIC FUNCTION LineDown(s)
   LOCAL a := {s[S_P], SubLine(s)}
   IF !Forth(s, a)
      RETURN .F.
   ENDIF
   s[S_P] := a[1]
   s[S_K] := Min(Starts(s, a[1])[a[2]] + s[S_WANT], LineEnd(s, a[1], a[2]))
RETURN .T.

STATIC FUNCTION LineUp(s)
   LOCAL a := {s[S_P], SubLine(s)}
   IF !Back(s, a)
      RETURN .F.
   ENDIF
   s[S_P] := a[1]
   s[S_K] := Min(Starts(s, a[1])[a[2]] + s[S_WANT], LineEnd(s, a[1], a[2]))
RETURN .T.

STATIC FUNCTION WordRight(s)
   LOCAL cPara := s[S_PARAS][s[S_P]], k := s[S_K]
   IF k >= Len(cPara)
      IF s[S_P] < Len(s[S_PARAS])
         s[S_P]++
         s[S_K] := 0
      ENDIF
      RETURN NIL
   ENDIF
   DO WHILE k < Len(cPara) .AND. !(SubStr(cPara, k + 1, 1) == " ")
      k++
   ENDDO
   DO WHILE k < Len(cPara) .AND. SubStr(cPara, k + 1, 1) == " "
      k++
   ENDDO
   s[S_K] := k
RETURN NIL

STATIC FUNCTION WordLeft(s)
   LOCAL cPara := s[S_PARAS][s[S_P]], k := s[S_K]
   IF k == 0
      IF s[S_P] > 1
         s[S_P]--
         s[S_K] := Len(s[S_PARAS][s[S_P]])
      ENDIF
      RETURN NIL
   ENDIF
   DO WHILE k > 0 .AND. SubStr(cPara, k, 1) == " "
      k--
   ENDDO
   DO WHILE k > 0 .AND. !(SubStr(cPara, k, 1) == " ")
      k--
   ENDDO
   s[S_K] := k
RETURN NIL

// --- Editing --------------------------------------------------------------

STATIC FUNCTION Changed(s, p)
   s[S_WRAPS][p] := NIL
   s[S_CHG] := .T.
RETURN NIL

STATIC FUNCTION TypeIn(s, c)
   LOCAL p := s[S_P], k := s[S_K], cPara := s[S_PARAS][p]
   IF s[S_INS] .OR. k >= Len(cPara)
      s[S_PARAS][p] := Left(cPara, k) + c + SubStr(cPara, k + 1)
   ELSE
      s[S_PARAS][p] := Left(cPara, k) + c + SubStr(cPara, k + 2)
   ENDIF
   s[S_K] := k + 1
   Changed(s, p)
RETURN NIL

STATIC FUNCTION NewPara(s, nAt, cText)
   AAdd(s[S_PARAS], NIL)
   AIns(s[S_PARAS], nAt)
   s[S_PARAS][nAt] := cText
   AAdd(s[S_WRAPS], NIL)
   AIns(s[S_WRAPS], nAt)
RETURN NIL

STATIC FUNCTION DropPara(s, nAt)
   ADel(s[S_PARAS], nAt)
   ASize(s[S_PARAS], Len(s[S_PARAS]) - 1)
   ADel(s[S_WRAPS], nAt)
   ASize(s[S_WRAPS], Len(s[S_WRAPS]) - 1)
RETURN NIL

// Carries out one key.
STATIC FUNCTION Act(s, nKey, lEdit)
   LOCAL p := s[S_P], k := s[S_K], cPara := s[S_PARAS][p], i, n, lMoveUpDown := .F.
   DO CASE
   CASE nKey == K_UP
      LineUp(s)
      lMoveUpDown := .T.
   CASE nKey == K_DOWN
      LineDown(s)
      lMoveUpDown := .T.
   CASE nKey == K_LEFT
      IF k > 0
         s[S_K] := k - 1
      ELSEIF p > 1
         s[S_P] := p - 1
         s[S_K] := Len(s[S_PARAS][p - 1])
      ENDIF
   CASE nKey == K_RIGHT
      IF k < Len(cPara)
         s[S_K] := k + 1
      ELSEIF p < Len(s[S_PARAS])
         s[S_P] := p + 1
         s[S_K] := 0
      ENDIF
   CASE nKey == K_HOME
      s[S_K] := Starts(s, p)[SubLine(s)]
   CASE nKey == K_END
      s[S_K] := LineEnd(s, p, SubLine(s))
   CASE nKey == K_PGDN .OR. nKey == K_PGUP
      FOR i := 1 TO s[S_ROWS]
         IF nKey == K_PGDN
            IF !LineDown(s)
               EXIT
            ENDIF
            TopForth(s)
         ELSE
            IF !LineUp(s)
               EXIT
            ENDIF
            TopBack(s)
         ENDIF
      NEXT
      lMoveUpDown := .T.
   CASE nKey == K_CTRL_PGUP
      s[S_P] := 1
      s[S_K] := 0
   CASE nKey == K_CTRL_PGDN
      s[S_P] := Len(s[S_PARAS])
      s[S_K] := Len(ATail(s[S_PARAS]))
   CASE nKey == K_CTRL_HOME
      s[S_P] := s[S_TP]
      s[S_K] := Starts(s, s[S_TP])[s[S_TS]]
   CASE nKey == K_CTRL_LEFT
      WordLeft(s)
   CASE nKey == K_CTRL_RIGHT
      WordRight(s)
   CASE nKey == K_INS
      s[S_INS] := !s[S_INS]
      ReadInsert(s[S_INS])
      SetCursor(IIF(s[S_INS], 2, 1))
   CASE !lEdit
      // Viewing only: nothing below changes the text.
   CASE nKey == K_ENTER
      IF s[S_INS]
         s[S_PARAS][p] := Left(cPara, k)
         NewPara(s, p + 1, SubStr(cPara, k + 1))
         Changed(s, p)
         Changed(s, p + 1)
         s[S_P] := p + 1
         s[S_K] := 0
      ELSE
         IF p == Len(s[S_PARAS])
            NewPara(s, p + 1, "")
            Changed(s, p + 1)
         ENDIF
         s[S_P] := p + 1
         s[S_K] := 0
      ENDIF
   CASE nKey == K_BS
      IF k > 0
         s[S_PARAS][p] := Left(cPara, k - 1) + SubStr(cPara, k + 1)
         s[S_K] := k - 1
         Changed(s, p)
      ELSEIF p > 1
         s[S_K] := Len(s[S_PARAS][p - 1])
         s[S_PARAS][p - 1] += cPara
         DropPara(s, p)
         s[S_P] := p - 1
         Changed(s, p - 1)
      ENDIF
   CASE nKey == K_DEL
      IF k < Len(cPara)
         s[S_PARAS][p] := Left(cPara, k) + SubStr(cPara, k + 2)
         Changed(s, p)
      ELSEIF p < Len(s[S_PARAS])
         s[S_PARAS][p] += s[S_PARAS][p + 1]
         DropPara(s, p + 1)
         Changed(s, p)
      ENDIF
   CASE nKey == K_TAB
      n := s[S_TAB] - Column(s) % s[S_TAB]
      FOR i := 1 TO n
         TypeIn(s, " ")
      NEXT
   CASE nKey == K_CTRL_Y
      i := SubLine(s)
      IF Len(Starts(s, p)) == 1
         IF Len(s[S_PARAS]) > 1
            DropPara(s, p)
            s[S_P] := Min(p, Len(s[S_PARAS]))
         ELSE
            s[S_PARAS][p] := ""
         ENDIF
         s[S_K] := 0
      ELSE
         n := Starts(s, p)[i]
         s[S_PARAS][p] := Left(cPara, n) + SubStr(cPara, LineEnd(s, p, i) + IIF(i < Len(Starts(s, p)), 2, 1))
         s[S_K] := n
      ENDIF
      Changed(s, s[S_P])
      s[S_CHG] := .T.
   CASE nKey == K_CTRL_T
      n := k
      DO WHILE n < Len(cPara) .AND. !(SubStr(cPara, n + 1, 1) == " ")
         n++
      ENDDO
      DO WHILE n < Len(cPara) .AND. SubStr(cPara, n + 1, 1) == " "
         n++
      ENDDO
      s[S_PARAS][p] := Left(cPara, k) + SubStr(cPara, n + 1)
      Changed(s, p)
   CASE nKey >= 32 .AND. nKey < 256
      TypeIn(s, Chr(nKey))
   ENDCASE
   s[S_P] := Max(1, Min(s[S_P], Len(s[S_PARAS])))
   s[S_K] := Max(0, Min(s[S_K], Len(s[S_PARAS][s[S_P]])))
   IF s[S_TP] > Len(s[S_PARAS])
      s[S_TP] := Len(s[S_PARAS])
      s[S_TS] := 1
   ENDIF
   s[S_TS] := Min(s[S_TS], Len(Starts(s, s[S_TP])))
   IF !lMoveUpDown
      s[S_WANT] := Column(s)
   ENDIF
   Follow(s)
RETURN NIL

// Moves the window so that the cursor shows.
STATIC FUNCTION Follow(s)
   LOCAL nSub := SubLine(s), a, i, nCol
   IF s[S_P] < s[S_TP] .OR. (s[S_P] == s[S_TP] .AND. nSub < s[S_TS])
      s[S_TP] := s[S_P]
      s[S_TS] := nSub
   ELSE
      a := {s[S_TP], s[S_TS]}
      FOR i := 1 TO s[S_ROWS] - 1
         IF a[1] == s[S_P] .AND. a[2] == nSub
            EXIT
         ENDIF
         Forth(s, a)
      NEXT
      IF !(a[1] == s[S_P] .AND. a[2] == nSub)
         // Below the window: the cursor's line becomes the last one.
         a := {s[S_P], nSub}
         FOR i := 1 TO s[S_ROWS] - 1
            IF !Back(s, a)
               EXIT
            ENDIF
         NEXT
         s[S_TP] := a[1]
         s[S_TS] := a[2]
      ENDIF
   ENDIF
   nCol := Column(s)
   IF nCol < s[S_LEFT]
      s[S_LEFT] := nCol
   ELSEIF nCol >= s[S_LEFT] + s[S_COLS]
      s[S_LEFT] := nCol - s[S_COLS] + 1
   ENDIF
RETURN NIL

// Draws the window and puts the cursor at its place.
STATIC FUNCTION Paint(s)
   LOCAL a := {s[S_TP], s[S_TS]}, r, aStarts, nEnd, cLine, lMore := .T., nCurRow := 0
   LOCAL cColor := SetColor()
   cColor := IIF(At(",", cColor) > 0, Left(cColor, At(",", cColor) - 1), cColor)
   DispBegin()
   FOR r := 0 TO s[S_ROWS] - 1
      cLine := ""
      IF lMore
         aStarts := Starts(s, a[1])
         nEnd := IIF(a[2] < Len(aStarts), aStarts[a[2] + 1], Len(s[S_PARAS][a[1]]))
         cLine := SubStr(s[S_PARAS][a[1]], aStarts[a[2]] + 1, nEnd - aStarts[a[2]])
         IF a[1] == s[S_P] .AND. a[2] == SubLine(s)
            nCurRow := r
         ENDIF
         lMore := Forth(s, a)
      ENDIF
      DevPos(s[S_TOP] + r, s[S_LFT])
      DispOut(PadR(SubStr(cLine, s[S_LEFT] + 1), s[S_COLS]), cColor)
   NEXT
   DevPos(s[S_TOP] + nCurRow, s[S_LFT] + Column(s) - s[S_LEFT])
   DispEnd()
RETURN NIL
