// The interpreter loop and its status check.
#include <cstdio>

#include "error/error.h"
#include "vm/sequence.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// The 60 operation names of the error-word encoding, index 1 first.
constexpr const char* kOperationNames[60] = {
    "&", "conditional", "array dimension", "array access", "array assign", "==", "=", "<>", "<",
    "<=", ">", ">=", ".NOT.", ".AND.", ".OR.", "-", "+", "-", "*", "/", "%", "++", "--", "^",
    "ABS", "INT", "WORD", "MIN", "MAX", "ROUND", "LOG", "EXP", "SQRT", "VAL", "STR", "TRIM",
    "LTRIM", "UPPER", "LOWER", "CHR", "SPACE", "REPLICATE", "ASC", "AT", "$", "SUBSTR", "LEN",
    "YEAR", "MONTH", "DAY", "DOW", "CMONTH", "CDOW", "DTOC", "CTOD", "DTOS", "TYPE", "TRANSFORM",
    "AADD", "LEFT"};

// What a handler's nonzero status does to the loop: 0 continue, else leave.
uint16_t StatusCheck(uint16_t s) {
  if (vm.flags & VF_NOERRORS) return kUnwind;
  if (s != kUnwind) {
    uint16_t r = RaiseForOperands(ErrorInfoFromWord(s), static_cast<uint16_t>(ErrorWordOperands(s)));
    if (r == 0) return 0;
    if (r == 1) {
      --vm.ip;
      return 0;
    }
    s = r;
  }
  vm.callStatus = s;
  if (const uint8_t* at = RecoverPointFor(vm.nestingLevel)) {
    vm.ip = at;
    vm.callStatus = 0;
    return 0;
  }
  return kUnwind;
}

}  // namespace

uint16_t InvalidOpcode() {
  char text[32];
  std::snprintf(text, sizeof text, "_0ERR() %lX", static_cast<unsigned long>(vm.ip[-1]));
  ErrorOutput(text);
  FatalError(999);
}

void BuildOpcodeTable() {
  for (auto& e : OpcodeTable) e.handler = InvalidOpcode;
  for (unsigned i = 1; i <= 60; ++i) OpcodeTable[125 + i].name = kOperationNames[i - 1];
  InstallCoreOpcodes();
  InstallCallOpcodes();
  InstallOperatorOpcodes();
  InstallInlineOpcodes();
  InstallTransformOpcode();
  InstallMemvarOpcodes();
  InstallBlockOpcodes();
  InstallArrayOpcodes();
}

void InstallOpcode(uint8_t op, OpcodeHandler handler) {
  if (op < 208) OpcodeTable[op < 126 ? op : op + 60].handler = handler;
}

uint16_t PcodeRun(const uint8_t* pcode, SymbolRecord* module) {
  const uint8_t* savedIp = vm.ip;
  SymbolRecord* savedModule = vm.module;
  vm.ip = pcode;
  vm.module = module;
  if (vm.nestingLevel == 0xFFFF || stack.top > stack.limit) FatalError(667);
  ++vm.nestingLevel;
  vm.flags |= VF_PCODE;
  uint8_t savedRun = vm.run;
  vm.run = 1;
  uint16_t result = 0;
  while (vm.run) {
    uint8_t op = *vm.ip++;
    uint16_t s = op < 208 ? HandlerOf(op)() : InvalidOpcode();
    if (s) [[unlikely]] {
      if (uint16_t r = StatusCheck(s)) {
        result = r;
        break;
      }
    }
  }
  vm.module = savedModule;
  vm.ip = savedIp;
  vm.run = savedRun;
  --vm.nestingLevel;
  return result;
}

}  // namespace xrt
