// The call protocol: frames on the stack, the choice of the routine, the
// return; and walking the active frames.
#include "core/call.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/raise.h"

namespace xrt {
namespace {

uint16_t UndefinedFunction() {
  Item* f = vm.frame;
  DynSymbol* s = FrameSymbol(f);
  if (callHooks.resolveUndefined) {
    uint16_t r = callHooks.resolveUndefined(s);
    if (r == 0 || r == kUnwind) return r;
  }
  return UndefinedFunctionError(s, f + 2, vm.pcount);
}

uint32_t undefinedFunctionId = 0;

uint16_t SendNotUnderstood() {
  Item* f = vm.frame;
  return MessageNotUnderstood(FrameSymbol(f), f + 1, static_cast<uint16_t>(vm.pcount + 1));
}

NativeFn ChooseFunction(Item* f, CallKind kind) {
  switch (kind) {
    case CallKind::Send:
      return callHooks.methodLookup ? callHooks.methodLookup(f) : SendNotUnderstood;
    case CallKind::EvalBlock:
      return callHooks.blockEvaluator ? callHooks.blockEvaluator : SendNotUnderstood;
    default:
      return nullptr;
  }
}

}  // namespace

uint16_t CallFunction(uint32_t id) {
  const FunctionEntry& e = FunctionOf(id);
  if (e.native) return e.native();
  return callHooks.runPcode(e.pcode, e.module);
}

// A callee slot that holds no symbol (pcode that passed the verifier's depth
// checks but called a plain value) would make a frame without a name or
// function: the program ends as for an invalid opcode.
namespace {
[[noreturn]] void CalleeNotSymbol() {
  ErrorOutput("call without a symbol in its callee slot");
  FatalError(999);
}
}  // namespace

uint16_t CallProtocol(uint16_t n, CallKind kind) {
  if (stack.top[-static_cast<int32_t>(n) - 1].type != TY_SYMBOL) [[unlikely]]
    CalleeNotSymbol();
  Item* savedStatics = vm.staticsBase;
  Item* f = stack.top - n - 1;
  EnterFrame(f, n);
  uint16_t status;
  if (NativeFn fn = ChooseFunction(f, kind)) {
    if (kind == CallKind::Send) vm.callerModule = vm.module;
    status = fn();
  } else {
    DynSymbol* s = f->Symbol();
    if (!s->function) {
      if (!undefinedFunctionId) undefinedFunctionId = AddNativeFunction(UndefinedFunction);
      s->function = undefinedFunctionId;
    }
    vm.callerModule = vm.module;
    status = CallFunction(s->function);
  }
  LeaveFrame(f, kind, status, savedStatics);
  return status;
}

uint16_t RunPendingFunction() {
  uint32_t id = pendingFunction;
  pendingFunction = 0;
  return CallFunction(id);
}

void ResetCallState() { undefinedFunctionId = 0; }

Item* FrameAt(int level) {
  Item* f = vm.frame;
  if (f == stack.base) return nullptr;
  f[1].width = vm.flags;
  f[1].decimals = vm.line;
  for (; level > 0; --level) {
    Item* caller = CallerOf(f);
    if (caller == stack.base || caller >= f) return nullptr;  // a caller always lies below
    f = caller;
  }
  return f;
}

void FrameName(const Item* frame, char* out, size_t size) {
  const DynSymbol* s = FrameSymbol(frame);
  const char* name = s ? s->Name() : "";
  const Item& self = frame[1];
  if (self.type == TY_BLOCK) {
    std::snprintf(out, size, "(b)%s", name);
  } else if (self.type == TY_ARRAY) {
    const char* cls = callHooks.className ? callHooks.className(self.Record()->classHandle) : "";
    std::snprintf(out, size, "%s:%s", *cls ? cls : "obj", name);
  } else {
    std::snprintf(out, size, "%s", name);
  }
}

}  // namespace xrt
