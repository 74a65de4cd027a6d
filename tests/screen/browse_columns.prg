// A browse over an array: columns inserted, replaced and deleted after the
// first display, a footing with its separator, a colour block that shows
// negative amounts in another pair and a colour rectangle; the cursor
// stays on a column that still exists.
//! tty-size: 40x12
//! tty-wait: ready
//! tty-screen
//! tty-keys: Right Right Right
//! tty-screen
//! tty-keys: Escape
#include "inkey.ch"
STATIC s_nRow := 1
PROCEDURE Main
   LOCAL aData := {{"Ann", 10}, {"Bob", -5}, {"Cid", 7}, {"Dee", -1}}, oB, oCol, nKey
   CLS
   oB := TBrowseNew(0, 0, 8, 39)
   oB:colorSpec := "W/N, N/W, R/N, G/N"
   oB:footSep := "-"
   oB:skipBlock := {|n| ArraySkip(n, Len(aData))}
   oB:goTopBlock := {|| s_nRow := 1}
   oB:goBottomBlock := {|| s_nRow := Len(aData)}
   oB:addColumn(TBColumnNew("Name", {|| aData[s_nRow][1]}))
   oCol := TBColumnNew("Amount", {|| aData[s_nRow][2]})
   oCol:colorBlock := {|n| IIF(n < 0, {3, 2}, {1, 2})}
   oCol:footing := "sum;11"
   oB:addColumn(oCol)
   oB:forceStable()
   oB:insColumn(1, TBColumnNew("#", {|| s_nRow}))
   oB:setColumn(2, TBColumnNew("Who", {|| Upper(aData[s_nRow][1])}))
   oB:addColumn(TBColumnNew("Gone", {|| "x"}))
   oB:delColumn(4)
   oB:colorRect({2, 1, 3, 1}, {4, 2})
   oB:forceStable()
   @ 10, 0 SAY "ready " + LTrim(Str(oB:colCount())) + " " + oB:getColumn(2):heading
   DO WHILE .T.
      oB:forceStable()
      @ 11, 0 SAY "col " + LTrim(Str(oB:colPos))
      nKey := Inkey(0)
      IF nKey == K_ESC
         EXIT
      ELSEIF nKey == K_RIGHT
         oB:right()
      ENDIF
   ENDDO
RETURN

STATIC FUNCTION ArraySkip(n, nLen)
   LOCAL nOld := s_nRow
   s_nRow := Max(1, Min(nLen, s_nRow + n))
RETURN s_nRow - nOld
// expect: Name Amount                             
// expect: ---------------                         
// expect:      sum                                
// expect:      11                                 
// expect: Ann          10                         
// expect: Bob          -5                         
// expect: Cid           7                         
// expect: Dee          -1                         
// expect:                                         
// expect: Ann 
// expect: #          Who Amount                   
// expect: -------------------------               
// expect:                sum                      
// expect:                11                       
// expect:          1 ANN         10               
// expect:          2 BOB         -5               
// expect:          3 CID          7               
// expect:          4 DEE         -1               
// expect:                                         
// expect:          1
// expect: ready 3 Who
// expect: col 1
