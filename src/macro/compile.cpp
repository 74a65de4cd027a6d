// The compile entry: text to a code buffer the caller runs and frees.
#include <cstring>

#include "macro/macro.h"
#include "macro/parser.h"
#include "core/memory.h"
#include "core/opcodes.h"

namespace xrt {
namespace {

// Longest text compiled; keeps every size computation far from overflow.
constexpr uint32_t kMaxText = 1u << 24;

// Root kinds that compile for reading: not a reference, a send, an
// assignment, "=" or an increment (inside parentheses they are a list).
bool AcceptedRoot(uint8_t kind) {
  return kind != NK_REF && kind != NK_SEND && !IsAssignment(kind) && kind != NK_EQ &&
         kind != NK_INC && kind != NK_DEC;
}

uint8_t* Compile(const char* text, uint32_t length, bool assignment, uint32_t* codeLength,
                 const MacroPolicy* policy, std::string* refused) {
  if (codeLength) *codeLength = 0;
  if (!text || length > kMaxText) return nullptr;
  TokenList tokens;
  if (!Tokenize(text, length, tokens)) return nullptr;
  uint32_t position = 0;
  // The validating pass allocates nothing, so a text that does not parse
  // costs no allocation at all.
  if (!ParseExpression(tokens.tokens, position, false) || tokens.tokens[position].kind != TK_END)
    return nullptr;
  position = 0;
  Parsed root = ParseExpression(tokens.tokens, position, true);
  if (!root || tokens.tokens[position].kind != TK_END || !AcceptedRoot(root.kind)) return nullptr;
  if (policy) {
    std::string offender;
    if (!MacroAllowed(root.node.get(), *policy, offender)) {
      if (refused) *refused = offender.empty() ? std::string("?") : offender;
      return nullptr;
    }
  }
  CodeBuffer code;
  const uint8_t status =
      assignment ? StoreExpression(code, root.node.get()) : PushExpression(code, root.node.get());
  root.node.reset();
  if (status) return nullptr;
  code.Op(OP_ENDPROC);
  auto* out = static_cast<uint8_t*>(MemAlloc(code.length));
  std::memcpy(out, code.data, code.length);
  if (codeLength) *codeLength = code.length;
  return out;
}

}  // namespace

uint8_t* MacroCompile(const char* text, uint32_t length, bool assignment, uint32_t* codeLength) {
  return Compile(text, length, assignment, codeLength, nullptr, nullptr);
}

uint8_t* MacroCompileRestricted(const char* text, uint32_t length, const MacroPolicy& policy,
                                uint32_t* codeLength, std::string* refused) {
  if (refused) refused->clear();
  return Compile(text, length, false, codeLength, &policy, refused);
}

}  // namespace xrt
