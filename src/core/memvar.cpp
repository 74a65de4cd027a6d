// The memvar table and the undo stack of privates.
#include "core/memvar.h"

#include <cstring>
#include <unordered_map>

#include "core/call.h"
#include "core/memory.h"

namespace xrt {
namespace {

inline constexpr int32_t kTopIndex = kMemvarSlots - 1;

// Publics first, then the live privates from the top slot down (rule 5).
void MarkMemvarRoots() {
  for (uint32_t i = 0; i < memvars.publicCount; ++i) MarkItem(memvars.slots[i]);
  for (int32_t i = kTopIndex; i > memvars.privateTop; --i) MarkItem(memvars.slots[i]);
}

void EnsureTable() {
  if (memvars.slots) return;
  memvars.slots = static_cast<Item*>(MemAllocZero(kMemvarSlots * sizeof(Item)));
  memvars.undo = static_cast<PrivateUndoEntry*>(MemAlloc(kMemvarSlots * sizeof(PrivateUndoEntry)));
  memvars.undoCount = 0;
  memvars.publicCount = 0;
  memvars.privateTop = kTopIndex;
  collector.markExtraRoots = MarkMemvarRoots;
  callHooks.releasePrivates = ReleasePrivates;
}

uint16_t SlotNumber(int32_t index) { return static_cast<uint16_t>(index + 1); }

}  // namespace

Item* MemvarSlot(uint16_t slot) {
  if (slot && memvars.slots) return memvars.slots + (slot - 1);
  // No table (or slot 0): a scratch NIL, so a stale reference reads NIL and
  // a write through it lands nowhere.
  static Item nil;
  nil.type = TY_NIL;
  return &nil;
}

Item* MemvarOf(const DynSymbol* s) {
  return s->memvar && memvars.slots ? memvars.slots + (s->memvar - 1) : nullptr;
}

void DeclarePublic(DynSymbol* s) {
  if (s->memvar) return;
  EnsureTable();
  if (memvars.privateTop < memvars.publicCount) FatalError(669);
  Item& slot = memvars.slots[memvars.publicCount++];
  s->memvar = memvars.publicCount;
  slot = Item{};
  slot.type = TY_LOGICAL;
  slot.v.i = std::strcmp(s->Name(), "QUENTAR") == 0;
}

Item* CreatePrivate(DynSymbol* s) {
  EnsureTable();
  if (memvars.privateTop < memvars.publicCount || memvars.undoCount >= kMemvarSlots) FatalError(669);
  int32_t index = memvars.privateTop--;
  vm.flags |= VF_PRIVATES;
  PrivateUndoEntry& e = memvars.undo[memvars.undoCount++];
  e.previous = s->memvar;
  e.frame = Ref<Item>(vm.frame);
  e.symbol = Ref<DynSymbol>(s);
  s->memvar = SlotNumber(index);
  Item& slot = memvars.slots[index];
  slot = Item{};
  return &slot;
}

void ReleasePrivates(Item* frame) {
  // Entries of frames above the returning one are dead as well; taking them
  // too keeps a lost VmFlags bit from leaving privates behind.
  while (memvars.undoCount && memvars.undo[memvars.undoCount - 1].frame.get() >= frame) {
    const PrivateUndoEntry& e = memvars.undo[--memvars.undoCount];
    memvars.privateTop = kTopIndex - static_cast<int32_t>(memvars.undoCount);  // rule 2
    e.symbol->memvar = e.previous;
  }
  vm.flags &= ~VF_PRIVATES;
}

void ReleaseMemvars() {
  memvars.publicCount = 0;
  if (memvars.slots) {
    MemFree(memvars.undo);
    MemFree(memvars.slots);
  }
  memvars = MemvarTable{};
  if (collector.markExtraRoots == MarkMemvarRoots) collector.markExtraRoots = nullptr;
  if (callHooks.releasePrivates == ReleasePrivates) callHooks.releasePrivates = nullptr;
}

bool MemvarVerify() {
  const MemvarTable& t = memvars;
  if (!t.slots) return t.publicCount == 0 && t.undoCount == 0 && t.privateTop == kTopIndex;
  if (t.publicCount > t.privateTop + 1) return false;                                   // rule 1
  if (t.undoCount != static_cast<uint32_t>(kTopIndex - t.privateTop)) return false;    // rule 2
  // Rules 3 and 4, newest entry first: each entry's slot is what its symbol
  // names now or what the next newer private of that symbol hid.
  std::unordered_map<const DynSymbol*, uint16_t> expected;
  const Item* newerFrame = nullptr;
  for (uint32_t k = t.undoCount; k-- > 0;) {
    const PrivateUndoEntry& e = t.undo[k];
    const Item* frame = e.frame.get();
    if (newerFrame && frame > newerFrame) return false;
    newerFrame = frame;
    const DynSymbol* s = e.symbol.get();
    auto it = expected.find(s);
    uint16_t slot = it == expected.end() ? s->memvar : it->second;
    if (slot != SlotNumber(kTopIndex - static_cast<int32_t>(k))) return false;
    expected[s] = e.previous;
  }
  for (const auto& [s, previous] : expected)
    if (previous > t.publicCount) return false;  // hid nothing or a public
  return true;
}

}  // namespace xrt
