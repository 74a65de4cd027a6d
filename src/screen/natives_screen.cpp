// The screen functions of the language: positions, colours, drawing,
// saving and restoring, batching.
#include <algorithm>
#include <string>

#include "core/stack.h"
#include "rtl/library.h"
#include "rtl/settings.h"
#include "screen/console.h"
#include "screen/natives.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {
namespace {

std::string_view StringParam(int n) {
  const Item* it = ParamValue(n);
  if (!IsTextItem(it)) return {};
  return {StringBytes(*it), it->StringLength()};
}

bool IsNumberParam(int n) { return IsNumberItem(ParamValue(n)); }

// A colour argument: its first pair; the selected pair when absent or bad.
uint8_t ColourParam(int n) {
  std::string_view s = StringParam(n);
  uint8_t attr = CurrentColour();
  if (s.empty()) return attr;
  if (!ParseColourSpec(s.substr(0, s.find(',')), attr)) attr = CurrentColour();
  return attr;
}

uint16_t DISPOUT() {
  const Item* it = ParamValue(1);
  std::string text;
  if (IsTextItem(it)) {
    text.assign(StringBytes(*it), it->StringLength());
  } else {
    Text t = ItemToText(*it, false);
    text.assign(t.text, t.length);
  }
  WriteAtCursor(text, ColourParam(2));
  return 0;
}

uint16_t MAXROW() {
  ReturnInteger(MaxRow());
  return 0;
}

uint16_t MAXCOL() {
  ReturnInteger(MaxCol());
  return 0;
}

uint16_t SETCOLOR() {
  const std::string old = ColourSetting();
  ReturnString(old.data(), static_cast<uint32_t>(old.size()));
  if (IsTextItem(ParamValue(1))) {
    SetColourSetting(StringParam(1));
    State().selected = 0;
  }
  return 0;
}

// COLORSELECT(n): plain drawing uses pair n until the next one or SETCOLOR.
uint16_t COLORSELECT() {
  const int n = IntParam(1, 0);
  if (n >= 0 && n < 5) State().selected = n;
  return 0;
}

// ISCOLOR(): whether the screen shows colours (not in a stream, not on a
// monochrome terminal).
uint16_t ISCOLOR() {
  EnsureStarted();
  ReturnLogical(State().colour);
  return 0;
}

uint16_t NOSNOW() { return 0; }

uint16_t SETBLINK() {
  ReturnLogical(State().blink);
  if (ParamValue(1)->type == TY_LOGICAL) State().blink = ParamValue(1)->v.i != 0;
  return 0;
}

// The rectangle of arguments first..first+3: absent parts are the screen's
// edges.
void RectParams(int first, int& top, int& left, int& bottom, int& right) {
  top = IntParam(first, 0);
  left = IntParam(first + 1, 0);
  bottom = IntParam(first + 2, MaxRow());
  right = IntParam(first + 3, MaxCol());
}

uint16_t DISPBOX() {
  int top, left, bottom, right;
  RectParams(1, top, left, bottom, right);
  const uint8_t attr = ColourParam(6);
  const Item* frame = ParamValue(5);
  if (IsNumberItem(frame)) {
    Frame(top, left, bottom, right, IntParam(5, 1) == 2, attr);
  } else if (IsTextItem(frame) && frame->StringLength() > 0) {
    Box(top, left, bottom, right, StringParam(5), attr);
  } else {
    Frame(top, left, bottom, right, false, attr);
  }
  return 0;
}

uint16_t SCROLL() {
  int top, left, bottom, right;
  RectParams(1, top, left, bottom, right);
  Scroll(top, left, bottom, right, IntParam(5, 0), IntParam(6, 0), CurrentColour());
  return 0;
}

uint16_t SAVESCREEN() {
  int top, left, bottom, right;
  RectParams(1, top, left, bottom, right);
  const std::string s = SaveRegion(top, left, bottom, right);
  ReturnString(s.data(), static_cast<uint32_t>(s.size()));
  return 0;
}

uint16_t RESTSCREEN() {
  int top, left, bottom, right;
  RectParams(1, top, left, bottom, right);
  if (!IsTextItem(ParamValue(5))) return 0;
  RestoreRegion(top, left, bottom, right, StringParam(5));
  return 0;
}

uint16_t DISPBEGIN() {
  DispBegin();
  return 0;
}

uint16_t DISPEND() {
  DispEnd();
  return 0;
}

uint16_t DISPCOUNT() {
  ReturnInteger(DispCount());
  return 0;
}

uint16_t SETCURSOR() {
  ReturnInteger(CursorShape());
  if (IsNumberParam(1)) SetCursorShape(std::clamp(IntParam(1, 1), 0, 4));
  return 0;
}

// SETMODE(rows, cols): a terminal's size is the user's; answers whether
// the screen already has that size.
uint16_t SETMODE() {
  const int rows = IntParam(1, MaxRow() + 1), cols = IntParam(2, MaxCol() + 1);
  ReturnLogical(rows == MaxRow() + 1 && cols == MaxCol() + 1);
  return 0;
}

uint16_t TONE() {
  Bell(true);
  return 0;
}

uint16_t CLS() {
  // CLEAR SCREEN: blanks in the standard colour, the cursor home.
  Clear(0, 0, MaxRow(), MaxCol(), CurrentColour());
  SetCursorPos(0, 0);
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"DISPOUT", DISPOUT},       {"MAXROW", MAXROW},         {"MAXCOL", MAXCOL},       {"SETCOLOR", SETCOLOR},
    {"COLORSELECT", COLORSELECT}, {"ISCOLOR", ISCOLOR},     {"NOSNOW", NOSNOW},       {"SETBLINK", SETBLINK},
    {"DISPBOX", DISPBOX},       {"SCROLL", SCROLL},         {"SAVESCREEN", SAVESCREEN}, {"RESTSCREEN", RESTSCREEN},
    {"DISPBEGIN", DISPBEGIN},   {"DISPEND", DISPEND},       {"DISPCOUNT", DISPCOUNT}, {"SETCURSOR", SETCURSOR},
    {"SETMODE", SETMODE},       {"TONE", TONE},             {"__CLS", CLS},
};

}  // namespace

std::span<const NativeDef> DrawingNatives() { return kNatives; }

}  // namespace xrt::screen
