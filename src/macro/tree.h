#pragma once
// The parse tree of a macro text and the code buffer it compiles into.
#include <cstdint>
#include <memory>

#include "macro/macro.h"

namespace xrt {

// Node kinds; the numbers also drive precedence and the root rules.
enum NodeKind : uint8_t {
  NK_NIL = 1,
  NK_ZERO = 2,      // integer literal 0
  NK_ONE = 3,       // integer literal 1
  NK_SMALLINT = 4,  // 2-9999
  NK_INTEGER = 5,   // 10000-32767
  NK_DOUBLE = 6,    // decimal point, or 32768 and above
  NK_EMPTYSTR = 7,
  NK_STRING = 8,
  NK_BLOCK = 9,
  NK_LOGICAL = 10,
  NK_ARRAY = 11,
  NK_NAME = 12,
  NK_REF = 13,      // @name
  NK_INDEX = 14,
  NK_CALL = 15,
  NK_LIST = 16,     // ( ... )
  NK_SEND = 17,
  NK_ALIAS = 18,
  NK_ASSIGN = 21,   // := += -= *= /= %= ^= are 21-27
  NK_POWASSIGN = 27,
  NK_OR = 28,
  NK_AND = 29,
  NK_NOT = 30,
  NK_EQ = 31,       // = == < > <= >= <> $ are 31-38
  NK_EXACTEQ = 32,
  NK_INSTR = 38,
  NK_ADD = 39,      // + - * / % ** are 39-44
  NK_SUB = 40,
  NK_MUL = 41,
  NK_POW = 44,
  NK_NEGATE = 45,
  NK_INC = 46,      // prefix ++
  NK_DEC = 47,      // prefix --
  NK_POSTINC = 48,  // postfix ++ (compiled code only)
  NK_POSTDEC = 49,  // postfix --
};
inline constexpr uint8_t kLastNodeKind = NK_POSTDEC;

inline bool IsAssignment(uint8_t kind) { return kind >= NK_ASSIGN && kind <= NK_POWASSIGN; }

// Binding level of a kind for Combine (higher binds tighter); 2 = operand.
inline uint8_t LevelOf(uint8_t kind) {
  if (IsAssignment(kind)) return 1;
  if (kind == NK_OR || kind == NK_AND) return kind;
  if (kind >= NK_EQ && kind <= NK_INSTR) return 31;
  if (kind == NK_ADD || kind == NK_SUB) return 39;
  if (kind >= NK_MUL && kind < NK_POW) return 41;
  if (kind == NK_POW) return 44;
  return 2;
}

// Alias right-part forms.
enum AliasForm : uint8_t { AF_FIELD = 0, AF_LIST = 1, AF_MACRO = 2 };

// Node flags.
inline constexpr uint8_t EF_MACROTEXT = 0x01;  // string made from an identifier with "&"
inline constexpr uint8_t EF_EVALNAME = 0x02;   // string evaluated as a name (MACROPUSH)
inline constexpr uint8_t EF_PARENS = 0x04;     // send written with "(" arguments ")"

// A growable list of nodes: capacity 4, grown by 4.
struct ExprList {
  Expression** items = nullptr;
  uint16_t count = 0;
  uint16_t capacity = 0;
};

// One node. The fields used depend on the kind:
//   literals      number (value), width, decimals; logical: value
//   string, name, reference, call, send, alias field: text, length
//   block         params (name nodes), list (expressions)
//   array, list   list
//   index         left (base), list (indexes)
//   call          list (arguments), code (inline code, 0 ordinary)
//   send          left (object), text (message), list (arguments)
//   alias         left (alias part), form; field: text; list: list;
//                 macro: right (the primary after "&")
//   binary        left, right; unary: left
struct Expression {
  uint8_t kind;
  uint8_t macro;      // written with "&" (name, call, list) or from an "&" identifier
  uint8_t flags;      // EF_*
  uint8_t code;       // call: inline code; alias: form; logical: value
  uint16_t width;
  uint16_t decimals;
  uint32_t length;    // of text
  char* text;         // owned, NUL-terminated
  double number;
  Expression* left;
  Expression* right;
  ExprList list;
  ExprList params;
};

// Node constructors; nodes and texts come from the memory manager.
Expression* NewNode(uint8_t kind);
// Copies length bytes of text (prefixed by "&" when amp is set) into the node.
void SetText(Expression* node, const char* text, uint32_t length, bool amp = false);
void ListAppend(ExprList& list, Expression* node);

struct ExpressionFree {
  void operator()(Expression* node) const { FreeExpression(node); }
};
using OwnedExpression = std::unique_ptr<Expression, ExpressionFree>;

// The pcode being generated: small codes stay in the inline buffer.
struct CodeBuffer {
  CodeBuffer() = default;
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;
  ~CodeBuffer();

  void Reserve(uint32_t more);
  void Op(uint8_t op) {
    Reserve(1);
    data[length++] = op;
  }
  void OpByte(uint8_t op, uint8_t b) {
    Reserve(2);
    data[length++] = op;
    data[length++] = b;
  }
  void OpU16(uint8_t op, uint16_t v) {
    Reserve(3);
    data[length++] = op;
    PutU16(length, v);
    length += 2;
  }
  void OpSymbol(uint8_t op, const void* symbol);
  void Raw(const void* bytes, uint32_t n);
  void PutU16(uint32_t at, uint16_t v) {
    data[at] = static_cast<uint8_t>(v);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  uint8_t* data = inline_;
  uint32_t length = 0;
  uint32_t capacity = sizeof inline_;
  const Expression* block = nullptr;  // innermost block whose body is being generated

 private:
  uint8_t inline_[512];
};

// Appends the code that stores the value on top of the stack into target
// and pops it; nonzero when target cannot be assigned.
[[nodiscard]] uint8_t StoreExpression(CodeBuffer& code, const Expression* target);

}  // namespace xrt
