/*
 * Keeps a stack of recover points and tells hooks when one begins, ends or catches an unwinding.
 * sequences.active is both the depth and the index of the innermost record, so a push fills active
 * + 1 while ending and recovering work on the top. What a hook stores in the state word at the
 * beginning comes back to it with the later event.
 */
#include "vm/sequence.h"

#include <cstring>

#include "core/fatal.h"
#include "core/memory.h"
#include "vm/vm.h"

namespace xrt {
namespace {

void Tell(RecoverPoint& r, int event) {
  for (uint16_t i = 0; i < r.hookCount; ++i) r.hooks[i](event, &r.state);
}

// r must be the innermost record, because the count drops by one whichever record is cleared.
void Remove(RecoverPoint& r) {
  MemFree(r.hooks);
  r = RecoverPoint{};
  --sequences.active;
}

}  // namespace

int RegisterSequenceHook(SequenceHook hook) {
  if (sequences.hookCount == kMaxSequenceHooks) return 1;
  sequences.hooks[sequences.hookCount++] = hook;
  return 0;
}

void BeginSequence(const uint8_t* recoverAt) {
  if (sequences.active == kMaxRecoverPoints) FatalError(10);
  RecoverPoint& r = sequences.points[++sequences.active];
  r.level = vm.nestingLevel;
  r.recoverAt = recoverAt;
  r.hookCount = static_cast<uint16_t>(sequences.hookCount);
  r.hooks = nullptr;
  // The record keeps its own copy, so a hook registered later gets no end or recover event for a
  // sequence whose beginning it missed.
  if (r.hookCount) {
    r.hooks = static_cast<SequenceHook*>(MemAlloc(r.hookCount * sizeof(SequenceHook)));
    std::memcpy(r.hooks, sequences.hooks, r.hookCount * sizeof(SequenceHook));
  }
  r.state = 0;
  Tell(r, SEQ_BEGIN);
}

void EndSequence() {
  if (sequences.active == 0) FatalError(11);
  RecoverPoint& r = sequences.points[sequences.active];
  Tell(r, SEQ_END);
  Remove(r);
}

const uint8_t* RecoverPointFor(uint16_t level) {
  if (sequences.active == 0) return nullptr;
  RecoverPoint& r = sequences.points[sequences.active];
  if (r.level == level) {
    Tell(r, SEQ_RECOVER);
    // Read before Remove, which resets the record.
    const uint8_t* at = r.recoverAt;
    Remove(r);
    return at;
  }
  if (level < r.level) Terminate(0);
  return nullptr;
}

void StackTopHook(int event, uintptr_t* state) {
  if (event == SEQ_BEGIN) {
    *state = reinterpret_cast<uintptr_t>(stack.top);
  } else if (event == SEQ_RECOVER) {
    auto* saved = reinterpret_cast<Item*>(*state);
    if (stack.top < saved) FatalError(12);
    stack.top = saved;
  }
}

// Frees the hook copies without telling the hooks, then drops the registrations too, so hooks must
// be registered again afterwards.
void ResetSequences() {
  while (sequences.active) Remove(sequences.points[sequences.active]);
  sequences = Sequences{};
}

}  // namespace xrt
