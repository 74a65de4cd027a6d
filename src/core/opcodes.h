#pragma once
// Opcode numbers, operand kinds and the per-opcode description table, all
// generated from opcodes.def.
#include <cstdint>

namespace xrt {

enum class OperandKind : uint8_t { NONE, SYM, SYMPTR, U16, I16, REL, FWD, BYTE, STR, DBL, BLK, FRAME };

enum Opcode : uint8_t {
#define X(num, name, kind, pops, pushes, meaning) OP_##name = num,
#include "core/opcodes.def"
#undef X
};

// Stack counts of the opcode list that are not plain numbers.
namespace stack_count {
inline constexpr int8_t N = -1;  // the u16 operand
inline constexpr int8_t C = -2;  // the u16 operand plus the callee and self slots
inline constexpr int8_t S = -3;  // depends on the operand or the path (see verify.cpp)
}  // namespace stack_count

struct OpcodeInfo {
  const char* mnemonic;  // null for numbers that are not opcodes
  OperandKind kind;
  int8_t pops;           // Items taken from the stack, or a stack_count code
  int8_t pushes;         // Items left on it, or stack_count::S
  const char* meaning;
};

// Description of an opcode byte; bytes that are not opcodes answer an entry
// without a mnemonic.
const OpcodeInfo& InfoOf(uint8_t opcode);

// Fixed operand size in bytes for a kind; STR and BLK answer their minimum
// (the length prefix), the rest of their size comes from the pcode.
constexpr int OperandPrefixSize(OperandKind k) {
  switch (k) {
    case OperandKind::NONE: return 0;
    case OperandKind::BYTE: case OperandKind::STR: return 1;
    case OperandKind::SYMPTR: return 4;
    case OperandKind::DBL: return 10;
    default: return 2;  // SYM, U16, I16, REL, FWD, BLK, FRAME
  }
}

}  // namespace xrt
