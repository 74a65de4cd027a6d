#pragma once
// The machine registers and the interpreter loop.
#include <cstdint>

#include "core/item.h"
#include "core/opcodes.h"
#include "core/stack.h"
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

using OpcodeHandler = uint16_t (*)();

// 268 entries: handlers of opcodes 0-125, the 60 operation names, handlers
// of opcodes 126-207.
union OpcodeEntry {
  OpcodeHandler handler;
  const char* name;
};
inline OpcodeEntry OpcodeTable[268];

// The table the loop dispatches through: the handlers of OpcodeTable indexed
// by opcode byte (bytes 208-255 hold the invalid-opcode handler), kept in
// step with it by BuildOpcodeTable and InstallOpcode.
inline OpcodeHandler OpcodeDispatch[256];

inline OpcodeHandler HandlerOf(uint8_t op) {
  return OpcodeTable[op < 126 ? op : op + 60].handler;
}
// Operation name i (1-60) of the error-word encoding.
inline const char* OperationName(unsigned i) { return OpcodeTable[125 + i].name; }

// Fills the opcode table (once per machine start).
void BuildOpcodeTable();
// Installs a handler for an opcode (the class layer's 0xCF).
void InstallOpcode(uint8_t op, OpcodeHandler handler);
uint16_t InvalidOpcode();

// Runs pcode until ENDPROC/ENDBLOCK (answers 0) or an unwinding that no
// recover point of this level catches (answers 0xFFFF).
[[nodiscard]] uint16_t PcodeRun(const uint8_t* pcode, SymbolRecord* module);

// Operand readers at the instruction pointer.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Symbol operand k of the running module.
inline DynSymbol* ModuleSymbol(uint16_t k) { return vm.module[k].Symbol(); }

// Opcode groups fill their entries, one unit each.
void InstallCoreOpcodes();       // literals, stack, jumps, lines, statics
void InstallCallOpcodes();       // calls, frames, locals, sequences
void InstallOperatorOpcodes();   // comparisons, logic, arithmetic
void InstallInlineOpcodes();     // built-in functions as opcodes
void InstallTransformOpcode();   // TRANSFORM
void InstallMemvarOpcodes();     // memvars, aliases, PUBLIC/PRIVATE/PARAMETERS
void InstallBlockOpcodes();      // codeblocks and outer locals
void InstallArrayOpcodes();      // array access and construction
void InstallMacroOpcodes();      // macro opcodes and TYPE

}  // namespace xrt
