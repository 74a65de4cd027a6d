// The column object of a browse: what a column shows and how.
//
// A column is a plain object of class TBCOLUMN; every variable is read and
// assigned as data. The browse reads them when it lays itself out
// (heading, footing, width, separators) and when it draws a cell (block,
// picture, colorBlock, defColor).

STATIC s_nClass := 0

FUNCTION TBColumnNew(cHeading, bBlock)
   LOCAL oCol := __ClassInstance(__TBColumnClass())
   IF ValType(cHeading) == "C"
      oCol:heading := cHeading
   ENDIF
   oCol:block := bBlock
RETURN oCol

FUNCTION __TBColumnClass()
   IF s_nClass == 0
      s_nClass := __ClassNew("TBCOLUMN", 16)
      __ClassAddData(s_nClass, 0, 0, {"HEADING", "FOOTING"}, "")
      __ClassAddData(s_nClass, 0, 0, {"BLOCK", "WIDTH", "PICTURE", "COLORBLOCK", "COLSEP", ;
                                      "HEADSEP", "FOOTSEP", "CARGO"})
      __ClassAddData(s_nClass, 0, 0, {"DEFCOLOR"}, {1, 2})
   ENDIF
RETURN s_nClass
