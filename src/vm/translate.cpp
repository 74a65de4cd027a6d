// Translating the linked program into its fused form (see translate.h).
#include "vm/translate.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/functions.h"
#include "core/opcode_table.h"
#include "core/opcodes.h"
#include "platform/cage.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// The length of the instruction at `at`, or 0 when it is no opcode or runs
// past the end. A block's body is code: its length prefix alone is counted.
uint32_t InstructionLength(const uint8_t* code, uint32_t at, uint32_t size) {
  const OpcodeInfo& info = InfoOf(code[at]);
  if (!info.mnemonic) return 0;
  uint32_t n = 1 + OperandPrefixSize(info.kind);
  // The length byte is read only when it lies inside the program, so a string opcode in the last
  // byte reads nothing past the end.
  if (info.kind == OperandKind::STR && at + 1 < size) n += code[at + 1] + 1u;
  return at + n <= size ? n : 0;
}

// The answers follow the order of XRT_FUSED_COMPARES, since FusedAt computes the fused number from
// them.
int CompareIndex(uint8_t op) {
  switch (op) {
    case OP_LT: return 0;
    case OP_LE: return 1;
    case OP_GT: return 2;
    case OP_GE: return 3;
    case OP_EQ: return 4;
    case OP_NE: return 5;
    default: return -1;
  }
}

int JumpIndex(uint8_t op) { return op == OP_JUMPFALSE ? 0 : op == OP_JUMPTRUE ? 1 : -1; }

// Whether the JUMP at instruction i goes back to the step and test of a
// FOR ... NEXT over one local counter: the fused opcode for it, or 0.
uint8_t ForNextAt(const uint8_t* code, const std::vector<uint32_t>& at, size_t i) {
  const uint32_t from = at[i];
  const int64_t target = int64_t{from} + 3 + static_cast<int16_t>(code[from + 1] | code[from + 2] << 8);
  auto t = std::lower_bound(at.begin(), at.end(), target);
  if (t == at.end() || *t != target || at.end() - t < 7) return 0;
  const uint32_t* k = &*t;
  const uint8_t shape[] = {OP_PUSHLOCAL, OP_INC, OP_POPLOCAL, OP_PUSHLOCAL, 0, OP_GT, OP_JUMPTRUE};
  for (int n = 0; n < 7; ++n)
    if (shape[n] && code[k[n]] != shape[n]) return 0;
  // Consecutive instructions (the offsets the loop reads them at), one counter.
  const uint32_t b = k[0];
  if (k[1] != b + 3 || k[2] != b + 4 || k[3] != b + 7 || k[4] != b + 10 || k[5] != b + 13 || k[6] != b + 14)
    return 0;
  auto operand = [&](uint32_t off) { return code[off + 1] | code[off + 2] << 8; };
  if (operand(k[2]) != operand(k[0]) || operand(k[3]) != operand(k[0])) return 0;
  // A limit that is the counter itself is read after the step: left as it is.
  if (code[k[4]] == OP_PUSHLOCAL) return operand(k[4]) == operand(k[0]) ? 0 : FOP_FOR_NEXT_LOCAL;
  if (code[k[4]] == OP_PUSHSHORT) return FOP_FOR_NEXT_CONST;
  return 0;
}

// The fused opcode for the sequence that starts with instruction i, or 0.
uint8_t FusedAt(const uint8_t* code, const std::vector<uint32_t>& at, size_t i) {
  auto op = [&](size_t k) -> int { return i + k < at.size() ? code[at[i + k]] : -1; };
  if (op(0) == OP_JUMP) return ForNextAt(code, at, i);
  if (op(0) == OP_ADD && op(1) == OP_POPLOCAL) return FOP_ADD_POP;
  if (op(0) != OP_PUSHLOCAL) return 0;
  const int second = op(1), third = op(2);
  if (second == OP_POPRETURN) return FOP_LOCAL_RETURN;
  if (second == OP_INC && third == OP_POPLOCAL) return FOP_INC_LOCAL_POP;
  if (second == OP_DEC && third == OP_POPLOCAL) return FOP_DEC_LOCAL_POP;
  if (second == OP_PUSHONE && third == OP_ADD) return FOP_ADD_ONE;
  if (second == OP_PUSHONE && third == OP_SUB) return FOP_SUB_ONE;
  if (second == OP_PUSHLOCAL || second == OP_PUSHSHORT) {
    const bool locals = second == OP_PUSHLOCAL;
    const int c = third >= 0 ? CompareIndex(static_cast<uint8_t>(third)) : -1;
    const int j = op(3) >= 0 ? JumpIndex(static_cast<uint8_t>(op(3))) : -1;
    if (c >= 0 && j >= 0)
      return static_cast<uint8_t>((locals ? FOP_LOCALS_COMPARE_JUMP : FOP_CONST_COMPARE_JUMP) + 2 * c + j);
    if (locals && third == OP_ADD && op(3) == OP_POPLOCAL) return FOP_ADD_LOCALS_POP;
    if (locals && third == OP_SUB && op(3) == OP_POPLOCAL) return FOP_SUB_LOCALS_POP;
    if (locals && third == OP_ADD) return FOP_ADD_LOCALS;
    if (locals && third == OP_PUSHLOCAL && op(3) == OP_ARRAYPUT) return FOP_LOCALS_ARRAYPUT;
    if (locals && third == OP_AADD && op(3) == OP_POP) return FOP_LOCALS_AADD_POP;
    if (!locals && third == OP_MOD) return FOP_MOD_CONST;
    if (locals && third == OP_ARRAYGET) return FOP_LOCALS_ARRAYGET;
    if (!locals && third == OP_ADD) return FOP_ADD_CONST;
    if (!locals && third == OP_SUB) return FOP_SUB_CONST;
  }
  return 0;
}

}  // namespace

void TranslateProgram(const uint8_t* pcode, uint32_t size) {
  // Puts the function entries back on the old original before a new copy takes over.
  ReleaseTranslation();
  for (unsigned op = FOP_LOCALS_COMPARE_JUMP; op < FOP_END; ++op)
    if (OpcodeDispatch[op] != InvalidOpcode) return;  // a layer took the number
  // The whole program is split into instructions before anything is allocated or changed, so
  // giving up here leaves no trace.
  std::vector<uint32_t> at;
  for (uint32_t k = 0; k < size;) {
    uint32_t n = InstructionLength(pcode, k, size);
    if (!n) return;  // no opcode: the program runs as it is
    at.push_back(k);
    k += n;
  }
  uint32_t off = platform::CageAlloc(size);
  if (!off) return;
  auto* copy = static_cast<uint8_t*>(platform::CagePtr(off));
  std::memcpy(copy, pcode, size);
  // Matching reads the original, so sequences may overlap. In PUSHLOCAL, PUSHLOCAL, ADD, POPLOCAL
  // the first becomes FOP_ADD_LOCALS_POP and the ADD becomes FOP_ADD_POP, which serves a jump to
  // the ADD.
  for (size_t i = 0; i < at.size(); ++i)
    if (uint8_t f = FusedAt(pcode, at, i)) copy[at[i]] = f;
  // Set before the loop, because TranslatedFrom reads it. Entries whose pcode lies outside the
  // program get null and stay as they are.
  translation = Translation{pcode, copy, size};
  for (FunctionEntry& e : functions.entries)
    if (const uint8_t* t = TranslatedFrom(e.pcode)) e.pcode = t;
}

void ReleaseTranslation() {
  if (!translation.copy) return;
  // Must run while translation still names both buffers: an entry at copy + 40 goes back to
  // original + 40. Freeing first would leave entries pointing into released memory.
  for (FunctionEntry& e : functions.entries)
    if (InTranslation(e.pcode)) e.pcode = translation.original + (e.pcode - translation.copy);
  platform::CageFree(platform::CageOffset(translation.copy));
  translation = Translation{};
}

}  // namespace xrt
