// The host's part of the screen: the screen settings, SET KEY's bindings
// and the start and end of the screen library.
#include <cstring>

#include "host/host.h"
#include "rtl/extend.h"
#include "rtl/library.h"
#include "rtl/settings.h"
#include "core/call.h"
#include "core/stack.h"
#include "screen/screen.h"

namespace xrt {
namespace {

// SET(15 [, colours]): the colour setting.
void ColourSet(uint8_t, const Item* value) {
  const std::string old = screen::ColourSetting();
  ReturnString(old.data(), static_cast<uint32_t>(old.size()));
  if (value && (value->type & TY_STRING)) screen::SetColourSetting(std::string_view(StringBytes(*value), value->StringLength()));
}

// SET(16 [, shape]): the cursor shape (SET CURSOR ON is 1, OFF 0).
void CursorSet(uint8_t, const Item* value) {
  ReturnInteger(screen::CursorShape());
  if (!value) return;
  if (value->type == TY_LOGICAL) screen::SetCursorShape(value->v.i ? 1 : 0);
  else if (IsNumberItem(value)) screen::SetCursorShape(static_cast<int>(NumberOf(value)));
}

// SET(14 [, keys]): the typeahead's size.
void TypeaheadSet(uint8_t, const Item* value) {
  ReturnInteger(screen::TypeaheadSize());
  if (value && IsNumberItem(value)) screen::SetTypeaheadSize(static_cast<int>(NumberOf(value)));
}

void IgnoreChange(uint8_t, bool) {}

Screen::Binding* FindBinding(int32_t key, bool orFree) {
  for (auto& b : keyBindings.bindings)
    if (b.key == key) return &b;
  if (orFree)
    for (auto& b : keyBindings.bindings)
      if (b.key == 0) return &b;
  return nullptr;
}

// Evaluates the block bound to `key` with the procedure name, line and
// variable; answers its status and leaves the result on the stack top.
uint16_t RunBinding(const Screen::Binding& b, const char* procName, int line, const char* varName) {
  PushSymbol(FindOrCreateSymbol("EVAL"));
  PushItem(*b.block);
  PushCString(procName);
  PushInteger(line);
  PushCString(varName);
  return CallProtocol(3, CallKind::EvalBlock);
}

bool HotKey(int key, const char* procName, int line, const char* varName) {
  Screen::Binding* b = FindBinding(key, false);
  if (!b || !b->block) return false;
  (void)RunBinding(*b, procName, line, varName);
  Pop();
  return true;
}

}  // namespace

void ScreenStart() {
  for (uint8_t n : {17, 28, 31, 32}) sets.logical[n] = true;
  for (uint8_t n : {19, 22, 24}) SetText(n, "", 0);
  SetText(20, "SCREEN", 6);
  sets.pair[0] = sets.pair[1] = ':';
  for (uint8_t n : {19, 20, 22, 24}) sets.notify[n] = IgnoreChange;
  sets.handler[15] = ColourSet;
  sets.handler[16] = CursorSet;
  sets.handler[14] = TypeaheadSet;
  cursor.row = cursor.col = 0;
  screen::Start(HotKey, Poll);
}

void ScreenEnd() {
  screen::End();
  for (auto& b : keyBindings.bindings) {
    if (b.block) ReleaseHeldItem(b.block);
    b = Screen::Binding{};
  }
  for (uint8_t n : {19, 20, 22, 24}) {
    SetText(n, "", 0);
    if (sets.notify[n]) sets.notify[n](n, false);
  }
}

// SETKEY(key [, block]): answers the block bound so far; a second argument
// replaces it (NIL or any other non-block removes it). The key alone only
// asks, as programs do before running a hot key.
uint16_t SETKEY() {
  int32_t key = ParamLong(1);
  if (key == 0) return 0;
  Screen::Binding* b = FindBinding(key, true);
  if (!b) return 0;
  if (b->block) ReturnSlot() = *b->block;
  if (vm.pcount >= 2) {
    if (b->block) ReleaseHeldItem(b->block);
    *b = Screen::Binding{};
    Item* arg = vm.pcount >= 2 ? Deref(vm.frame + 3) : nullptr;
    if (arg && arg->type == TY_BLOCK) *b = Screen::Binding{key, HoldItem(arg)};
  }
  return 0;
}

bool KeyCheck(int32_t key, bool run) {
  if (key == 0) return false;
  Screen::Binding* b = FindBinding(key, false);
  if (!b || !b->block) return false;
  if (!run) return true;
  char name[kFrameNameSize] = "";
  uint16_t line = 0;
  if (Item* f = FrameAt(0)) {
    FrameName(f, name, sizeof name);
    line = FrameLine(f);
  }
  const char* shown = std::strncmp(name, "(b)", 3) == 0 ? name + 3 : name;
  uint16_t status = RunBinding(*b, shown, line, "");
  Item result = *stack.top;
  Pop();
  return !(status == 0 && result.type == TY_LOGICAL && result.v.i);
}

}  // namespace xrt
