// Arbitrary bytes as macro text: compiled by MacroCompile in both modes,
// and evaluated by TYPE, MACROPUSH and MACROPOP on a started machine.
//
// Every native routine is taken away from its name before the first input,
// so that no text can end the process, write files or print; a call then
// raises the undefined-function error, which the error block answers by
// abandoning the evaluation. Inputs run on the fuzzer's own thread: give it
// a large stack (ulimit -s), as the interpreter thread of a program has.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/verify.h"
#include "fuzz_machine.h"

namespace {

using namespace xrt;

const uint8_t* input = nullptr;
size_t inputSize = 0;

// The text is evaluated three ways: by TYPE (errors suppressed), by
// MACROPUSH and by MACROPOP of NIL (errors raised to the error block,
// which abandons them).
constexpr uint8_t kType[] = {OP_TYPE, OP_POP, OP_ENDPROC};
constexpr uint8_t kPush[] = {OP_MACROPUSH, OP_POP, OP_ENDPROC};
constexpr uint8_t kPop[] = {OP_MACROPOP, OP_ENDPROC};

// Fails like any other operation: for opcodes of layers not built (the
// field opcodes of the work areas) instead of being fatal as invalid
// opcodes, and for what would end the program.
uint16_t Refused() { return MakeErrorWord(1, 1, 0, false, false); }

// Selecting an area above 255 ends a program with a fatal error; here it
// fails like any other operation, so that the run goes on.
OpcodeHandler selectArea = nullptr;
uint16_t SelectAreaInRange() {
  const Item& top = *stack.top;
  const double n = top.type == TY_INTEGER  ? top.v.i
                   : top.type == TY_DOUBLE ? top.v.d
                   : top.type == TY_ALIAS  ? top.v.u16  // the memvar alias M is 0xFFFF
                                           : 0;         // names give areas in range
  if (!(n >= 0 && n < 256)) return Refused();
  return selectArea();
}

void PushInput() {
  PushStringCopy(reinterpret_cast<const char*>(input), static_cast<uint32_t>(inputSize));
}

// Runs in a frame of its own, so that the privates the text makes are
// released when it returns.
uint16_t EvaluateInput() {
  Item* base = stack.top;
  PushInput();
  if (PcodeRun(kType, registry.areaStart) != 0) std::abort();  // TYPE never fails
  if (stack.top != base) std::abort();
  PushInput();
  if (PcodeRun(kPush, registry.areaStart) != 0) vm.callStatus = 0;
  stack.top = base;
  PushNil();
  PushInput();
  if (PcodeRun(kPop, registry.areaStart) != 0) vm.callStatus = 0;
  stack.top = base;
  return 0;
}

bool Start() {
  if (!fuzzing::StartMachine("macro")) return false;
  for (const NativeDef& d : RuntimeNatives())
    if (DynSymbol* s = FindSymbol(d.name)) s->function = 0;
  FindOrCreateSymbol("__FUZZONE")->function = AddNativeFunction(EvaluateInput);
  errors.evalErrorBlock = fuzzing::Abandon;
  for (uint8_t op : {OP_PUSHFIELD, OP_PUSHFIELD_P, OP_POPFIELD, OP_POPFIELD_P, OP_PUSHALIASFIELD,
                     OP_PUSHALIASFIELD_P, OP_POPALIASFIELD, OP_POPALIASFIELD_P, OP_MACROPOPFIELD,
                     OP_SELECTAREA, OP_ENDALIAS})
    if (HandlerOf(op) == InvalidOpcode) InstallOpcode(op, Refused);
  selectArea = HandlerOf(OP_SELECTAREA);
  InstallOpcode(OP_SELECTAREA, SelectAreaInRange);
  return true;
}

// With XRT_FUZZ_LAST set, each input is first written to that file: a fatal
// error ends the process without libFuzzer saving the input.
void KeepInput(const uint8_t* data, size_t size) {
  static const char* path = std::getenv("XRT_FUZZ_LAST");
  if (path) fuzzing::WriteFile(path, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Start();
  if (!started) std::abort();
  KeepInput(data, size);
  // Compiled code must pass the verifier that module code passes: value code
  // starts on an empty stack, store code over the value it stores.
  for (bool assignment : {false, true}) {
    uint32_t n = 0;
    uint8_t* code = MacroCompile(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), assignment, &n);
    FlowScope scope;
    scope.runtime = true;
    scope.startDepth = assignment ? 1 : 0;
    FlowFailure failure;
    if (code && !VerifyFlow(code, 0, n, scope, failure)) {
      std::fprintf(stderr, "compiled code refused at %u: %s\n", failure.at, failure.reason.c_str());
      std::abort();
    }
    MemFree(code);
  }
  input = data;
  inputSize = size;
  Item* base = stack.top;
  PushSymbol(FindOrCreateSymbol("__FUZZONE"));
  PushNil();
  if (CallWithArgs(0) != 0) vm.callStatus = 0;
  stack.top = base;
  if (!MemvarVerify() || !RegistryVerify()) std::abort();
  return 0;
}
