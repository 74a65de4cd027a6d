#pragma once
// The output driver: brings the terminal from what it shows to what was
// drawn, sending only the cells that changed, with the cursor moves and
// attribute changes merged.
#include <string>
#include <string_view>

#include "term/cells.h"
#include "term/terminfo.h"

namespace xrt::term {

// The UTF-8 text of each cell byte: `text` for ordinary cells (the code
// page, control bytes as their usual glyphs), `box` for box-flagged cells
// (176-223 as line and block glyphs, the rest as `text`).
struct Glyphs {
  std::string text[256];
  std::string box[256];
};
// Builds the table; `codePageToUtf8` converts one code-page byte (the one
// place the code page enters the output).
Glyphs MakeGlyphs(std::string (*codePageToUtf8)(char byte));

class OutputDriver {
 public:
  OutputDriver(Capabilities caps, const Glyphs* glyphs);

  // The terminal's size changed or its contents are unknown: the next
  // Render clears it and draws every cell that is not blank.
  void Invalidate(int rows, int cols);
  // Appends to `out` what brings the terminal to `drawn` with the cursor at
  // (row, col) in `shape` (0 hidden, 1-4 shown; 3 and 4 very visible).
  void Render(const CellBuffer& drawn, int row, int col, int shape, std::string& out);
  // What leaves the terminal as it was found: attributes off, the cursor
  // shown.
  std::string ResetText() const;
  // The bytes of an attribute change from the current one.
  const Capabilities& Caps() const { return caps_; }

 private:
  void MoveTo(int row, int col, const CellBuffer& drawn, std::string& out);
  void SetAttr(uint8_t attr, std::string& out);
  void SetShape(int shape, std::string& out);
  void Put(const Cell& cell, std::string& out);

  Capabilities caps_;
  const Glyphs* glyphs_;
  CellBuffer shown_;       // what the terminal shows
  bool valid_ = false;     // shown_ matches the terminal
  int termRow_ = -1, termCol_ = -1;  // the terminal's cursor; -1 unknown
  int termAttr_ = -1;      // the terminal's attribute; -1 unknown
  int termShape_ = -1;
};

}  // namespace xrt::term
