// Codeblocks and the outer locals they reach (see block.h for the rules).
#include "core/block.h"

#include "core/array.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {
namespace {

uint16_t ReadOperand() {
  uint16_t n = ReadU16(vm.ip);
  vm.ip += 2;
  return n;
}

// Element k of the detached locals named by the evaluation frame, or null
// for 0 and k past the count.
Item* DetachedLocal(uint16_t k) {
  GcRecord* r = vm.frame->Record();
  return k - 1u < r->count ? r->Elements() + (k - 1) : nullptr;
}

uint16_t OpPushBlock() {
  uint16_t n = ReadOperand();
  const uint8_t* body = vm.ip;
  vm.ip += n;
  MakeBlock(body, n);
  PushItem(ReturnSlot());
  return 0;
}

uint16_t OpDetachLocals() {
  if (stack.top->type == TY_BLOCK) DetachLocals(*stack.top);
  return 0;
}

uint16_t OpPushOuter() {
  uint16_t k = ReadOperand();
  if (Item* home = HomeFrame()) {
    PushDeref(home + 1 + k);
    return 0;
  }
  Item* e = DetachedLocal(k);
  if (!e) return 0x0084;  // as ARRAYGETN
  PushItem(*e);
  return 0;
}

uint16_t OpPopOuter() {
  uint16_t k = ReadOperand();
  if (Item* home = HomeFrame()) {
    AssignTop(home + 1 + k);
    return 0;
  }
  Item* e = DetachedLocal(k);
  if (!e) return 0x0085;  // as ARRAYPUTN
  StoreElement(*e, *stack.top);
  Pop();
  return 0;
}

uint16_t OpPushOuterRef() {
  uint16_t k = ReadOperand();
  if (Item* home = HomeFrame()) PushRef(home + 1 + k);
  else PushNil();
  return 0;
}

}  // namespace

void InstallBlockOpcodes() {
  InstallOpcode(OP_PUSHBLOCK, OpPushBlock);
  InstallOpcode(OP_DETACHLOCALS, OpDetachLocals);
  InstallOpcode(OP_PUSHOUTER, OpPushOuter);
  InstallOpcode(OP_POPOUTER, OpPopOuter);
  InstallOpcode(OP_PUSHOUTERREF, OpPushOuterRef);
  BlocksStart();
}

}  // namespace xrt
