// The screen layer: its settings, the colour query and the key bindings.
#include <cstring>

#include "host/host.h"
#include "rtl/extend.h"
#include "rtl/settings.h"
#include "core/call.h"

namespace xrt {
namespace {

// Sets up the screen settings, answers the colour query with this fixed text and keeps the table
// of key bindings. SETKEY fills the table, KeyCheck looks a key up and evaluates its block, and
// ScreenEnd releases the blocks still held. A slot is free when its key is 0, which is why both
// entry points refuse key 0.
constexpr const char* kColours = "W/N,N/W,N/N,N/N,N/W";

void ColourQuery(uint8_t, const Item*) { SetReturnString(kColours); }
void IgnoreChange(uint8_t, bool) {}

// An existing binding is preferred to a free slot, so a key is not bound twice. The result is null
// when the table is full.
Screen::Binding* FindBinding(int32_t key, bool orFree) {
  for (auto& b : screen.bindings)
    if (b.key == key) return &b;
  if (orFree)
    for (auto& b : screen.bindings)
      if (b.key == 0) return &b;
  return nullptr;
}

}  // namespace

void ScreenStart() {
  for (uint8_t n : {17, 28, 31, 32}) sets.logical[n] = true;
  for (uint8_t n : {19, 22, 24}) SetText(n, "", 0);
  SetText(20, "SCREEN", 6);
  sets.pair[0] = sets.pair[1] = ':';
  for (uint8_t n : {19, 20, 22, 24}) sets.notify[n] = IgnoreChange;
  sets.handler[15] = ColourQuery;
  cursor.row = cursor.col = 0;
}

void ScreenEnd() {
  for (auto& b : screen.bindings) {
    if (b.block) ReleaseHeldItem(b.block);
    b = Screen::Binding{};
  }
  for (uint8_t n : {19, 20, 22, 24}) {
    SetText(n, "", 0);
    if (sets.notify[n]) sets.notify[n](n, false);
  }
}

// SETKEY(key [, block]): answers the block bound so far.
uint16_t SETKEY() {
  int32_t key = ParamLong(1);
  if (key == 0) return 0;
  Screen::Binding* b = FindBinding(key, true);
  if (!b) return 0;
  // The old block reaches the return slot before the table's hold on it is released below.
  if (b->block) ReturnSlot() = *b->block;
  if (vm.pcount >= 1) {
    if (b->block) ReleaseHeldItem(b->block);
    *b = Screen::Binding{};
    Item* arg = vm.pcount >= 2 ? Deref(vm.frame + 3) : nullptr;
    // Without a block as second argument the slot stays free, which unbinds the key.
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
  // "(b)MAIN" is passed to the block as "MAIN".
  const char* shown = std::strncmp(name, "(b)", 3) == 0 ? name + 3 : name;
  PushSymbol(FindOrCreateSymbol("EVAL"));
  PushItem(*b->block);
  PushCString(shown);
  PushInteger(line);
  PushStringCopy("", 0);
  uint16_t status = CallProtocol(3, CallKind::EvalBlock);
  Item result = *stack.top;
  Pop();
  // False only when the call ends with status 0 and the block answers a logical true.
  return !(status == 0 && result.type == TY_LOGICAL && result.v.i);
}

}  // namespace xrt
