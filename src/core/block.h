#pragma once
// Codeblocks: making them, evaluating them, and the locals of their home
// frame once that frame has returned (the detached locals).
//
// Rules:
//  1. A block's home is the callee slot of the frame that made it (for a
//     block made inside a block evaluation, the home of that evaluation).
//     While the home frame runs, outer locals are its Items home + 1 + k.
//  2. A frame that made a block using its locals has a DetachedLocals
//     array (one element per local, parameters first) in its callee slot,
//     which is then TY_ARRAY; blocks keep the same array in their locals
//     Item. At the frame's return its locals are copied into the array and
//     the array is marked closed.
//  3. A block whose locals array is closed no longer uses its home: its
//     evaluations reach outer local k as element k of the array, which the
//     evaluation frame's callee slot names while the block runs.
#include <cstdint>

#include "core/gc.h"
#include "core/registers.h"
#include "core/stack.h"
#include "core/symbols.h"

namespace xrt {

// The block evaluation now running: its frame, and the home frame's callee
// slot while the home is alive (null once the block uses its detached
// locals). Saved and restored by every evaluation.
struct BlockRegisters {
  Item* frame = nullptr;
  Item* home = nullptr;
};
inline BlockRegisters blockRegs;

inline BlockRecord* BlockOf(const Item& block) {
  const auto* r = static_cast<const GcRecord*>(platform::CageAt(block.v.ref));
  return static_cast<BlockRecord*>(platform::CageAt(r->data));
}

// The callee slot whose locals the running code reaches as outer locals:
// the home of the running block evaluation, or the running frame itself
// outside one. Null inside an evaluation that uses detached locals.
inline Item* HomeFrame() { return vm.frame == blockRegs.frame ? blockRegs.home : vm.frame; }

// Makes a block over n bytes of pcode in the running frame; the block is
// left in the return slot. Code compiled at run time gets its own copy.
void MakeBlock(const uint8_t* pcode, uint16_t n);
// Gives the block its home frame's DetachedLocals, creating the array
// when the home has none yet.
void DetachLocals(Item& block);
// The routine EVALBLOCK (and EVAL sent to a block) runs on the frame.
[[nodiscard]] uint16_t BlockEvaluator();

// The two halves of BlockEvaluator around the run of the block's pcode, for
// an evaluation frame f whose self is a block: what the first half changed
// and the second gives back.
struct BlockCall {
  BlockRegisters saved;
  uint32_t callee = 0;    // the callee slot's symbol
  bool detached = false;  // the callee slot names the detached locals
};
// Makes f the block's evaluation; answers its pcode and the module it runs in.
inline const uint8_t* EnterBlock(Item* f, BlockCall& c, SymbolRecord*& module) {
  BlockRecord* b = BlockOf(f[1]);
  f->v.f.symbol = b->function;
  vm.staticsBase = static_cast<Item*>(platform::CagePtr(b->staticsBase));
  vm.localCount = static_cast<uint8_t>(b->homeLocalCount);
  auto* home = static_cast<Item*>(platform::CagePtr(b->home));
  if (home && b->locals.type == TY_ARRAY && (b->locals.Record()->flags & kArrayClosed)) {
    b->home = 0;  // the home frame has returned: for good on the array
    home = nullptr;
  }
  c.callee = f->v.f.ref;
  c.detached = !home;
  if (!home) {
    f->type = TY_ARRAY;
    f->v.f.ref = b->locals.v.ref;
  }
  c.saved = blockRegs;
  blockRegs = BlockRegisters{f, home};
  if (b->flags & kBlockOwnsPcode) {
    vm.flags |= VF_RUNTIME;
    module = registry.areaStart;
  } else {
    module = static_cast<SymbolRecord*>(platform::CagePtr(b->module));
  }
  return static_cast<const uint8_t*>(platform::CageAt(b->pcode));
}

// Ends the evaluation after the pcode answered `status`: on 0 its result is
// taken from the stack into the return slot.
inline void LeaveBlock(Item* f, const BlockCall& c, uint16_t status) {
  blockRegs = c.saved;
  if (c.detached) {
    // Back to a plain callee slot, so that a caller's closing step (EVAL
    // sent as a message) never takes the array for this frame's own.
    f->type = TY_SYMBOL;
    f->v.f.ref = c.callee;
  }
  if (status == 0) {
    ReturnSlot() = *stack.top;
    Pop();
  }
}

// Copies the locals of a returning frame into its DetachedLocals.
void CloseDetachedLocals(Item* frame);
// Plugs the evaluator and the closing step into the call protocol and
// forgets the state of an earlier machine.
void BlocksStart();

// Evaluates `block` with one argument (or none when `argument` is null), as
// EVALBLOCK does; the result is left in the return slot. Answers 0 or 0xFFFF.
[[nodiscard]] uint16_t EvalBlock(const Item& block, const Item* argument);

}  // namespace xrt
