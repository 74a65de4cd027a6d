// The keyboard functions: INKEY, LASTKEY, NEXTKEY, KEYBOARD and the hot keys.
#include <cstring>

#include "core/call.h"
#include "core/sets.h"
#include "rtl/library.h"
#include "screen/natives.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {
namespace {

// INKEY([seconds]): no argument does not wait, 0 waits for ever.
uint16_t INKEY() {
  const Item* it = ParamValue(1);
  double seconds = -1;
  if (IsNumberItem(it)) {
    seconds = NumberOf(it);
    if (seconds < 0) seconds = -1;
  }
  ReturnInteger(ReadKey(seconds, false));
  return 0;
}

uint16_t LASTKEY() {
  ReturnInteger(LastKey());
  return 0;
}

uint16_t NEXTKEY() {
  ReturnInteger(NextKey());
  return 0;
}

uint16_t SETLASTKEY() {
  ReturnInteger(LastKey());
  if (IsNumberItem(ParamValue(1))) SetLastKey(IntParam(1, 0));
  return 0;
}

// __KEYBOARD([text | key]): the typeahead is emptied, then the text's
// bytes (or the key code) are put in it.
uint16_t KEYBOARD() {
  ClearTypeahead();
  const Item* it = ParamValue(1);
  if (IsTextItem(it)) PushKeys(std::string_view(StringBytes(*it), it->StringLength()));
  else if (IsNumberItem(it) && IntParam(1, 0) != 0) PushKey(IntParam(1, 0));
  return 0;
}

// SETCANCEL([lOn]): whether Ctrl-C ends the program.
uint16_t SETCANCEL() {
  ReturnLogical(sets.logical[SET_CANCEL]);
  if (ParamValue(1)->type == TY_LOGICAL) sets.logical[SET_CANCEL] = ParamValue(1)->v.i != 0;
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"SETCANCEL", SETCANCEL},
    {"INKEY", INKEY},         {"LASTKEY", LASTKEY}, {"NEXTKEY", NEXTKEY},
    {"SETLASTKEY", SETLASTKEY}, {"__KEYBOARD", KEYBOARD},
};

}  // namespace

bool RunHotKey(int key, const char* procName, int line, const char* varName) {
  ScreenState& s = State();
  if (!s.hotKey || key == 0) return false;
  char name[kFrameNameSize] = "";
  if (procName == nullptr) {
    if (Item* f = FrameAt(1)) {  // the caller of the native
      FrameName(f, name, sizeof name);
      line = FrameLine(f);
    }
    procName = std::strncmp(name, "(b)", 3) == 0 ? name + 3 : name;
  }
  return s.hotKey(key, procName, line, varName ? varName : "");
}

std::span<const NativeDef> KeyNatives() { return kNatives; }

}  // namespace xrt::screen
