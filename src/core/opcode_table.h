#pragma once
// The opcode table: the handler of every opcode and the 60 operation names of
// the error-word encoding. The interpreter fills it at machine start; other
// layers (the class layer's opcode) install their handlers into it.
#include <cstdint>

#include "core/opcodes.h"

namespace xrt {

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

// Fills the operation names of the table.
void InstallOperationNames();
// Installs a handler for an opcode (the class layer's 0xCF).
void InstallOpcode(uint8_t op, OpcodeHandler handler);
uint16_t InvalidOpcode();
// Whether the opcode still has the invalid-opcode handler.
inline bool OpcodeFree(uint8_t op) { return HandlerOf(op) == InvalidOpcode; }

}  // namespace xrt
