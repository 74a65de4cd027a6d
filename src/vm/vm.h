#pragma once
// The interpreter loop and its opcode groups.
#include <cstdint>

#include "core/opcode_table.h"
#include "core/registers.h"
#include "core/stack.h"

namespace xrt {

// Routines of the layers above that opcodes call, registered at start-up.
struct VmHooks {
  void (*idle)(uint16_t mask) = nullptr;  // IDLE: the idle tasks
  // The macro compiler: pcode for the text (owned by the caller), or null.
  uint8_t* (*macroCompile)(const char* text, uint32_t length, bool assignment, uint32_t* codeLength) = nullptr;
  // The debugger: called by LINE after vm.line is set, with the registers
  // saved (the loop sends every LINE to its handler while this is set).
  void (*line)() = nullptr;
};
inline VmHooks vmHooks;

// Fills the opcode table (once per machine start).
void BuildOpcodeTable();

// Runs pcode until ENDPROC/ENDBLOCK (answers 0) or an unwinding that no
// recover point of this level catches (answers 0xFFFF).
[[nodiscard]] uint16_t PcodeRun(const uint8_t* pcode, SymbolRecord* module);

// Machine release: drops every temporary value cell.
void ReleaseTempValues();

// Makes the translated form of the linked program's pcode, once its symbol
// operands are relocated (vm/translate.h); a program that cannot be
// translated runs as it is. The pcode must outlive the translation.
void TranslateProgram(const uint8_t* pcode, uint32_t size);
// Frees the translated form; done with the linked program.
void ReleaseTranslation();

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
