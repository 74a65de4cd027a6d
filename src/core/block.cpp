#include "core/block.h"

#include <cstring>

#include "core/raise.h"
#include "core/array.h"
#include "core/call.h"
#include "core/memory.h"
#include "core/opcodes.h"

namespace xrt {
namespace {

DynSymbol* evalSymbol = nullptr;  // looked up on first use per machine

DynSymbol* EvalSymbol() {
  if (!evalSymbol) evalSymbol = FindOrCreateSymbol("EVAL");
  return evalSymbol;
}

// The local count of a frame: the register for the running frame, the
// value saved in the callee slot for a frame that is calling out.
uint8_t LocalCountOf(const Item* frame) {
  return frame == vm.frame ? vm.localCount : static_cast<uint8_t>(frame->decimals >> 8);
}

}  // namespace

void MakeBlock(const uint8_t* pcode, uint16_t n) {
  GcRecord* r = NewGcObject(GC_BLOCK);
  // Nothing below collects, so the record needs no root until it is named.
  auto* b = static_cast<BlockRecord*>(MemAllocZero(sizeof(BlockRecord)));
  r->data = RefOf(b);
  if (vm.flags & VF_RUNTIME) {
    // The compiled text goes away after its run; a closing ENDBLOCK keeps a
    // body that runs off its end inside the copy.
    auto* copy = static_cast<uint8_t*>(MemAlloc(n + 1u));
    if (n) std::memcpy(copy, pcode, n);
    copy[n] = OP_ENDBLOCK;
    b->flags = kBlockOwnsPcode;
    b->pcode = RefOf(copy);
  } else {
    b->flags = kBlockInModule;
    b->pcode = RefOf(pcode);
  }
  Item* home = HomeFrame();
  if (!home) home = vm.frame;  // detached: the evaluation frame names the array
  b->home = RefOf(home);
  b->homeLocalCount = LocalCountOf(home);
  b->module = RefOf(vm.module);
  b->staticsBase = RefOf(vm.staticsBase);
  b->function = vm.frame != stack.base ? vm.frame->v.f.symbol : 0;
  b->locals.type = TY_NIL;
  Item& out = ReturnSlot();
  out = Item{};
  out.type = TY_BLOCK;
  out.v.ref = RefOf(r);
}

void DetachLocals(Item& block) {
  Item* home = HomeFrame();
  if (!home) home = vm.frame;
  if (home == stack.base) return;  // no frame, no locals
  if (home->type != TY_ARRAY) {
    NewArray(LocalCountOf(home));  // may collect: the block is on the stack
    home->type = TY_ARRAY;
    home->v.f.ref = ReturnSlot().v.ref;
  }
  Item& locals = BlockOf(block)->locals;
  locals = Item{};
  locals.type = TY_ARRAY;
  locals.v.a.ref = home->v.f.ref;
}

uint16_t BlockEvaluator() {
  Item* f = vm.frame;
  if (f[1].type != TY_BLOCK) [[unlikely]]
    return MessageNotUnderstood(EvalSymbol(), f + 1, static_cast<uint16_t>(vm.pcount + 1));
  BlockCall c;
  SymbolRecord* module;
  const uint8_t* pcode = EnterBlock(f, c, module);
  uint16_t status = callHooks.runPcode(pcode, module);
  LeaveBlock(f, c, status);
  return status;
}

void CloseDetachedLocals(Item* frame) {
  GcRecord* r = frame->Record();
  r->flags |= kArrayClosed;
  Item* e = r->Elements();
  for (uint32_t k = 0; k < r->count; ++k) e[k] = *Deref(frame + 2 + k);
}

void BlocksStart() {
  callHooks.blockEvaluator = BlockEvaluator;
  callHooks.closeDetachedLocals = CloseDetachedLocals;
  blockRegs = BlockRegisters{};
  evalSymbol = nullptr;
}

uint16_t EvalBlock(const Item& block, const Item* argument) {
  const Item b = block;
  const Item a = argument ? *argument : Item{};
  PushSymbol(EvalSymbol());
  PushItem(b);
  if (argument) PushItem(a);
  uint16_t status = CallProtocol(argument ? 1 : 0, CallKind::EvalBlock);
  if (status != kUnwind) ReturnSlot() = *stack.top;  // the result replaced the callee slot
  Pop();
  return status;
}

}  // namespace xrt
