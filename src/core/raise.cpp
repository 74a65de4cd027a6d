// The raise primitives over the error system's routine, and the judging of
// the error block's answer.
#include "core/raise.h"

#include <cstring>

#include "core/call.h"
#include "core/fatal.h"
#include "core/opcode_table.h"
#include "core/registers.h"
#include "core/stack.h"

namespace xrt {
namespace {

// The running native function's name, for errors it raises.
const char* RunningName() {
  // The base frame is not asked for a symbol; without one the operation is an empty string, not
  // null.
  const DynSymbol* s = vm.frame != stack.base ? FrameSymbol(vm.frame) : nullptr;
  return s ? s->Name() : "";
}

// Turns the answer in the return slot into a status. True counts only with EF_RETRY and false only
// with EF_DEFAULT; any other answer, such as NIL, ends in RecoveryFailed. An unwinding passes
// through before the slot is looked at.
uint16_t Judge(const ErrorInfo& info, uint16_t status) {
  if (status == kUnwind) return status;
  const Item& answer = ReturnSlot();
  if (answer.type == TY_LOGICAL) {
    if (answer.v.i && (info.flags & EF_RETRY)) return 1;
    if (!answer.v.i && (info.flags & EF_DEFAULT)) return 0;
  }
  RecoveryFailed();
}

// The flags of the frame that made the call now running.
bool CallerSuppressesErrors() {
  // The base frame has no caller, and a caller that is itself the base frame counts as not
  // suppressing errors.
  if (vm.frame == stack.base) return false;
  const Item* caller = CallerOf(vm.frame);
  return caller != stack.base && (caller[1].width & VF_NOERRORS);
}

}  // namespace

uint16_t RaiseError(const ErrorInfo& info, const Item* args, uint16_t count) {
  if (!raiseHooks.raiseError) FatalError(9998);
  return raiseHooks.raiseError(info, args, count);
}

void RecoveryFailed() {
  if (raiseHooks.recoveryFailed) raiseHooks.recoveryFailed();
  // Reached when the hook is absent or returns, so this function never returns to its caller.
  Terminate(1);
}

void ErrorOutput(const char* text, size_t length) {
  if (raiseHooks.errorOutput) raiseHooks.errorOutput(text, length);
}

void ErrorOutput(const char* text) { ErrorOutput(text, std::strlen(text)); }

ErrorInfo ErrorInfoFromWord(uint16_t word) {
  ErrorInfo info;
  info.severity = 2;
  info.genCode = (word >> 6) & 0x1F;
  // The low 11 bits hold the operation and genCode together: operation 17 (+) with genCode 1 is 17
  // + 64 = 81, giving subCode 1081.
  info.subCode = static_cast<uint16_t>(1000 + (word & 0x7FF));
  info.flags = static_cast<uint16_t>(((word & 0x4000) ? EF_RETRY : 0) | ((word & 0x8000) ? EF_SUBSTITUTE : 0));
  info.subSystem = "BASE";
  unsigned op = word & 0x3F;
  // Indexes 0 and 61 to 63 fit in the six bits but have no name; their table entries hold
  // handlers, so they must not be read as text.
  info.operation = op >= 1 && op <= 60 ? OperationName(op) : "";
  return info;
}

// With EF_SUBSTITUTE any answer is accepted unjudged and replaces the operands, even if EF_RETRY
// is set too. Otherwise the operands stay on the stack, where a retry finds them again.
uint16_t RaiseForOperands(const ErrorInfo& info, uint16_t count) {
  // The top of the stack is the last operand, so for two operands args is top - 1.
  Item* args = stack.top - count + 1;
  uint16_t status = RaiseError(info, args, count);
  if (status == kUnwind) return status;
  if (info.flags & EF_SUBSTITUTE) {
    stack.top -= count;
    PushItem(ReturnSlot());
    ReturnSlot().type = TY_NIL;
    return 0;
  }
  return Judge(info, status);
}

uint16_t RaiseForAction(const ErrorInfo& given) {
  ErrorInfo info = given;
  // There are no operands to replace here, so the error block is not offered a substitute.
  info.flags &= ~EF_SUBSTITUTE;
  return Judge(info, RaiseError(info, nullptr, 0));
}

uint16_t RaiseArgumentError(uint16_t genCode, const char* subSystem, uint16_t subCode, uint16_t flags) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subSystem = subSystem;
  info.subCode = subCode;
  info.flags = flags & ~EF_RETRY;
  info.operation = RunningName();
  // Arguments start two Items above the frame, after the callee and self slots.
  uint16_t status = RaiseError(info, vm.frame + 2, vm.pcount);
  if (status == kUnwind) return status;
  // Without either flag there is no permitted way to go on. With one of them the answer is not
  // judged and stays in the return slot.
  if (!(info.flags & (EF_SUBSTITUTE | EF_DEFAULT))) RecoveryFailed();
  return 0;
}

uint16_t ArgumentError(const char* subSystem, uint16_t subCode, uint16_t flags) {
  return RaiseArgumentError(1, subSystem, subCode, flags);
}

uint16_t NotInUseError(const char* subSystem, uint16_t subCode) {
  ErrorInfo info;
  info.genCode = 35;
  info.subSystem = subSystem;
  info.subCode = subCode;
  // Only a false answer continues, with status 0; true goes to RecoveryFailed because retry is not
  // offered.
  info.flags = EF_DEFAULT;
  info.operation = RunningName();
  return RaiseForAction(info);
}

uint16_t UndefinedFunctionError(DynSymbol* symbol, const Item* args, uint16_t count) {
  if (CallerSuppressesErrors()) return kUnwind;
  ErrorInfo info;
  info.genCode = 12;
  info.subSystem = "BASE";
  info.subCode = 1001;
  info.flags = EF_SUBSTITUTE;
  info.operation = symbol->Name();
  // The status goes back unjudged, and the error block's answer is left in the return slot.
  return RaiseError(info, args, count);
}

uint16_t MessageNotUnderstood(DynSymbol* message, const Item* args, uint16_t count) {
  if (CallerSuppressesErrors()) return kUnwind;
  const char* name = message ? message->Name() : "";
  // A leading underscore marks an assignment: _NAME is reported as NAME with genCode 16, while
  // plain NAME gets 13. A null message yields an empty name, which counts as no assignment.
  bool assign = name[0] == '_';
  ErrorInfo info;
  info.genCode = assign ? 16 : 13;
  info.subSystem = "BASE";
  info.subCode = assign ? 1005 : 1004;
  info.flags = EF_SUBSTITUTE;
  info.operation = assign ? name + 1 : name;
  return RaiseError(info, args, count);
}

uint16_t ReadOnlyPropertyError(DynSymbol* message, const Item* args, uint16_t count) {
  if (CallerSuppressesErrors()) return kUnwind;
  const char* name = message ? message->Name() : "";
  ErrorInfo info;
  info.genCode = 39;
  info.subSystem = "BASE";
  info.subCode = 1005;
  info.flags = EF_SUBSTITUTE;
  info.operation = name[0] == '_' ? name + 1 : name;
  return RaiseError(info, args, count);
}

namespace {

uint16_t LookupError(uint16_t genCode, uint16_t subCode, DynSymbol* symbol, uint16_t tries) {
  // The running frame's own flags are tested here, unlike the call and send errors, which look at
  // the caller's.
  if (vm.flags & VF_NOERRORS) return kUnwind;
  ErrorInfo info;
  info.genCode = genCode;
  info.subSystem = "BASE";
  info.subCode = subCode;
  // With retry as the only flag, the result is 1 or kUnwind; a false answer does not return.
  info.flags = EF_RETRY;
  info.tries = tries;
  info.operation = symbol ? symbol->Name() : "";
  return RaiseForAction(info);
}

}  // namespace

uint16_t AliasNotFoundError(DynSymbol* alias, uint16_t tries) { return LookupError(15, 1002, alias, tries); }

uint16_t VariableNotFoundError(DynSymbol* variable, uint16_t tries) {
  return LookupError(14, 1003, variable, tries);
}

}  // namespace xrt
