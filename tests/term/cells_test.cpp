// The cell buffer: writes clip, fills clamp, scrolls move and blank, a
// resize keeps what both sizes share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "term/cells.h"

namespace xrt::term {
namespace {

// Draws into a small grid of cells and compares each row, read back as a string. Lettered gives
// neighbouring cells different letters and RowText collects a row through Get, so a cell that
// moved, stayed or was blanked shows up in the text. RowText leaves out attributes and flags, so a
// colour has to be checked through Get directly.
std::string RowText(const CellBuffer& b, int row) {
  std::string s;
  for (int c = 0; c < b.Cols(); ++c) s += static_cast<char>(b.Get(row, c).ch);
  return s;
}

CellBuffer Lettered(int rows, int cols) {
  CellBuffer b(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) b.Put(r, c, Cell{static_cast<uint8_t>('a' + r * cols + c), 0x07, 0});
  return b;
}

TEST(CellBuffer, WriteClipsAtTheRightEdgeAndIgnoresOutsideRows) {
  CellBuffer b(2, 5);
  // Write returns the column after the text, held at the width: 3 + 3 is 6, cut to 5. From column
  // -2, four characters end at 2.
  EXPECT_EQ(b.Write(0, 3, "xyz", 0x1F), 5);
  EXPECT_EQ(RowText(b, 0), "   xy");
  EXPECT_EQ(b.Get(0, 4).attr, 0x1F);
  EXPECT_EQ(b.Write(0, -2, "abcd", 0x07), 2);  // the part left of column 0 is dropped
  EXPECT_EQ(RowText(b, 0), "cd xy");
  b.Write(5, 0, "zz", 0x07);  // no such row
  b.Write(-1, 0, "zz", 0x07);
  EXPECT_EQ(RowText(b, 1), "     ");
  EXPECT_EQ(b.Get(9, 9), Cell{});  // outside reads the blank cell
}

TEST(CellBuffer, FillClampsTheRectangle) {
  CellBuffer b = Lettered(3, 4);
  // The corners are inclusive and clamp to rows 0 to 2, columns 2 to 3.
  b.Fill(-5, 2, 99, 99, Cell{'.', 0x70, 0});
  EXPECT_EQ(RowText(b, 0), "ab..");
  EXPECT_EQ(RowText(b, 2), "ij..");
  b.Fill(2, 3, 1, 0, Cell{'#', 0, 0});  // inverted: nothing
  EXPECT_EQ(RowText(b, 1), "ef..");
}

struct ScrollCase {
  const char* id;
  int rows, cols;
  const char* want[3];
};

TEST(CellBuffer, ScrollMovesInsideTheRectangleOnly) {
  // Positive counts move the text up or left, negative ones down or right, and two zeros blank the
  // rectangle instead of leaving it alone. INT32_MIN has no positive counterpart in an int, so
  // plain negation cannot give its distance.
  const ScrollCase cases[] = {
      {"up1", 1, 0, {"efgh", "ijkl", "    "}},
      {"down1", -1, 0, {"    ", "abcd", "efgh"}},
      {"left1", 0, 1, {"bcd ", "fgh ", "jkl "}},
      {"right2", 0, -2, {"  ab", "  ef", "  ij"}},
      {"both0 clears", 0, 0, {"    ", "    ", "    "}},
      {"beyond clears", 3, 0, {"    ", "    ", "    "}},
      {"far negative clears", 0, -9, {"    ", "    ", "    "}},
      {"the least int clears", INT32_MIN, 0, {"    ", "    ", "    "}},
  };
  for (const ScrollCase& c : cases) {
    CellBuffer b = Lettered(3, 4);
    b.Scroll(0, 0, 2, 3, c.rows, c.cols, Cell{});
    for (int r = 0; r < 3; ++r) EXPECT_EQ(RowText(b, r), c.want[r]) << c.id << " row " << r;
  }
  CellBuffer b = Lettered(3, 4);
  // Only f, g, j and k lie inside: j and k move up a row, and row 2 takes the fill between i and
  // l.
  b.Scroll(1, 1, 2, 2, 1, 0, Cell{'-', 0, 0});  // an inner rectangle
  EXPECT_EQ(RowText(b, 0), "abcd");
  EXPECT_EQ(RowText(b, 1), "ejkh");
  EXPECT_EQ(RowText(b, 2), "i--l");
}

TEST(CellBuffer, ResizeKeepsTheSharedCells) {
  CellBuffer b = Lettered(3, 4);
  b.Resize(2, 6, Cell{'.', 0x07, 0});
  EXPECT_EQ(RowText(b, 0), "abcd..");
  EXPECT_EQ(RowText(b, 1), "efgh..");
  b.Resize(4, 2, Cell{'+', 0x07, 0});
  EXPECT_EQ(RowText(b, 1), "ef");
  EXPECT_EQ(RowText(b, 3), "++");
  b.Resize(0, 0);
  EXPECT_EQ(b.Rows(), 0);
  b.Put(0, 0, Cell{});  // harmless on an empty buffer
}

}  // namespace
}  // namespace xrt::term
