// The cell buffer.
#include "term/cells.h"

#include <algorithm>

namespace xrt::term {

// Stores the cells in one vector, row after row, so a cell's place depends on the column count and
// Resize has to copy the shared part into a new vector. Get, Put and Write check each position,
// while Fill and Scroll clamp the rectangle once and then use Row, which checks nothing itself.
void CellBuffer::Resize(int rows, int cols, Cell blank) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  std::vector<Cell> next(static_cast<size_t>(rows) * static_cast<size_t>(cols), blank);
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(cols, cols_); ++c)
      next[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = Get(r, c);
  cells_.swap(next);
  rows_ = rows;
  cols_ = cols;
}

Cell CellBuffer::Get(int row, int col) const {
  if (!Contains(row, col)) return Cell{};
  return Row(row)[col];
}

void CellBuffer::Put(int row, int col, Cell cell) {
  if (Contains(row, col)) Row(row)[col] = cell;
}

int CellBuffer::Write(int row, int col, std::string_view bytes, uint8_t attr, uint8_t flags) {
  int c = col;
  for (char b : bytes) {
    // Columns left of 0 are counted but not stored: "ABC" at column -1 stores B and C and answers
    // 2.
    if (c >= cols_) break;
    if (row >= 0 && row < rows_ && c >= 0) Row(row)[c] = Cell{static_cast<uint8_t>(b), attr, flags};
    ++c;
  }
  return c;
}

bool CellBuffer::Clamp(int& top, int& left, int& bottom, int& right) const {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, cols_ - 1);
  return top <= bottom && left <= right;
}

void CellBuffer::Fill(int top, int left, int bottom, int right, Cell cell) {
  // Needed before Row, whose pointers are valid only for rows in the buffer.
  if (!Clamp(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r) std::fill(Row(r) + left, Row(r) + right + 1, cell);
}

void CellBuffer::Scroll(int top, int left, int bottom, int right, int rows, int cols, Cell blank) {
  if (!Clamp(top, left, bottom, right)) return;
  const int height = bottom - top + 1, width = right - left + 1;
  if ((rows == 0 && cols == 0) || rows >= height || rows <= -height || cols >= width || cols <= -width) {
    Fill(top, left, bottom, right, blank);
    return;
  }
  std::vector<Cell> copy;
  copy.reserve(static_cast<size_t>(height) * static_cast<size_t>(width));
  // The copy keeps the old cells readable, whichever way the contents move, while the loop
  // overwrites them.
  for (int r = top; r <= bottom; ++r) copy.insert(copy.end(), Row(r) + left, Row(r) + right + 1);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      // With rows = 1, row 0 takes old row 1, and the last row finds no source and goes blank.
      const int fromRow = r + rows, fromCol = c + cols;
      const bool inside = fromRow >= 0 && fromRow < height && fromCol >= 0 && fromCol < width;
      Row(top + r)[left + c] =
          inside ? copy[static_cast<size_t>(fromRow) * static_cast<size_t>(width) + static_cast<size_t>(fromCol)] : blank;
    }
  }
}

}  // namespace xrt::term
