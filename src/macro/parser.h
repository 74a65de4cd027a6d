#pragma once
// The parser of macro texts: tokens to an Expression tree.
#include <cstdint>

#include "macro/lexer.h"
#include "macro/tree.h"

namespace xrt {

// Deepest nesting of expressions the parser follows; deeper texts fail.
// (The token limit keeps real texts well below it.)
inline constexpr int kMaxNesting = 256;

// What one parse step answers: the kind of the node (0 = failure) and, in
// the building pass, the node itself.
struct Parsed {
  uint8_t kind = 0;
  OwnedExpression node;
  explicit operator bool() const { return kind != 0; }
};

// Parses one expression starting at token *position and advances it past
// the tokens used. With build unset nothing is allocated (validating
// pass); the caller requires that this pass succeed and stop at TK_END
// before it runs the building pass. With compiled set, the forms that only
// compiled code has are taken too: postfix ++ and -- after an operand.
Parsed ParseExpression(const Token* tokens, uint32_t& position, bool build, bool compiled = false);

// The inline code of a call of a well-known function: 0 for an ordinary
// call; EVAL answers OP_EVALBLOCK. False for a table function called with
// a wrong number of arguments.
[[nodiscard]] bool InlineCode(const Expression* call, uint8_t& code);
[[nodiscard]] bool InlineCodeFor(const char* name, uint32_t length, uint32_t argc, uint8_t& code);
// The full name of the table function with inline opcode `code`, called
// by name when the machine has no handler for that opcode.
const char* InlineFunctionName(uint8_t code, uint32_t argc);

}  // namespace xrt
