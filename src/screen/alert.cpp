// ALERT(cMessage, [aOptions], [cColour]): a framed box in the middle of the
// screen with the message (";" starts a new line) and a row of options;
// answers the chosen option's number, 0 for Esc. Left/Right (Up/Down,
// Tab) move between options, Enter chooses, an option's first letter
// chooses it. The screen under the box comes back afterwards.
#include <algorithm>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/charcase.h"
#include "core/stack.h"
#include "rtl/extend.h"
#include "screen/getsys.h"
#include "screen/screen.h"

namespace xrt {
namespace {

constexpr const char* kBoxColour = "W+/R";
constexpr const char* kChoiceColour = "W+/B";

// Splits at each ";" and keeps empty parts, so "a;;b" gives three lines and an empty message gives
// one empty line. The width must be at least 1, or the inner loop would never shorten the line. At
// width 10, a part of 25 characters becomes lines of 10, 10 and 5.
std::vector<std::string> Lines(const std::string& message, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t semi = message.find(';', start);
    std::string line = message.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    // A line wider than the screen allows is broken at the width.
    while (line.size() > width) {
      lines.push_back(line.substr(0, width));
      line.erase(0, width);
    }
    lines.push_back(line);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return lines;
}

// Both defaults are set first, so a half of the spec that is absent or does not parse keeps its
// default. "W/N" changes only the box, "W/N,N/W" the box and the chosen option.
void Colours(const std::string& spec, uint8_t& box, uint8_t& choice) {
  (void)screen::ParseColourSpec(kBoxColour, box);
  (void)screen::ParseColourSpec(kChoiceColour, choice);
  if (spec.empty()) return;
  size_t comma = spec.find(',');
  uint8_t attr;
  if (screen::ParseColourSpec(spec.substr(0, comma), attr)) box = attr;
  if (comma != std::string::npos && screen::ParseColourSpec(spec.substr(comma + 1), attr)) choice = attr;
}

// The corners are inclusive and lie on the frame. Each optionCol entry is the column of the blank
// written before that option's text.
struct Layout {
  int top, left, bottom, right;
  int optionRow;
  std::vector<int> optionCol;
};

// Centres the box. With MaxRow 24, MaxCol 79, one line of 11 characters and the options "Yes" and
// "No", the option row needs 7 + 6 = 13 columns, so inner is 15. The box then spans rows 10 to 14
// and columns 31 to 47, with the options on row 13 at columns 34 and 41.
Layout Place(const std::vector<std::string>& lines, const std::vector<std::string>& options) {
  size_t widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, l.size());
  size_t row = 0;
  for (const std::string& o : options) row += o.size() + 4;  // " o " and a blank either side
  int inner = static_cast<int>(std::max(widest, row)) + 2;
  inner = std::min(inner, screen::MaxCol() - 1);
  // The four extra rows are the two frame rows, an empty row under the message and the option row.
  int height = static_cast<int>(lines.size()) + 4;
  Layout at;
  at.top = std::max(0, (screen::MaxRow() + 1 - height) / 2);
  at.left = std::max(0, (screen::MaxCol() + 1 - inner - 2) / 2);
  at.bottom = std::min(screen::MaxRow(), at.top + height - 1);
  at.right = std::min(screen::MaxCol(), at.left + inner + 1);
  at.optionRow = at.bottom - 1;
  int col = at.left + 1 + std::max(0, (inner - static_cast<int>(row)) / 2) + 1;
  for (const std::string& o : options) {
    at.optionCol.push_back(col);
    col += static_cast<int>(o.size()) + 4;
  }
  return at;
}

// cur must be a valid index into options, because it also selects where the cursor goes. In a
// stream the layout is ignored and the options appear as "[Yes] [No]" with no choice marked.
void Draw(const Layout& at, const std::vector<std::string>& lines, const std::vector<std::string>& options, int cur,
          uint8_t box, uint8_t choice) {
  screen::DispBegin();
  if (screen::IsStream()) {
    for (const std::string& l : lines) screen::Write(screen::CursorRow() + 1, 0, l, box);
    std::string row;
    for (size_t i = 0; i < options.size(); ++i) {
      if (i) row += ' ';
      row += '[';
      row += options[i];
      row += ']';
    }
    screen::Write(screen::CursorRow() + 1, 0, row, box);
    screen::DispEnd();
    return;
  }
  screen::Clear(at.top, at.left, at.bottom, at.right, box);
  screen::Frame(at.top, at.left, at.bottom, at.right, false, box);
  int width = at.right - at.left - 1;
  // Lines that would reach the option row are left out, so the options stay readable when the
  // message is taller than the screen.
  for (size_t i = 0; i < lines.size() && at.top + 1 + static_cast<int>(i) < at.optionRow; ++i) {
    int col = at.left + 1 + std::max(0, (width - static_cast<int>(lines[i].size())) / 2);
    screen::Write(at.top + 1 + static_cast<int>(i), col, lines[i], box);
  }
  for (size_t i = 0; i < options.size(); ++i) {
    std::string shown(1, ' ');
    shown += options[i];
    shown += ' ';
    screen::Write(at.optionRow, at.optionCol[i], shown, static_cast<int>(i) == cur ? choice : box);
  }
  // The added 1 skips the leading blank and puts the cursor on the option's own text.
  screen::SetCursorPos(at.optionRow, at.optionCol[static_cast<size_t>(cur)] + 1);
  screen::DispEnd();
}

// Leading blanks are skipped. An empty or blank option gives 0, which no typed character matches.
uint8_t FirstLetter(const std::string& s) {
  for (char c : s)
    if (c != ' ') return UpperChar(static_cast<uint8_t>(c));
  return 0;
}

// Without a text message the result is NIL and nothing is drawn. Otherwise it prepares the layout,
// saves what the box will cover, and loops over Draw and ReadKey until chosen is no longer
// negative.
uint16_t ALERT() {
  if (ParamCount() < 1 || !ParamValue(1)->IsString()) {
    ReturnNil();
    return 0;
  }
  std::string message(StringBytes(*ParamValue(1)), ParamValue(1)->StringLength());
  std::vector<std::string> options;
  if (ParamCount() >= 2 && ParamValue(2)->type == TY_ARRAY) {
    const Item& list = *ParamValue(2);
    for (uint32_t i = 1; i <= ArrayLength(list); ++i) {
      const Item* o = ArrayAt(list, i);
      // Elements that are not text are skipped and not counted, so in {"A", 5, "B"} choosing "B"
      // answers 2.
      if (o->IsString()) options.emplace_back(StringBytes(*o), o->StringLength());
    }
  }
  // At least one option must exist: the key handling divides by n and Draw reads the entry at cur.
  if (options.empty()) options.emplace_back("Ok");
  std::string colour;
  if (ParamCount() >= 3 && ParamValue(3)->IsString())
    colour.assign(StringBytes(*ParamValue(3)), ParamValue(3)->StringLength());
  uint8_t box, choice;
  Colours(colour, box, choice);

  // On an 80-column screen this breaks lines at 76, which with the two columns Place adds exactly
  // fills the 78 inside the frame.
  std::vector<std::string> lines = Lines(message, static_cast<size_t>(std::max(1, screen::MaxCol() - 3)));
  Layout at = Place(lines, options);
  // The region and the cursor must be saved before the first Draw overwrites them.
  std::string saved = screen::SaveRegion(at.top, at.left, at.bottom, at.right);
  int savedRow = screen::CursorRow(), savedCol = screen::CursorCol(), savedShape = screen::CursorShape();
  int n = static_cast<int>(options.size()), cur = 0, chosen = -1;
  bool drawn = false;
  while (chosen < 0) {
    // A stream shows the box's text once; a screen redraws the choice.
    if (!drawn || !screen::IsStream()) Draw(at, lines, options, cur, box, choice);
    drawn = true;
    int key = screen::ReadKey(0, false);
    switch (key) {
      case KEY_LEFT:
      case KEY_UP:
      // Adding n before the remainder keeps the index from going negative: with three options, 0
      // moves to 2.
      case KEY_SH_TAB: cur = (cur + n - 1) % n; break;
      case KEY_RIGHT:
      case KEY_DOWN:
      case KEY_TAB: cur = (cur + 1) % n; break;
      case KEY_ENTER: chosen = cur + 1; break;
      case KEY_ESC: chosen = 0; break;
      default:
        // The range check comes before the cast to one byte, which would turn larger key codes
        // into unrelated letters.
        if (key >= 32 && key <= 255) {
          uint8_t letter = UpperChar(static_cast<uint8_t>(key));
          for (int i = 0; i < n; ++i)
            if (FirstLetter(options[static_cast<size_t>(i)]) == letter) {
              // The first option with the letter wins, and it is chosen at once without Enter.
              chosen = i + 1;
              break;
            }
        }
        break;
    }
    // A key of 0 ends the dialog with the same answer as Esc.
    if (key == 0) chosen = 0;
  }
  // A stream has no box to take away. On a screen the region comes back first, then the cursor's
  // position and shape.
  if (!screen::IsStream()) screen::RestoreRegion(at.top, at.left, at.bottom, at.right, saved);
  screen::SetCursorPos(savedRow, savedCol);
  screen::SetCursorShape(savedShape);
  ReturnLong(chosen);
  return 0;
}

constexpr NativeDef kAlertNatives[] = {
    {"ALERT", ALERT},
};

}  // namespace

std::span<const NativeDef> AlertNatives() { return kAlertNatives; }

}  // namespace xrt
