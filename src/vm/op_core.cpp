// Literals, stack and return slot, jumps, lines, idle points and statics.
#include <cstring>
#include <vector>

#include "error/error.h"
#include "core/memory.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// The temporary value stack of TMPVAL/PUSHTMP: each cell a held Item.
std::vector<Item*> tempValues;

uint16_t OpNop() { return 0; }

// The operand is a length byte, n text bytes and one further byte, hence n + 2: a 3-byte text
// moves vm.ip by 5. With VF_RUNTIME set the text is copied into a new string; otherwise
// SharedString receives the pcode bytes themselves.
uint16_t OpPushStr() {
  uint8_t n = *vm.ip;
  const char* bytes = reinterpret_cast<const char*>(vm.ip + 1);
  vm.ip += n + 2;
  if (vm.flags & VF_RUNTIME) {
    char* buf = NewString(n);
    std::memcpy(buf, bytes, n);
  } else {
    SharedString(bytes, n);
  }
  PushItem(ReturnSlot());
  return 0;
}

// The operand takes ten bytes: width, decimals and the eight bytes of the double, copied with
// memcpy because pcode gives no alignment.
uint16_t OpPushDbl() {
  Item* t = PushSlot();
  t->type = TY_DOUBLE;
  t->width = vm.ip[0];
  t->decimals = vm.ip[1];
  std::memcpy(&t->v.d, vm.ip + 2, 8);
  vm.ip += 10;
  return 0;
}

// Signed, unlike PUSHUSHORT: the operand 0xFFFF pushes -1 here and 65535 there.
uint16_t OpPushShort() {
  PushInteger(ReadI16(vm.ip));
  vm.ip += 2;
  return 0;
}
uint16_t OpPushUShort() {
  PushInteger(ReadU16(vm.ip));
  vm.ip += 2;
  return 0;
}
uint16_t OpPushZero() { PushInteger(0); return 0; }
uint16_t OpPushOne() { PushInteger(1); return 0; }
uint16_t OpPushFalse() { PushLogical(0); return 0; }
uint16_t OpPushTrue() { PushLogical(1); return 0; }
uint16_t OpPushNil() { PushNil(); return 0; }
uint16_t OpPushEmptyStr() { PushStringCopy("", 0); return 0; }

// Dereferencing first makes the duplicate a value even when the top is a reference.
uint16_t OpDup() {
  PushItem(*Deref(stack.top));
  return 0;
}
uint16_t OpPop() { Pop(); return 0; }

// Moves the result out: the slot is NIL afterwards, so a second PUSHRETURN without a new result
// pushes NIL.
uint16_t OpPushReturn() {
  PushItem(ReturnSlot());
  ReturnSlot().type = TY_NIL;
  return 0;
}

uint16_t OpPopReturn() {
  AssignTop(&ReturnSlot());
  return 0;
}

// Operand 1 opens a cell, 2 moves the top of the stack into the newest cell, and other values
// close the newest cell. Cells therefore nest, the last opened being closed first.
uint16_t OpTmpVal() {
  uint8_t what = *vm.ip++;
  if (what == 1) {
    tempValues.push_back(HoldItem(nullptr));
  } else if (what == 2) {
    if (!tempValues.empty()) *tempValues.back() = *stack.top;
    // Popped even when no cell is open, so the stack depth after the opcode is the same either
    // way.
    Pop();
  } else if (!tempValues.empty()) {
    ReleaseHeldItem(tempValues.back());
    tempValues.pop_back();
  }
  return 0;
}

uint16_t OpPushTmp() {
  if (tempValues.empty()) PushNil();
  else PushItem(*tempValues.back());
  return 0;
}

// The signed offset counts from the end of the operand: with the operand at 100, an offset of -10
// leads to 92.
inline void Jump() { vm.ip += 2 + ReadI16(vm.ip); }
inline void Skip() { vm.ip += 2; }

uint16_t OpJump() {
  Jump();
  return 0;
}

// The word combines the code 2, the 1 shifted to 0x40 and the operand count 1 shifted to 0x800.
constexpr uint16_t kConditional = MakeErrorWord(2, 1, 1, false, false);  // 0x0842
static_assert(kConditional == 0x0842);

// On a wrong type neither the stack nor vm.ip has moved, so the value is still there as the
// error's operand.
uint16_t OpJumpFalse() {
  if (stack.top->type != TY_LOGICAL) return kConditional;
  bool v = stack.top->v.i;
  Pop();
  if (v) Skip();
  else Jump();
  return 0;
}

uint16_t OpJumpTrue() {
  if (stack.top->type != TY_LOGICAL) return kConditional;
  bool v = stack.top->v.i;
  Pop();
  if (v) Jump();
  else Skip();
  return 0;
}

// Short-circuit "and": a false value stays as the result and the jump passes over the right side;
// a true one is popped so that the right side supplies the result.
uint16_t OpJumpFalseKeep() {
  if (stack.top->type != TY_LOGICAL) return kConditional;
  if (stack.top->v.i) {
    Pop();
    Skip();
  } else {
    Jump();
  }
  return 0;
}

// The mirror case, a short-circuit "or": true stays and jumps, false is popped and execution falls
// through.
uint16_t OpJumpTrueKeep() {
  if (stack.top->type != TY_LOGICAL) return kConditional;
  if (!stack.top->v.i) {
    Pop();
    Skip();
  } else {
    Jump();
  }
  return 0;
}

// Compares the two top Items as integers and drops both, jumping when they differ. A lower value
// of 2.7 is cut to 2 and so equals 2. The top Item must already be an integer, since its v.i is
// read directly.
uint16_t OpJumpNe() {
  Item* below = stack.top - 1;
  if (below->type == TY_DOUBLE) {
    int32_t v = IntOf(*below);
    below->type = TY_INTEGER;
    below->v.i = v;
  }
  if (below->type != TY_INTEGER) {
    // The offset is stepped over before the error is returned, so that execution resuming
    // afterwards starts at the next instruction.
    Skip();
    return MakeErrorWord(6, 1, 2, false, true);  // "==", 0x9046
  }
  bool equal = below->v.i == stack.top->v.i;
  stack.top -= 2;
  if (equal) Skip();
  else Jump();
  return 0;
}

uint16_t OpLine() {
  vm.line = ReadU16(vm.ip);
  vm.ip += 2;
  if (vmHooks.line) vmHooks.line();
  return 0;
}

uint16_t OpIdle() {
  if (vmHooks.idle) vmHooks.idle(0x2000);
  return 0;
}

// The count of statics is on the stack. The area is kept as a distance from pool.high, read after
// the reservation: if pool.lowWater is then 11 Items below pool.high, the area is 10 and
// SELSTATICS finds the first static at lowWater + 1.
uint16_t OpMakeStatics() {
  DynSymbol* s = ModuleSymbol(ReadU16(vm.ip));
  vm.ip += 2;
  uint16_t n = static_cast<uint16_t>(stack.top->v.i);
  ReserveStatics(n);
  s->area = static_cast<uint16_t>(pool.high - pool.lowWater - 1);
  Pop();
  return 0;
}

// Needs the area that MAKESTATICS stored in the same symbol, and must run before a static is
// accessed.
uint16_t OpSelStatics() {
  DynSymbol* s = ModuleSymbol(ReadU16(vm.ip));
  vm.ip += 2;
  vm.staticsBase = pool.high - s->area;
  return 0;
}

// Statics are numbered from 1, so static 1 is staticsBase itself.
Item* StaticAt() {
  uint16_t n = ReadU16(vm.ip);
  vm.ip += 2;
  return vm.staticsBase + (n - 1);
}

uint16_t OpPushStatic() {
  PushDeref(StaticAt());
  return 0;
}
uint16_t OpPushStaticRef() {
  PushRef(StaticAt());
  return 0;
}
uint16_t OpPopStatic() {
  AssignTop(StaticAt());
  return 0;
}

}  // namespace

// Releases cells still open, newest first; calling it again with none left does nothing.
void ReleaseTempValues() {
  while (!tempValues.empty()) {
    ReleaseHeldItem(tempValues.back());
    tempValues.pop_back();
  }
}

void InstallCoreOpcodes() {
  InstallOpcode(OP_NOP, OpNop);
  InstallOpcode(OP_NOP2, OpNop);
  InstallOpcode(OP_PUSHSTR, OpPushStr);
  InstallOpcode(OP_PUSHDBL, OpPushDbl);
  InstallOpcode(OP_PUSHSHORT, OpPushShort);
  InstallOpcode(OP_PUSHUSHORT, OpPushUShort);
  InstallOpcode(OP_PUSHZERO, OpPushZero);
  InstallOpcode(OP_PUSHONE, OpPushOne);
  InstallOpcode(OP_PUSHFALSE, OpPushFalse);
  InstallOpcode(OP_PUSHTRUE, OpPushTrue);
  InstallOpcode(OP_PUSHNIL, OpPushNil);
  InstallOpcode(OP_PUSHEMPTYSTR, OpPushEmptyStr);
  InstallOpcode(OP_DUP, OpDup);
  InstallOpcode(OP_POP, OpPop);
  InstallOpcode(OP_PUSHRETURN, OpPushReturn);
  InstallOpcode(OP_POPRETURN, OpPopReturn);
  InstallOpcode(OP_TMPVAL, OpTmpVal);
  InstallOpcode(OP_PUSHTMP, OpPushTmp);
  InstallOpcode(OP_JUMP, OpJump);
  InstallOpcode(OP_JUMPX, OpJump);
  InstallOpcode(OP_JUMPFALSE, OpJumpFalse);
  InstallOpcode(OP_JUMPTRUE, OpJumpTrue);
  InstallOpcode(OP_JUMPFALSEKEEP, OpJumpFalseKeep);
  InstallOpcode(OP_JUMPTRUEKEEP, OpJumpTrueKeep);
  InstallOpcode(OP_JUMPNE, OpJumpNe);
  InstallOpcode(OP_LINE, OpLine);
  InstallOpcode(OP_IDLE, OpIdle);
  InstallOpcode(OP_MAKESTATICS, OpMakeStatics);
  InstallOpcode(OP_SELSTATICS, OpSelStatics);
  InstallOpcode(OP_PUSHSTATIC, OpPushStatic);
  InstallOpcode(OP_PUSHSTATICREF, OpPushStaticRef);
  InstallOpcode(OP_POPSTATIC, OpPopStatic);
}

}  // namespace xrt
