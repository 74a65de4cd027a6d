#pragma once
// The cell buffer: one cell per screen position, row by row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xrt::term {

inline constexpr uint8_t kBoxFlag = 0x01;  // 176-223 show as line and block glyphs

struct Cell {
  uint8_t ch = ' ';     // code-page byte
  uint8_t attr = 0x07;  // fg bits 0-3, bg bits 4-6, blink bit 7
  uint8_t flags = 0;    // kBoxFlag
  bool operator==(const Cell&) const = default;
};

// A rectangle of cells. Coordinates outside the buffer are ignored by every
// writer and read as the blank cell.
class CellBuffer {
 public:
  CellBuffer() = default;
  CellBuffer(int rows, int cols, Cell blank = {}) { Resize(rows, cols, blank); }

  // Changes the size; the cells both sizes share keep their contents, new
  // cells are `blank`.
  void Resize(int rows, int cols, Cell blank = {});
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  bool Contains(int row, int col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }

  Cell Get(int row, int col) const;
  void Put(int row, int col, Cell cell);
  // Writes bytes from (row, col) in `attr` with `flags`, clipped at the
  // right edge; answers the column after the last byte written.
  int Write(int row, int col, std::string_view bytes, uint8_t attr, uint8_t flags = 0);
  // Fills the rectangle, clamped to the buffer.
  void Fill(int top, int left, int bottom, int right, Cell cell);
  // Moves the rectangle's contents up by `rows` (down when negative) and
  // left by `cols` (right when negative); vacated cells get `blank`. A
  // shift at least the rectangle's size clears it.
  void Scroll(int top, int left, int bottom, int right, int rows, int cols, Cell blank);

  const Cell* Row(int row) const { return cells_.data() + static_cast<size_t>(row) * static_cast<size_t>(cols_); }
  Cell* Row(int row) { return cells_.data() + static_cast<size_t>(row) * static_cast<size_t>(cols_); }

 private:
  // Clamps a rectangle to the buffer; false when nothing is left.
  bool Clamp(int& top, int& left, int& bottom, int& right) const;
  int rows_ = 0, cols_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace xrt::term
