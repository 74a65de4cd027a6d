// The browse object: a window of rows over a data source reached only
// through three blocks (skip n, go top, go bottom), and of columns laid
// out left to right with the first FREEZE of them always shown.
//
// The browse never knows where it is in the data. It keeps the data source
// on the record of the row it drew last (X_BUF) and moves it relatively:
// drawing rows top to bottom costs one skip of one record a row, and a
// stable browse leaves the source on the highlighted row. Movement
// messages only note what is wanted (X_PEND, X_MODE); STABILIZE carries it
// out and then draws one invalid row a call, so that a program can stop
// drawing as soon as a key is waiting.
//
// Each drawn row keeps its cells (text and colour pair indexes) in
// X_CACHE, so that moving the highlight and scrolling read no record.

#define ROWS_VALID   1
#define C_TEXT       1
#define C_STD        2
#define C_ENH        3

// Layout entries: one per column on the screen.
#define L_COL        1
#define L_X          2
#define L_WIDTH      3
#define L_SEPX       4
#define L_SEP        5

// Pending moves.
#define M_NONE       0
#define M_TOP        1
#define M_BOTTOM     2
#define M_PGDN       3
#define M_PGUP       4

STATIC s_nClass := 0

FUNCTION TBrowseNew(nTop, nLeft, nBottom, nRight)
   LOCAL oB := __ClassInstance(__TBrowseClass())
   oB:nTop := IIF(ValType(nTop) == "N", nTop, 0)
   oB:nLeft := IIF(ValType(nLeft) == "N", nLeft, 0)
   oB:nBottom := IIF(ValType(nBottom) == "N", nBottom, MaxRow())
   oB:nRight := IIF(ValType(nRight) == "N", nRight, MaxCol())
   // Arrays of their own: a template's shared initial value would be one
   // array for all four.
   oB:x_cols := {}
   oB:x_valid := {}
   oB:x_cache := {}
   oB:x_rects := {}
   oB:x_widths := {}
RETURN oB

FUNCTION __TBrowseClass()
   LOCAL aM, i
   IF s_nClass == 0
      s_nClass := __ClassNew("TBROWSE", 96)
      __ClassAddData(s_nClass, 0, 0, {"NTOP", "NLEFT", "NBOTTOM", "NRIGHT", "COLORSPEC", "SKIPBLOCK", ;
                                      "GOTOPBLOCK", "GOBOTTOMBLOCK", "CARGO", "X_SIG", "X_LAYOUT", ;
                                      "X_COLORS", "X_ATEND", "X_WIDTHS"})
      __ClassAddData(s_nClass, 0, 0, {"COLSEP"}, " ")
      __ClassAddData(s_nClass, 0, 0, {"HEADSEP", "FOOTSEP"}, "")
      __ClassAddData(s_nClass, 0, 0, {"AUTOLITE"}, .T.)
      __ClassAddData(s_nClass, 0, 0, {"HITTOP", "HITBOTTOM", "STABLE", "X_LIT"}, .F.)
      __ClassAddData(s_nClass, 0, 0, {"FREEZE", "LEFTVISIBLE", "RIGHTVISIBLE", "X_PEND", "X_MODE", ;
                                      "X_HEADROWS", "X_FOOTROWS", "X_HEADSEP", "X_FOOTSEP", "X_ROWS", ;
                                      "X_LASTROW"}, 0)
      __ClassAddData(s_nClass, 0, 0, {"ROWPOS", "COLPOS", "X_BUF"}, 1)
      __ClassAddData(s_nClass, 0, 0, {"X_COLS", "X_VALID", "X_CACHE", "X_RECTS"}, {})
      aM := {{"ADDCOLUMN", "__TBADDCOL"}, {"INSCOLUMN", "__TBINSCOL"}, {"DELCOLUMN", "__TBDELCOL"}, ;
             {"GETCOLUMN", "__TBGETCOL"}, {"SETCOLUMN", "__TBSETCOL"}, {"COLCOUNT", "__TBCOLCOUNT"}, ;
             {"ROWCOUNT", "__TBROWCOUNT"}, {"STABILIZE", "__TBSTABILIZE"}, {"FORCESTABLE", "__TBFORCE"}, ;
             {"REFRESHALL", "__TBREFRESHALL"}, {"REFRESHCURRENT", "__TBREFRESHCUR"}, ;
             {"INVALIDATE", "__TBINVALIDATE"}, {"CONFIGURE", "__TBCONFIGURE"}, ;
             {"UP", "__TBUP"}, {"DOWN", "__TBDOWN"}, {"LEFT", "__TBLEFT"}, {"RIGHT", "__TBRIGHT"}, ;
             {"PAGEUP", "__TBPGUP"}, {"PAGEDOWN", "__TBPGDN"}, {"GOTOP", "__TBGOTOP"}, ;
             {"GOBOTTOM", "__TBGOBOTTOM"}, {"HOME", "__TBHOME"}, {"END", "__TBEND"}, ;
             {"PANLEFT", "__TBPANLEFT"}, {"PANRIGHT", "__TBPANRIGHT"}, {"PANHOME", "__TBPANHOME"}, ;
             {"PANEND", "__TBPANEND"}, {"HILITE", "__TBHILITE"}, {"DEHILITE", "__TBDEHILITE"}, ;
             {"COLORRECT", "__TBCOLORRECT"}}
      FOR i := 1 TO Len(aM)
         __ClassAddMethod(s_nClass, aM[i][1], aM[i][2])
      NEXT
   ENDIF
RETURN s_nClass

// --- Columns --------------------------------------------------------------

FUNCTION __TBAddCol(oCol)
   LOCAL self := QSelf()
   AAdd(self:x_cols, oCol)
   self:x_sig := NIL
   self:stable := .F.
RETURN self

FUNCTION __TBInsCol(nPos, oCol)
   LOCAL self := QSelf(), aCols := self:x_cols
   IF ValType(nPos) == "N" .AND. nPos >= 1 .AND. nPos <= Len(aCols) + 1
      AAdd(aCols, NIL)
      AIns(aCols, nPos)
      aCols[nPos] := oCol
      self:x_sig := NIL
      self:stable := .F.
   ENDIF
RETURN oCol

FUNCTION __TBDelCol(nPos)
   LOCAL self := QSelf(), aCols := self:x_cols, oCol
   IF ValType(nPos) == "N" .AND. nPos >= 1 .AND. nPos <= Len(aCols)
      oCol := aCols[nPos]
      ADel(aCols, nPos)
      ASize(aCols, Len(aCols) - 1)
      IF self:colPos > Len(aCols)
         self:colPos := Max(1, Len(aCols))
      ENDIF
      self:x_sig := NIL
      self:stable := .F.
   ENDIF
RETURN oCol

FUNCTION __TBGetCol(nPos)
   LOCAL self := QSelf(), aCols := self:x_cols
   IF ValType(nPos) == "N" .AND. nPos >= 1 .AND. nPos <= Len(aCols)
      RETURN aCols[nPos]
   ENDIF
RETURN NIL

FUNCTION __TBSetCol(nPos, oCol)
   LOCAL self := QSelf(), aCols := self:x_cols, oOld
   IF ValType(nPos) == "N" .AND. nPos >= 1 .AND. nPos <= Len(aCols)
      oOld := aCols[nPos]
      aCols[nPos] := oCol
      self:x_sig := NIL
      self:stable := .F.
   ENDIF
RETURN oOld

FUNCTION __TBColCount()
RETURN Len(QSelf():x_cols)

FUNCTION __TBRowCount()
   LOCAL self := QSelf()
   IF self:x_sig == NIL .OR. !(self:x_sig == Signature(self))
      Configure(self)
   ENDIF
RETURN self:x_rows

// --- Movement: noted here, carried out by STABILIZE --------------------------

STATIC FUNCTION Moved(self)
   self:hitTop := .F.
   self:hitBottom := .F.
   self:stable := .F.
RETURN self

FUNCTION __TBDown()
   LOCAL self := Moved(QSelf())
   IF self:x_mode == M_NONE
      self:x_pend := self:x_pend + 1
   ENDIF
RETURN self

FUNCTION __TBUp()
   LOCAL self := Moved(QSelf())
   IF self:x_mode == M_NONE
      self:x_pend := self:x_pend - 1
   ENDIF
RETURN self

FUNCTION __TBPgDn()
   LOCAL self := Moved(QSelf())
   self:x_pend := 0
   self:x_mode := M_PGDN
RETURN self

FUNCTION __TBPgUp()
   LOCAL self := Moved(QSelf())
   self:x_pend := 0
   self:x_mode := M_PGUP
RETURN self

FUNCTION __TBGoTop()
   LOCAL self := Moved(QSelf())
   self:x_pend := 0
   self:x_mode := M_TOP
RETURN self

FUNCTION __TBGoBottom()
   LOCAL self := Moved(QSelf())
   self:x_pend := 0
   self:x_mode := M_BOTTOM
RETURN self

STATIC FUNCTION MoveColumn(self, nCol)
   LOCAL nCount := Len(self:x_cols)
   nCol := Max(1, Min(nCol, nCount))
   IF nCount > 0 .AND. nCol != self:colPos
      IF self:x_lit
         Lite(self, .F.)
      ENDIF
      self:colPos := nCol
      self:stable := .F.
   ENDIF
RETURN self

FUNCTION __TBLeft()
   LOCAL self := QSelf()
RETURN MoveColumn(self, self:colPos - 1)

FUNCTION __TBRight()
   LOCAL self := QSelf()
RETURN MoveColumn(self, self:colPos + 1)

FUNCTION __TBHome()
   LOCAL self := QSelf(), aL
   Settle(self)
   aL := self:x_layout
RETURN MoveColumn(self, IIF(Empty(aL), 1, aL[1][L_COL]))

FUNCTION __TBEnd()
   LOCAL self := QSelf()
   Settle(self)
RETURN MoveColumn(self, self:rightVisible)

FUNCTION __TBPanHome()
   LOCAL self := QSelf()
   MoveColumn(self, 1)
   self:leftVisible := 0
   self:x_sig := NIL
   self:stable := .F.
RETURN self

FUNCTION __TBPanEnd()
   LOCAL self := QSelf()
RETURN MoveColumn(self, Len(self:x_cols))

// Shifts the unfrozen columns one to the side, the cursor staying on the
// screen.
STATIC FUNCTION Pan(self, nBy)
   LOCAL nFrozen := Min(self:freeze, Len(self:x_cols))
   Settle(self)
   IF nBy < 0 .AND. self:leftVisible > nFrozen + 1
      self:leftVisible := self:leftVisible - 1
   ELSEIF nBy > 0 .AND. self:rightVisible < Len(self:x_cols)
      self:leftVisible := self:leftVisible + 1
   ELSE
      RETURN self
   ENDIF
   IF self:x_lit
      Lite(self, .F.)
   ENDIF
   Layout(self, .F.)
   IF self:colPos > nFrozen
      self:colPos := Max(self:leftVisible, Min(self:colPos, self:rightVisible))
   ENDIF
   Invalidate(self, .T.)
RETURN self

FUNCTION __TBPanLeft()
RETURN Pan(QSelf(), -1)

FUNCTION __TBPanRight()
RETURN Pan(QSelf(), 1)

// --- Refreshing -----------------------------------------------------------

FUNCTION __TBRefreshAll()
   LOCAL self := QSelf()
   Settle(self)
   Invalidate(self, .F.)
RETURN self

FUNCTION __TBRefreshCur()
   LOCAL self := QSelf()
   Settle(self)
   IF self:rowPos >= 1 .AND. self:rowPos <= Len(self:x_valid)
      self:x_valid[self:rowPos] := .F.
      self:stable := .F.
   ENDIF
RETURN self

FUNCTION __TBInvalidate()
   LOCAL self := QSelf()
   self:x_sig := NIL
   self:stable := .F.
RETURN self

FUNCTION __TBConfigure()
   LOCAL self := QSelf()
   self:x_sig := NIL
   self:stable := .F.
RETURN self

FUNCTION __TBColorRect(aRect, aColors)
   LOCAL self := QSelf(), r
   IF ValType(aRect) == "A" .AND. Len(aRect) >= 4 .AND. ValType(aColors) == "A" .AND. Len(aColors) >= 2
      AAdd(self:x_rects, {aRect[1], aRect[2], aRect[3], aRect[4], aColors[1], aColors[2]})
      Settle(self)
      FOR r := Max(1, aRect[1]) TO Min(self:x_rows, aRect[3])
         self:x_valid[r] := .F.
      NEXT
      self:stable := .F.
   ENDIF
RETURN self

FUNCTION __TBHilite()
   LOCAL self := QSelf()
   Settle(self)
   Lite(self, .T.)
RETURN self

FUNCTION __TBDeHilite()
   LOCAL self := QSelf()
   Settle(self)
   Lite(self, .F.)
RETURN self

FUNCTION __TBForce()
   LOCAL self := QSelf()
   DO WHILE !__TBStep(self)
   ENDDO
RETURN self

FUNCTION __TBStabilize()
RETURN __TBStep(QSelf())

// --- Layout ---------------------------------------------------------------

// What the layout depends on, so that assigning a variable is enough to
// have the browse laid out again.
STATIC FUNCTION Signature(self)
RETURN Str(self:nTop) + Str(self:nLeft) + Str(self:nBottom) + Str(self:nRight) + Str(self:freeze) + ;
       Str(Len(self:x_cols)) + "|" + AsText(self:colSep) + "|" + AsText(self:headSep) + "|" + ;
       AsText(self:footSep) + "|" + AsText(self:colorSpec)

STATIC FUNCTION AsText(x)
RETURN IIF(ValType(x) == "C", x, "")

// Lays the browse out when something it depends on changed.
STATIC FUNCTION Settle(self)
   IF self:x_sig == NIL .OR. !(self:x_sig == Signature(self))
      Configure(self)
   ENDIF
RETURN self

STATIC FUNCTION Lines(cText)
   LOCAL aLines := {}, n
   IF ValType(cText) != "C" .OR. Empty(cText)
      RETURN aLines
   ENDIF
   DO WHILE (n := At(";", cText)) > 0
      AAdd(aLines, Left(cText, n - 1))
      cText := SubStr(cText, n + 1)
   ENDDO
   AAdd(aLines, cText)
RETURN aLines

// The width a column takes: its WIDTH, else the widest of its value,
// heading lines and footing lines.
STATIC FUNCTION ColumnWidth(oCol)
   LOCAL nWidth := 0, aLines, i
   IF ValType(oCol:width) == "N" .AND. oCol:width > 0
      RETURN Int(oCol:width)
   ENDIF
   nWidth := Len(CellText(oCol, CellValue(oCol)))
   aLines := Lines(oCol:heading)
   FOR i := 1 TO Len(aLines)
      nWidth := Max(nWidth, Len(aLines[i]))
   NEXT
   aLines := Lines(oCol:footing)
   FOR i := 1 TO Len(aLines)
      nWidth := Max(nWidth, Len(aLines[i]))
   NEXT
RETURN Max(1, nWidth)

STATIC FUNCTION SepOf(self, oCol)
RETURN IIF(ValType(oCol:colSep) == "C", oCol:colSep, AsText(self:colSep))

STATIC FUNCTION Configure(self)
   LOCAL aCols := self:x_cols, i, nRows, cSep, oCol, n, aColors := {}, cSpec
   cSpec := IIF(ValType(self:colorSpec) == "C" .AND. !Empty(self:colorSpec), self:colorSpec, SetColor())
   DO WHILE (n := At(",", cSpec)) > 0
      AAdd(aColors, AllTrim(Left(cSpec, n - 1)))
      cSpec := SubStr(cSpec, n + 1)
   ENDDO
   AAdd(aColors, AllTrim(cSpec))
   self:x_colors := aColors
   self:x_widths := Array(Len(aCols))
   FOR i := 1 TO Len(aCols)
      self:x_widths[i] := ColumnWidth(aCols[i])
   NEXT
   self:x_headRows := 0
   self:x_footRows := 0
   self:x_headSep := 0
   self:x_footSep := 0
   FOR i := 1 TO Len(aCols)
      oCol := aCols[i]
      self:x_headRows := Max(self:x_headRows, Len(Lines(oCol:heading)))
      self:x_footRows := Max(self:x_footRows, Len(Lines(oCol:footing)))
      cSep := IIF(ValType(oCol:headSep) == "C", oCol:headSep, AsText(self:headSep))
      IF !Empty(cSep)
         self:x_headSep := 1
      ENDIF
      cSep := IIF(ValType(oCol:footSep) == "C", oCol:footSep, AsText(self:footSep))
      IF !Empty(cSep)
         self:x_footSep := 1
      ENDIF
   NEXT
   IF self:x_footRows == 0
      self:x_footSep := 0
   ENDIF
   nRows := self:nBottom - self:nTop + 1 - self:x_headRows - self:x_headSep - self:x_footRows - self:x_footSep
   self:x_rows := Max(0, nRows)
   self:freeze := Max(0, Min(IIF(ValType(self:freeze) == "N", Int(self:freeze), 0), Len(aCols)))
   self:colPos := Max(1, Min(self:colPos, Max(1, Len(aCols))))
   self:rowPos := Max(1, Min(self:rowPos, Max(1, self:x_rows)))
   Layout(self, .T.)
   self:x_sig := Signature(self)
   Invalidate(self, .T.)
RETURN self

// Places the columns: the frozen ones, then from LEFTVISIBLE on as many as
// fit. With `lFollow`, moves LEFTVISIBLE so that the cursor's column shows.
STATIC FUNCTION Layout(self, lFollow)
   LOCAL aCols := self:x_cols, nFrozen := self:freeze, nWidth := self:nRight - self:nLeft + 1
   LOCAL aL, i, x, w, cSep, nCol := self:colPos
   IF self:leftVisible <= nFrozen
      self:leftVisible := Min(nFrozen + 1, Len(aCols))
   ENDIF
   DO WHILE .T.
      aL := {}
      x := 0
      FOR i := 1 TO Len(aCols)
         IF i > nFrozen .AND. i < self:leftVisible
            LOOP
         ENDIF
         cSep := IIF(Empty(aL), "", SepOf(self, aCols[i]))
         w := self:x_widths[i]
         IF x + Len(cSep) + w > nWidth
            IF Empty(aL) .OR. (i > nFrozen .AND. i == self:leftVisible)
               w := nWidth - x - Len(cSep)   // one column wider than the room: cut
               IF w < 1
                  EXIT
               ENDIF
            ELSE
               EXIT
            ENDIF
         ENDIF
         AAdd(aL, {i, x + Len(cSep), w, x, cSep})
         x += Len(cSep) + w
      NEXT
      self:x_layout := aL
      self:rightVisible := IIF(Empty(aL), 0, ATail(aL)[L_COL])
      IF lFollow .AND. nCol > nFrozen .AND. nCol < self:leftVisible
         self:leftVisible := nCol
      ELSEIF lFollow .AND. nCol > self:rightVisible .AND. self:leftVisible < nCol .AND. self:rightVisible > 0
         // The cursor's column becomes the rightmost, with as many before
         // it as fit.
         self:leftVisible := nCol
         DO WHILE self:leftVisible - 1 > nFrozen .AND. Fits(self, self:leftVisible - 1, nCol)
            self:leftVisible := self:leftVisible - 1
         ENDDO
      ELSE
         EXIT
      ENDIF
   ENDDO
   IF self:leftVisible > self:rightVisible .OR. self:leftVisible <= nFrozen
      self:leftVisible := 0
   ENDIF
RETURN self

// Whether the frozen columns and the columns nFrom..nTo fit side by side.
STATIC FUNCTION Fits(self, nFrom, nTo)
   LOCAL aCols := self:x_cols, i, x := 0, lFirst := .T.
   FOR i := 1 TO nTo
      IF i > self:freeze .AND. i < nFrom
         LOOP
      ENDIF
      x += IIF(lFirst, 0, Len(SepOf(self, aCols[i]))) + self:x_widths[i]
      lFirst := .F.
   NEXT
RETURN x <= self:nRight - self:nLeft + 1

// Marks the rows for drawing again; `lAll` redraws headings and footings
// too.
STATIC FUNCTION Invalidate(self, lAll)
   LOCAL n := self:x_rows
   self:x_valid := Array(n)
   AFill(self:x_valid, .F.)
   self:x_cache := Array(n)
   self:x_lastRow := n
   self:x_lit := .F.
   IF lAll
      DrawFrame(self)
   ENDIF
   self:stable := .F.
RETURN self

STATIC FUNCTION Pair(self, nIndex)
   LOCAL aColors := self:x_colors
   IF ValType(nIndex) != "N" .OR. nIndex < 1 .OR. nIndex > Len(aColors) .OR. Empty(aColors[nIndex])
      nIndex := 1
   ENDIF
RETURN aColors[nIndex]

STATIC FUNCTION Put(nRow, nCol, cText, cColor)
   DevPos(nRow, nCol)
   DispOut(cText, cColor)
RETURN NIL

// Whether a separator holds line bytes.
STATIC FUNCTION Graphic(cText)
   LOCAL i
   FOR i := 1 TO Len(cText)
      IF Asc(SubStr(cText, i, 1)) >= 176 .AND. Asc(SubStr(cText, i, 1)) <= 223
         RETURN .T.
      ENDIF
   NEXT
RETURN .F.

// Writes a separator: its bytes 176 to 223 as the line glyphs the box
// functions draw, the others as text.
STATIC FUNCTION PutLine(nRow, nCol, cText, cColor)
   LOCAL i := 1, n, c, nLen := Len(cText)
   DO WHILE i <= nLen
      c := SubStr(cText, i, 1)
      n := i
      IF Asc(c) >= 176 .AND. Asc(c) <= 223
         DO WHILE n < nLen .AND. SubStr(cText, n + 1, 1) == c
            n++
         ENDDO
         DispBox(nRow, nCol + i - 1, nRow, nCol + n - 1, Replicate(c, 8), cColor)
      ELSE
         DO WHILE n < nLen .AND. (Asc(SubStr(cText, n + 1, 1)) < 176 .OR. Asc(SubStr(cText, n + 1, 1)) > 223)
            n++
         ENDDO
         Put(nRow, nCol + i - 1, SubStr(cText, i, n - i + 1), cColor)
      ENDIF
      i := n + 1
   ENDDO
RETURN NIL

// A separator row under the headings or over the footings: the last byte
// of the separator fills the columns, the separator itself stands under
// each column separator.
STATIC FUNCTION SepRow(self, nRow, lHead)
   LOCAL aL := self:x_layout, i, oCol, cSep, cLine, e, nWidth := self:nRight - self:nLeft + 1
   cLine := ""
   FOR i := 1 TO Len(aL)
      e := aL[i]
      oCol := self:x_cols[e[L_COL]]
      cSep := IIF(lHead, oCol:headSep, oCol:footSep)
      IF ValType(cSep) != "C"
         cSep := AsText(IIF(lHead, self:headSep, self:footSep))
      ENDIF
      IF Empty(cSep)
         cSep := " "
      ENDIF
      IF i > 1
         cLine += PadR(Left(cSep, Len(e[L_SEP])), Len(e[L_SEP]), Right(cSep, 1))
      ENDIF
      cLine += Replicate(Right(cSep, 1), e[L_WIDTH])
   NEXT
   PutLine(nRow, self:nLeft, PadR(cLine, nWidth), Pair(self, 1))
RETURN NIL

STATIC FUNCTION TextRow(self, nRow, nLine, lHead)
   LOCAL aL := self:x_layout, i, e, oCol, aLines, cLine := "", nWidth := self:nRight - self:nLeft + 1
   LOCAL nRows := IIF(lHead, self:x_headRows, self:x_footRows), cText
   FOR i := 1 TO Len(aL)
      e := aL[i]
      oCol := self:x_cols[e[L_COL]]
      aLines := Lines(IIF(lHead, oCol:heading, oCol:footing))
      // Headings sit on their last row, footings on their first.
      IF lHead
         nLine := nLine - (nRows - Len(aLines))
      ENDIF
      cText := IIF(nLine >= 1 .AND. nLine <= Len(aLines), aLines[nLine], "")
      IF lHead
         nLine := nLine + (nRows - Len(aLines))
      ENDIF
      cLine := PadR(cLine, e[L_SEPX]) + IIF(Graphic(e[L_SEP]), Space(Len(e[L_SEP])), e[L_SEP]) + ;
               PadR(cText, e[L_WIDTH])
   NEXT
   Put(nRow, self:nLeft, PadR(cLine, nWidth), Pair(self, 1))
   FOR i := 2 TO Len(aL)
      IF Graphic(aL[i][L_SEP])
         PutLine(nRow, self:nLeft + aL[i][L_SEPX], aL[i][L_SEP], Pair(self, 1))
      ENDIF
   NEXT
RETURN NIL

STATIC FUNCTION DrawFrame(self)
   LOCAL nRow := self:nTop, i
   DispBegin()
   FOR i := 1 TO self:x_headRows
      TextRow(self, nRow++, i, .T.)
   NEXT
   IF self:x_headSep > 0
      SepRow(self, nRow++, .T.)
   ENDIF
   nRow := self:nBottom - self:x_footRows - self:x_footSep + 1
   IF self:x_footSep > 0
      SepRow(self, nRow++, .F.)
   ENDIF
   FOR i := 1 TO self:x_footRows
      TextRow(self, nRow++, i, .F.)
   NEXT
   DispEnd()
RETURN NIL

STATIC FUNCTION DataRow(self, nRow)
RETURN self:nTop + self:x_headRows + self:x_headSep + nRow - 1

// --- Cells ----------------------------------------------------------------

// The column's value on the current record. An error of the block goes
// through the error system; one that breaks leaves the cell showing the
// error instead.
STATIC FUNCTION CellValue(oCol)
   LOCAL xValue, bOld, oErr
   IF ValType(oCol:block) != "B"
      RETURN NIL
   ENDIF
   bOld := ErrorBlock({|e| Break(e)})
   BEGIN SEQUENCE
      xValue := Eval(oCol:block)
   RECOVER USING oErr
      xValue := __TBErrorCell(oErr)
   END SEQUENCE
   ErrorBlock(bOld)
RETURN xValue

FUNCTION __TBErrorCell(oErr)
   IF ValType(oErr) == "O"
      RETURN "<" + oErr:subSystem + "/" + LTrim(Str(oErr:subCode)) + " " + oErr:description + ">"
   ENDIF
RETURN "<error>"

STATIC FUNCTION CellText(oCol, xValue)
   LOCAL cType := ValType(xValue)
   IF ValType(oCol:picture) == "C" .AND. !Empty(oCol:picture)
      RETURN Transform(xValue, oCol:picture)
   ENDIF
   DO CASE
   CASE cType == "C"
      RETURN xValue
   CASE cType == "M"
      RETURN "<Memo>"
   CASE cType == "N" .OR. cType == "D"
      RETURN Transform(xValue, "")
   CASE cType == "L"
      RETURN IIF(xValue, "T", "F")
   ENDCASE
RETURN ""

STATIC FUNCTION Fit(cText, nWidth, xValue)
   IF ValType(xValue) == "N"
      RETURN IIF(Len(cText) > nWidth, Replicate("*", nWidth), PadL(cText, nWidth))
   ELSEIF ValType(xValue) == "L"
      RETURN PadC(cText, nWidth)
   ENDIF
RETURN PadR(cText, nWidth)

// Reads the cells of the current record into the cache of row `nRow`.
STATIC FUNCTION ReadRow(self, nRow)
   LOCAL aL := self:x_layout, aCells := Array(Len(aL)), i, e, oCol, xValue, aColor, nStd, nEnh, k, r
   FOR i := 1 TO Len(aL)
      e := aL[i]
      oCol := self:x_cols[e[L_COL]]
      xValue := CellValue(oCol)
      aColor := oCol:defColor
      IF ValType(oCol:colorBlock) == "B"
         aColor := Eval(oCol:colorBlock, xValue)
      ENDIF
      nStd := 1
      nEnh := 2
      IF ValType(aColor) == "A"
         IF Len(aColor) >= 1 .AND. ValType(aColor[1]) == "N"
            nStd := aColor[1]
         ENDIF
         IF Len(aColor) >= 2 .AND. ValType(aColor[2]) == "N"
            nEnh := aColor[2]
         ENDIF
      ENDIF
      FOR k := 1 TO Len(self:x_rects)
         r := self:x_rects[k]
         IF nRow >= r[1] .AND. nRow <= r[3] .AND. e[L_COL] >= r[2] .AND. e[L_COL] <= r[4]
            nStd := r[5]
            nEnh := r[6]
         ENDIF
      NEXT
      aCells[i] := {Fit(CellText(oCol, xValue), e[L_WIDTH], xValue), nStd, nEnh}
   NEXT
RETURN aCells

// Draws row `nRow` from its cache (blank when it has none).
STATIC FUNCTION PaintRow(self, nRow)
   LOCAL aL := self:x_layout, aCells := self:x_cache[nRow], i, e, y := DataRow(self, nRow)
   LOCAL cStd := Pair(self, 1), nEnd := 0, nWidth := self:nRight - self:nLeft + 1
   DispBegin()
   FOR i := 1 TO Len(aL)
      e := aL[i]
      IF i > 1
         PutLine(y, self:nLeft + e[L_SEPX], e[L_SEP], cStd)
      ENDIF
      IF aCells == NIL
         Put(y, self:nLeft + e[L_X], Space(e[L_WIDTH]), cStd)
      ELSE
         Put(y, self:nLeft + e[L_X], aCells[i][C_TEXT], Pair(self, aCells[i][C_STD]))
      ENDIF
      nEnd := e[L_X] + e[L_WIDTH]
   NEXT
   IF nEnd < nWidth
      Put(y, self:nLeft + nEnd, Space(nWidth - nEnd), cStd)
   ENDIF
   DispEnd()
RETURN NIL

// Shows the cursor's cell in its enhanced (lOn) or standard colour.
STATIC FUNCTION Lite(self, lOn)
   LOCAL aL := self:x_layout, i, aCells, nRow := self:rowPos
   IF nRow < 1 .OR. nRow > self:x_rows .OR. (aCells := self:x_cache[nRow]) == NIL
      self:x_lit := .F.
      RETURN NIL
   ENDIF
   FOR i := 1 TO Len(aL)
      IF aL[i][L_COL] == self:colPos
         Put(DataRow(self, nRow), self:nLeft + aL[i][L_X], aCells[i][C_TEXT], ;
             Pair(self, aCells[i][IIF(lOn, C_ENH, C_STD)]))
         DevPos(DataRow(self, nRow), self:nLeft + aL[i][L_X])
         self:x_lit := lOn
      ENDIF
   NEXT
RETURN NIL

// --- Stabilising ----------------------------------------------------------

STATIC FUNCTION DoSkip(self, n)
   LOCAL nDone
   IF n == 0
      RETURN 0
   ENDIF
   nDone := Eval(self:skipBlock, n)
RETURN IIF(ValType(nDone) == "N", Int(nDone), 0)

// Scrolls the data rows by `n` (up when positive), moving the caches along
// and marking the rows that come free.
STATIC FUNCTION ScrollRows(self, n)
   LOCAL nRows := self:x_rows, i, nFrom
   IF Abs(n) >= nRows
      Invalidate(self, .F.)
      RETURN NIL
   ENDIF
   Scroll(DataRow(self, 1), self:nLeft, DataRow(self, nRows), self:nRight, n)
   IF n > 0
      FOR i := 1 TO nRows
         nFrom := i + n
         self:x_cache[i] := IIF(nFrom <= nRows, self:x_cache[nFrom], NIL)
         self:x_valid[i] := IIF(nFrom <= nRows, self:x_valid[nFrom], .F.)
      NEXT
   ELSE
      FOR i := nRows TO 1 STEP -1
         nFrom := i + n
         self:x_cache[i] := IIF(nFrom >= 1, self:x_cache[nFrom], NIL)
         self:x_valid[i] := IIF(nFrom >= 1, self:x_valid[nFrom], .F.)
      NEXT
   ENDIF
RETURN NIL

// Carries out the pending move.
STATIC FUNCTION Move(self)
   LOCAL nRows := self:x_rows, n, nNew, nMode := self:x_mode, nPend := self:x_pend
   self:x_mode := M_NONE
   self:x_pend := 0
   IF self:x_lit
      Lite(self, .F.)
   ENDIF
   IF self:x_buf != self:rowPos
      DoSkip(self, self:rowPos - self:x_buf)
      self:x_buf := self:rowPos
   ENDIF
   DO CASE
   CASE nMode == M_TOP
      Eval(self:goTopBlock)
      self:rowPos := 1
      self:x_buf := 1
      Invalidate(self, .F.)
   CASE nMode == M_BOTTOM
      Eval(self:goBottomBlock)
      n := DoSkip(self, -(nRows - 1))
      self:rowPos := 1 - n
      self:x_buf := 1
      Invalidate(self, .F.)
   CASE nMode == M_PGDN .OR. nMode == M_PGUP
      n := DoSkip(self, IIF(nMode == M_PGDN, nRows, -nRows))
      IF n == 0
         IF nMode == M_PGDN
            self:hitBottom := .T.
         ELSE
            self:hitTop := .T.
         ENDIF
      ELSEIF Abs(n) < nRows .AND. self:rowPos + n >= 1 .AND. self:rowPos + n <= self:x_lastRow
         self:rowPos := self:rowPos + n    // the last page is on the screen: the cursor goes
         self:x_buf := self:rowPos
      ELSE
         self:x_buf := self:rowPos
         Invalidate(self, .F.)
      ENDIF
   CASE nPend != 0
      n := DoSkip(self, nPend)
      IF n != nPend
         IF nPend > 0
            self:hitBottom := .T.
         ELSE
            self:hitTop := .T.
         ENDIF
      ENDIF
      nNew := self:rowPos + n
      IF nNew < 1
         ScrollRows(self, nNew - 1)
         self:x_lastRow := Min(nRows, self:x_lastRow + 1 - nNew)
         nNew := 1
      ELSEIF nNew > nRows
         ScrollRows(self, nNew - nRows)
         nNew := nRows
      ELSEIF nNew > self:x_lastRow
         self:x_valid[nNew] := .F.
         self:x_lastRow := nNew
      ENDIF
      self:rowPos := nNew
      self:x_buf := nNew
   ENDCASE
RETURN NIL

// Draws the first invalid row; answers .F. when none was left.
STATIC FUNCTION DrawOne(self)
   LOCAL nRows := self:x_rows, i, d, n, nTopRow
   FOR i := 1 TO nRows
      IF !self:x_valid[i]
         EXIT
      ENDIF
   NEXT
   IF i > nRows
      RETURN .F.
   ENDIF
   IF i > self:x_lastRow
      self:x_cache[i] := NIL
      PaintRow(self, i)
      self:x_valid[i] := .T.
      RETURN .T.
   ENDIF
   d := i - self:x_buf
   n := DoSkip(self, d)
   IF n != d .AND. d < 0
      // Fewer records above than rows: the top record becomes row 1.
      nTopRow := self:x_buf + n
      self:rowPos := Max(1, self:rowPos - (nTopRow - 1))
      Invalidate(self, .F.)
      self:x_buf := 1
      RETURN .T.
   ENDIF
   self:x_buf := self:x_buf + n
   IF n != d .OR. (ValType(self:x_atEnd) == "B" .AND. Eval(self:x_atEnd))
      // The data ends above row i: the rows below it show blank.
      self:x_lastRow := IIF(n != d, self:x_buf, self:x_buf - 1)
      FOR i := self:x_lastRow + 1 TO nRows
         self:x_valid[i] := .F.
      NEXT
      RETURN .T.
   ENDIF
   self:x_cache[i] := ReadRow(self, i)
   PaintRow(self, i)
   self:x_valid[i] := .T.
RETURN .T.

// One step of stabilising: the pending move, then one row. Answers .T.
// once the browse is stable.
FUNCTION __TBStep(self)
   LOCAL nLast
   IF self:stable
      RETURN .T.
   ENDIF
   Settle(self)
   IF self:x_rows < 1 .OR. Empty(self:x_layout) .OR. ValType(self:skipBlock) != "B"
      self:stable := .T.
      RETURN .T.
   ENDIF
   IF AScan(self:x_layout, {|e| e[L_COL] == self:colPos}) == 0
      Layout(self, .T.)      // the cursor's column is off the screen: pan to it
      Invalidate(self, .T.)
   ENDIF
   IF self:x_mode != M_NONE .OR. self:x_pend != 0
      Move(self)
   ENDIF
   IF DrawOne(self)
      FOR nLast := 1 TO self:x_rows
         IF !self:x_valid[nLast]
            RETURN .F.
         ENDIF
      NEXT
   ENDIF
   // Every row is drawn: back to the cursor's record.
   IF self:rowPos > self:x_lastRow
      self:rowPos := Max(1, self:x_lastRow)
   ENDIF
   IF self:x_buf != self:rowPos .AND. self:x_lastRow > 0
      DoSkip(self, self:rowPos - self:x_buf)
      self:x_buf := self:rowPos
   ENDIF
   IF self:autoLite
      Lite(self, .T.)
   ELSE
      Lite(self, .F.)
      DevPos(DataRow(self, self:rowPos), self:nLeft + self:x_layout[1][L_X])
   ENDIF
   self:stable := .T.
RETURN .T.
