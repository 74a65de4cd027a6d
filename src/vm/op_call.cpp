// Calls, frames, locals, the end of procedures, BREAK and sequences.
#include <cstdio>
#include <cstring>

#include "core/call.h"
#include "core/raise.h"
#include "vm/vm.h"
#include "vm/sequence.h"

namespace xrt {
namespace {

// The 16-bit argument count is consumed before CallProtocol runs, so vm.ip is already past this
// instruction when the call begins.
uint16_t Call(CallKind kind) {
  uint16_t n = ReadU16(vm.ip);
  vm.ip += 2;
  return CallProtocol(n, kind);
}

uint16_t OpDo() { return Call(CallKind::Do); }
uint16_t OpFuncall() { return Call(CallKind::Funcall); }
uint16_t OpSend() { return Call(CallKind::Send); }
uint16_t OpEvalBlock() { return Call(CallKind::EvalBlock); }

uint16_t OpPushSym() {
  PushSymbol(ModuleSymbol(ReadU16(vm.ip)));
  vm.ip += 2;
  return 0;
}
// The NIL fills the slot right above the symbol, the one OpPushSelf reads, so that arguments
// pushed next start two slots above the symbol.
uint16_t OpPushFunc() {
  OpPushSym();
  PushNil();
  return 0;
}
uint16_t OpPushSymPtr() {
  PushSymbol(static_cast<DynSymbol*>(platform::CagePtr(ReadU32(vm.ip))));
  vm.ip += 4;
  return 0;
}
uint16_t OpPushFuncPtr() {
  OpPushSymPtr();
  PushNil();
  return 0;
}

// With 3 parameters and 2 locals, a call passing 1 argument gets two NILs for parameters and two
// for locals; a call passing 5 loses its top two. vm.pcount keeps the number passed.
uint16_t OpFrame() {
  uint8_t params = vm.ip[0], locals = vm.ip[1];
  vm.ip += 2;
  vm.localCount = static_cast<uint8_t>(params + locals);
  if (vm.pcount < params) {
    for (int i = vm.pcount; i < params; ++i) PushNil();
  } else if (vm.pcount > params) {
    stack.top -= vm.pcount - params;
  }
  for (int i = 0; i < locals; ++i) PushNil();
  return 0;
}

// Parameters and locals share one 1-based numbering: after 3 parameters the first local is k = 4,
// at vm.frame + 5.
Item* LocalAt() {
  uint16_t k = ReadU16(vm.ip);
  vm.ip += 2;
  return vm.frame + 1 + k;
}

uint16_t OpPushLocal() {
  PushDeref(LocalAt());
  return 0;
}
uint16_t OpPushLocalRef() {
  PushRef(LocalAt());
  return 0;
}
uint16_t OpPopLocal() {
  AssignTop(LocalAt());
  return 0;
}

uint16_t OpPushPcount() {
  PushInteger(vm.pcount);
  return 0;
}

// The view marks go on the pushed Item, not on the frame's slot. An array without a class gets
// classView 0.
uint16_t OpPushSelf() {
  PushDeref(vm.frame + 1);
  if (stack.top->type == TY_ARRAY) {
    stack.top->v.a.selfView = 1;
    stack.top->v.a.classView = static_cast<uint16_t>(stack.top->Record()->classHandle);
  }
  return 0;
}

uint16_t OpEnd() {
  vm.run = 0;
  return 0;
}

// The value is parked in the return slot because the unwinding discards stack Items.
uint16_t OpBreakVal() {
  AssignTop(&ReturnSlot());
  return kUnwind;
}

// The distance is unsigned and counts from the end of the operand: with the operand at 100 and fwd
// 20, the address passed on is 122.
uint16_t OpSeqBegin() {
  uint16_t fwd = ReadU16(vm.ip);
  vm.ip += 2;
  BeginSequence(vm.ip + fwd);
  return 0;
}

uint16_t OpSeqEnd() {
  EndSequence();
  return 0;
}

}  // namespace

void InstallCallOpcodes() {
  InstallOpcode(OP_PUSHSYM, OpPushSym);
  InstallOpcode(OP_PUSHFUNC, OpPushFunc);
  InstallOpcode(OP_PUSHSYM_P, OpPushSymPtr);
  InstallOpcode(OP_PUSHFUNC_P, OpPushFuncPtr);
  InstallOpcode(OP_DO, OpDo);
  InstallOpcode(OP_FUNCALL, OpFuncall);
  InstallOpcode(OP_SEND, OpSend);
  InstallOpcode(OP_EVALBLOCK, OpEvalBlock);
  InstallOpcode(OP_FRAME, OpFrame);
  InstallOpcode(OP_PUSHLOCAL, OpPushLocal);
  InstallOpcode(OP_PUSHLOCALREF, OpPushLocalRef);
  InstallOpcode(OP_POPLOCAL, OpPopLocal);
  InstallOpcode(OP_PUSHPCOUNT, OpPushPcount);
  InstallOpcode(OP_PUSHSELF, OpPushSelf);
  InstallOpcode(OP_ENDPROC, OpEnd);
  InstallOpcode(OP_ENDBLOCK, OpEnd);
  InstallOpcode(OP_BREAKVAL, OpBreakVal);
  InstallOpcode(OP_SEQBEGIN, OpSeqBegin);
  InstallOpcode(OP_SEQEND, OpSeqEnd);
}

}  // namespace xrt
