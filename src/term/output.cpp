// The output driver.
//
// Rules the renderer keeps:
//  1. shown_ is what the terminal shows; a cell is sent only when drawn and
//     shown differ, and shown_ takes its value as it is sent.
//  2. termRow_/termCol_ is where the terminal's cursor is, or -1 when that
//     is not known (after the last column, where terminals differ).
//  3. Attribute 0x07 (W/N) is the terminal's default colours: foreground 7
//     and background 0 are sent as "default", so a blank screen is what a
//     clear leaves.
#include "term/output.h"

#include "term/colour.h"

#include <algorithm>

// GCC 12 warns of overlapping copies inside std::string's assignment when
// these small functions are inlined at -O3: a known false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace xrt::term {
namespace {

// Colour numbers are B=1 G=2 R=4; the terminal's are R=1 G=2 B=4.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The usual glyphs of the control bytes 1-31 and 127, and of the line and
// block bytes 176-223 in box cells.
constexpr const char* kControlGlyphs[32] = {
    " ",  "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022", "\u25D8", "\u25CB", "\u25D9",
    "\u2642", "\u2640", "\u266A", "\u266B", "\u263C", "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7",
    "\u25AC", "\u21A8", "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr const char* kBoxGlyphs[48] = {
    "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561", "\u2562", "\u2556", "\u2555", "\u2563", "\u2551", "\u2557",
    "\u255D", "\u255C", "\u255B", "\u2510", "\u2514", "\u2534", "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F",
    "\u255A", "\u2554", "\u2569", "\u2566", "\u2560", "\u2550", "\u256C", "\u2567", "\u2568", "\u2564", "\u2565", "\u2559",
    "\u2558", "\u2552", "\u2553", "\u256B", "\u256A", "\u2518", "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580"};

void Number(std::string& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out += digits[--k];
}

}  // namespace

Glyphs MakeGlyphs(std::string (*codePageToUtf8)(char byte)) {
  Glyphs g;
  for (int b = 0; b < 256; ++b) {
    if (b < 32) g.text[b] = kControlGlyphs[b];
    else if (b == 127) g.text[b] = "\u2302";
    else if (b < 128) g.text[b] = std::string(1, static_cast<char>(b));
    else g.text[b] = codePageToUtf8(static_cast<char>(b));
    if (g.text[b].empty()) g.text[b] = "?";
    g.box[b] = b >= 176 && b <= 223 ? kBoxGlyphs[b - 176] : g.text[b];
  }
  return g;
}

OutputDriver::OutputDriver(Capabilities caps, const Glyphs* glyphs) : caps_(std::move(caps)), glyphs_(glyphs) {}

void OutputDriver::Invalidate(int rows, int cols) {
  shown_ = CellBuffer(rows, cols);
  valid_ = false;
}

void OutputDriver::SetAttr(uint8_t attr, std::string& out) {
  if (termAttr_ == attr) return;
  const int fg = attr & 7, bg = (attr >> 4) & 7;
  const bool bright = attr & kAttrBright, blink = attr & kAttrBlink;
  if (caps_.colours == 0) {
    // Monochrome: a light background is reverse, bright is bold.
    const bool reverse = bg != 0 && (bg == 7 || fg == 0 || bg > fg);
    const bool underline = fg == 1 && bg == 0;
    if (caps_.ansi) {
      out += "\x1b[0";
      if (bright) out += ";1";
      if (underline) out += ";4";
      if (blink) out += ";5";
      if (reverse) out += ";7";
      out += 'm';
    } else {
      out += caps_.sgr0;
      if (bright) out += caps_.bold;
      if (underline) out += caps_.underline;
      if (blink) out += caps_.blink;
      if (reverse) out += caps_.reverse;
    }
    termAttr_ = attr;
    return;
  }
  const bool sixteen = caps_.colours >= 16;
  if (caps_.ansi) {
    // Only the parts that differ from the terminal's attribute are sent,
    // except where bold or blink must be switched off (a reset first).
    const int old = termAttr_;
    bool reset = old < 0;
    if (!sixteen && old >= 0 && (((old & kAttrBright) && !bright) || ((old & kAttrBlink) && !blink))) reset = true;
    out += "\x1b[";
    bool first = true;
    auto part = [&](int n) {
      if (!first) out += ';';
      Number(out, n);
      first = false;
    };
    if (reset) part(0);
    const int oldFg = reset ? -1 : (old & 7) | (sixteen ? (old & kAttrBright) : 0);
    const int oldBg = reset ? -1 : ((old >> 4) & 7) | (sixteen ? (old & kAttrBlink) : 0);
    const int newFg = fg | (sixteen ? (attr & kAttrBright) : 0);
    const int newBg = bg | (sixteen ? (attr & kAttrBlink) : 0);
    if (!sixteen) {
      if (bright && (reset || !(old & kAttrBright))) part(1);
      if (blink && (reset || !(old & kAttrBlink))) part(5);
    }
    if (newFg != oldFg && !(reset && newFg == 7)) {
      if (newFg == 7) part(39);
      else part(((newFg & kAttrBright) ? 90 : 30) + kAnsi[fg]);
    }
    if (newBg != oldBg && !(reset && newBg == 0)) {
      if (newBg == 0) part(49);
      else part(((newBg & kAttrBlink) ? 100 : 40) + kAnsi[bg]);
    }
    if (first) {
      out.pop_back();
      out.pop_back();
    } else {
      out += 'm';
    }
    termAttr_ = attr;
    return;
  }
  out += caps_.sgr0;
  if (bright && !sixteen) out += caps_.bold;
  if (blink && !sixteen) out += caps_.blink;
  if (caps_.expand) {
    if (fg != 7 || bright) out += caps_.expand(caps_.setaf, kAnsi[fg] + (bright && sixteen ? 8 : 0), 0);
    if (bg != 0 || (blink && sixteen)) out += caps_.expand(caps_.setab, kAnsi[bg] + (blink && sixteen ? 8 : 0), 0);
  }
  termAttr_ = attr;
}

void OutputDriver::MoveTo(int row, int col, const CellBuffer& drawn, std::string& out) {
  if (termRow_ == row && termCol_ == col) return;
  if (termRow_ == row && termCol_ >= 0 && col > termCol_ && col - termCol_ <= 4) {
    // Re-send the few cells in between when they share the attribute.
    bool same = true;
    for (int c = termCol_; c < col; ++c)
      if (drawn.Row(row)[c].attr != termAttr_) same = false;
    if (same) {
      for (int c = termCol_; c < col; ++c) Put(drawn.Row(row)[c], out);
      return;
    }
  }
  if (caps_.ansi) {
    out += "\x1b[";
    if (termRow_ == row && termCol_ >= 0 && col > termCol_) {
      Number(out, col - termCol_);
      out += 'C';
    } else if (row != 0 || col != 0) {
      Number(out, row + 1);
      if (col != 0) {
        out += ';';
        Number(out, col + 1);
      }
      out += 'H';
    } else {
      out += 'H';
    }
  } else if (caps_.expand) {
    out += caps_.expand(caps_.cup, row, col);
  }
  termRow_ = row;
  termCol_ = col;
}

void OutputDriver::Put(const Cell& cell, std::string& out) {
  out += (cell.flags & kBoxFlag) ? glyphs_->box[cell.ch] : glyphs_->text[cell.ch];
  shown_.Put(termRow_, termCol_, cell);
  if (++termCol_ >= shown_.Cols()) termRow_ = termCol_ = -1;
}

void OutputDriver::SetShape(int shape, std::string& out) {
  const int kind = shape <= 0 ? 0 : (shape == 3 || shape == 4) ? 2 : 1;
  if (kind == termShape_) return;
  out += kind == 0 ? caps_.civis : (kind == 2 && !caps_.cvvis.empty()) ? caps_.cvvis : caps_.cnorm;
  termShape_ = kind;
}

void OutputDriver::Render(const CellBuffer& drawn, int row, int col, int shape, std::string& out) {
  if (!valid_ || shown_.Rows() != drawn.Rows() || shown_.Cols() != drawn.Cols()) {
    shown_ = CellBuffer(drawn.Rows(), drawn.Cols());
    termAttr_ = -1;
    SetAttr(0x07, out);
    out += caps_.clear;
    termRow_ = termCol_ = 0;
    valid_ = true;
  }
  for (int r = 0; r < drawn.Rows(); ++r) {
    const Cell* want = drawn.Row(r);
    const Cell* have = shown_.Row(r);
    for (int c = 0; c < drawn.Cols(); ++c) {
      if (want[c] == have[c]) continue;
      MoveTo(r, c, drawn, out);
      SetAttr(want[c].attr, out);
      Put(want[c], out);
    }
  }
  if (shape > 0) {
    MoveTo(std::clamp(row, 0, std::max(drawn.Rows() - 1, 0)), std::clamp(col, 0, std::max(drawn.Cols() - 1, 0)), drawn, out);
    SetShape(shape, out);
  }
}

std::string OutputDriver::ResetText() const {
  std::string s = caps_.ansi ? std::string("\x1b[m") : caps_.sgr0;
  s += caps_.cnorm;
  return s;
}

}  // namespace xrt::term
