#pragma once
// The macro compiler: turns an expression held in a string into pcode at
// run time. Used by the macro opcodes, TYPE and the database drivers (key
// and filter expressions).
//
// The code it answers is ordinary pcode except that every symbol operand is
// the 4-byte DynSymbol form, and it ends with ENDPROC. Run it with
// PcodeRun(code, registry.areaStart) while VF_RUNTIME is set in vm.flags, so
// that string literals and block bodies are copied out before the buffer is
// freed; the value of the expression is then on top of the stack.
#include <cstdint>

namespace xrt {

struct Expression;  // a node of the parse tree (macro/tree.h)
struct CodeBuffer;  // growable pcode buffer (macro/tree.h)

// Compiles length bytes of text. With assignment set, a root alias node
// (A->x, M->x, FIELD->x ...) compiles as a store of the value already on the
// stack; every other root compiles as a read. Answers a buffer from MemAlloc
// and its length in *codeLength, or null for any failure (nothing is raised
// and nothing is written). The caller frees the buffer with MemFree.
[[nodiscard]] uint8_t* MacroCompile(const char* text, uint32_t length, bool assignment,
                                    uint32_t* codeLength);

// Appends the code of node to code; 0 on success, nonzero when the node
// cannot be compiled.
[[nodiscard]] uint8_t PushExpression(CodeBuffer& code, const Expression* node);

// Frees node, its texts and lists and every node under it (null is ignored).
void FreeExpression(Expression* node);

}  // namespace xrt
