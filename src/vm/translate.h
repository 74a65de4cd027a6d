#pragma once
// The translated form of a linked program: a copy of its pcode, byte for
// byte, in which the first opcode of each frequent sequence is replaced by a
// fused opcode that runs the whole sequence in one dispatch.
//
// Rules:
//  1. Only the first opcode byte of a sequence changes; its operands and the
//     instructions after it stay as they are, so a jump into the middle of a
//     sequence, an operand read by a handler and every offset keep their
//     meaning, and the copy has the original's layout.
//  2. A fused opcode checks every condition of the whole sequence before it
//     changes anything; when one fails it runs the first instruction alone,
//     as the original would.
//  3. Fused opcodes use numbers that are no opcode (0xD0 and up) and appear
//     only in the copy; the loop dispatches them only for code in the copy.
//     A program with a byte that is no opcode is not translated.
//  4. The function entries of the program name the copy, so that a call
//     goes straight to the translated pcode.
#include <cstdint>

namespace xrt {

// The six comparisons, in the order of the fused compare-and-jump numbers.
#define XRT_FUSED_COMPARES(X) X(LT, <) X(LE, <=) X(GT, >) X(GE, >=) X(EQ, ==) X(NE, !=)

enum FusedOpcode : uint8_t {
  // PUSHLOCAL a, PUSHLOCAL b, <compare>, JUMPFALSE/JUMPTRUE: 0xD0 + 2 * compare + (JUMPTRUE).
  FOP_LOCALS_COMPARE_JUMP = 0xD0,
  // PUSHLOCAL a, PUSHSHORT k, <compare>, JUMPFALSE/JUMPTRUE: numbered the same way.
  FOP_CONST_COMPARE_JUMP = 0xDC,
  FOP_ADD_LOCALS_POP = 0xE8,  // PUSHLOCAL a, PUSHLOCAL b, ADD, POPLOCAL c
  FOP_SUB_LOCALS_POP,         // PUSHLOCAL a, PUSHLOCAL b, SUB, POPLOCAL c
  FOP_INC_LOCAL_POP,          // PUSHLOCAL a, INC, POPLOCAL c
  FOP_DEC_LOCAL_POP,          // PUSHLOCAL a, DEC, POPLOCAL c
  FOP_ADD_CONST,              // PUSHLOCAL a, PUSHSHORT k, ADD
  FOP_SUB_CONST,              // PUSHLOCAL a, PUSHSHORT k, SUB
  FOP_ADD_ONE,                // PUSHLOCAL a, PUSHONE, ADD
  FOP_SUB_ONE,                // PUSHLOCAL a, PUSHONE, SUB
  FOP_LOCALS_ARRAYGET,        // PUSHLOCAL a, PUSHLOCAL i, ARRAYGET
  FOP_ADD_POP,                // ADD, POPLOCAL c
  FOP_LOCAL_RETURN,           // PUSHLOCAL a, POPRETURN
  FOP_ADD_LOCALS,             // PUSHLOCAL a, PUSHLOCAL b, ADD
  // The step and test of FOR ... NEXT: a JUMP to PUSHLOCAL i, INC, POPLOCAL i,
  // PUSHLOCAL i, PUSHLOCAL n (or PUSHSHORT k), GT, JUMPTRUE past the loop.
  FOP_FOR_NEXT_LOCAL,
  FOP_FOR_NEXT_CONST,
  FOP_MOD_CONST,              // PUSHLOCAL a, PUSHSHORT k, MOD
  FOP_LOCALS_ARRAYPUT,        // PUSHLOCAL v, PUSHLOCAL a, PUSHLOCAL i, ARRAYPUT
  FOP_LOCALS_AADD_POP,        // PUSHLOCAL a, PUSHLOCAL v, AADD, POP
  FOP_END,                    // first number past the fused opcodes
};

struct Translation {
  const uint8_t* original = nullptr;  // the linked pcode
  uint8_t* copy = nullptr;            // its translated form (in the cage), or null
  uint32_t size = 0;                  // bytes of both
};
inline Translation translation;

// The translated address of pcode in the linked program, or null for pcode
// outside it (run as it is).
inline const uint8_t* TranslatedFrom(const uint8_t* pcode) {
  uintptr_t off = reinterpret_cast<uintptr_t>(pcode) - reinterpret_cast<uintptr_t>(translation.original);
  return off < translation.size ? translation.copy + off : nullptr;
}
// Whether pcode lies in the translated copy.
inline bool InTranslation(const uint8_t* pcode) {
  uintptr_t off = reinterpret_cast<uintptr_t>(pcode) - reinterpret_cast<uintptr_t>(translation.copy);
  return off < translation.size;
}

}  // namespace xrt
