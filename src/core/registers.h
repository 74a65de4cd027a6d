#pragma once
// The machine registers: the state of the running frame, shared by the call
// protocol, the interpreter loop and every native that reads its arguments.
#include <cstdint>

#include "core/item.h"
#include "core/symbols.h"

namespace xrt {

// VmFlags bits.
inline constexpr uint16_t VF_PCODE = 0x01;     // the frame runs pcode
inline constexpr uint16_t VF_RUNTIME = 0x04;   // code compiled at run time
inline constexpr uint16_t VF_PRIVATES = 0x08;  // the frame made privates
inline constexpr uint16_t VF_NOERRORS = 0x40;  // TYPE: abandon at the first error

inline constexpr uint16_t kUnwind = 0xFFFF;

struct VmRegisters {
  const uint8_t* ip = nullptr;    // next pcode byte
  SymbolRecord* module = nullptr; // module base of the running pcode
  uint16_t nestingLevel = 0;      // active PcodeRun calls
  uint8_t run = 0;                // cleared by ENDPROC and ENDBLOCK
  uint16_t callStatus = 0;        // 0xFFFF while an unwinding travels out
  Item* frame = nullptr;          // callee slot of the running frame
  uint16_t pcount = 0;            // arguments actually passed
  uint8_t localCount = 0;         // declared parameters + locals
  uint16_t flags = 0;             // VmFlags
  uint16_t line = 0;              // current line
  Item* staticsBase = nullptr;    // static 1 of the selected block
  SymbolRecord* callerModule = nullptr;
};
inline VmRegisters vm;

// Operand readers at the instruction pointer.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Symbol operand k of the running module.
inline DynSymbol* ModuleSymbol(uint16_t k) { return vm.module[k].Symbol(); }

// The symbol operand at the instruction pointer, which moves past it: a
// 16-bit index into the module's symbols, or a 32-bit symbol reference.
inline DynSymbol* SymOperand() {
  DynSymbol* s = ModuleSymbol(ReadU16(vm.ip));
  vm.ip += 2;
  return s;
}
inline DynSymbol* SymPtrOperand() {
  auto* s = static_cast<DynSymbol*>(platform::CagePtr(ReadU32(vm.ip)));
  vm.ip += 4;
  return s;
}

}  // namespace xrt
