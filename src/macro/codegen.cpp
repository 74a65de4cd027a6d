// Code generation: an Expression tree to pcode with symbol-pointer operands.
#include <cstdio>
#include <cstring>

#include "error/error.h"
#include "macro/parser.h"
#include "macro/tree.h"
#include "core/opcodes.h"
#include "core/symbols.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Walks an Expression tree and emits pcode for a stack machine into a CodeBuffer. PushExpression
// is the reading side: it chooses by node kind and recurses into the operands. StoreInto is the
// writing side: it emits code that pops the value on top of the stack into a target, and uses the
// reading side for indexes and computed names. PushAssignment joins the two. A failure is passed
// straight up and leaves half-written code in the buffer, which the caller must discard. The block
// being compiled travels in c.block and decides which names are parameters.
constexpr uint8_t kOk = 0;
// Non-zero, so a chain of calls joined by || stops at the first failure.
constexpr uint8_t kFail = 1;
constexpr uint32_t kPiece = 255;        // longest PUSHSTR
constexpr uint32_t kMessageKept = 57;   // characters of a message name

// The text is copied so that it can be cut and terminated. Names that agree in their first
// kNameLength characters end up as the same symbol.
DynSymbol* SymbolOf(const char* text, uint32_t length) {
  char name[kNameLength + 1];
  const uint32_t n = length < kNameLength ? length : kNameLength;
  std::memcpy(name, text, n);
  name[n] = '\0';
  return FindOrCreateSymbol(name);
}

// 1-based index of name among the parameters of the innermost block; 0
// when it is none of them.
uint16_t ParamIndex(const CodeBuffer& c, const Expression* name) {
  // A name that belongs only to an enclosing block is not found here, so its callers compile it as
  // a variable.
  if (!c.block) return 0;
  const ExprList& params = c.block->params;
  for (uint16_t i = 0; i < params.count; ++i) {
    const Expression* p = params.items[i];
    if (p->length == name->length && std::memcmp(p->text, name->text, name->length) == 0)
      return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

// These literals can travel as the 16-bit operand of an array opcode instead of being pushed
// first. The node kind decides, so an NK_INTEGER index takes the general path.
bool IsSmallLiteral(const Expression* n) {
  return n->kind == NK_ZERO || n->kind == NK_ONE || n->kind == NK_SMALLINT;
}
uint16_t SmallValue(const Expression* n) { return static_cast<uint16_t>(n->number); }

uint8_t PushAll(CodeBuffer& c, const ExprList& list) {
  for (uint16_t i = 0; i < list.count; ++i)
    if (PushExpression(c, list.items[i])) return kFail;
  return kOk;
}

// The items with POP between them: the last value stays.
uint8_t PushSequence(CodeBuffer& c, const ExprList& list) {
  for (uint16_t i = 0; i < list.count; ++i) {
    // Three items give a, POP, b, POP, c. An empty list emits nothing and still succeeds.
    if (i) c.Op(OP_POP);
    if (PushExpression(c, list.items[i])) return kFail;
  }
  return kOk;
}

// A text as string literals: one PUSHSTR below 256 bytes, else 255-byte
// pieces joined by ADD.
void PushText(CodeBuffer& c, const char* text, uint32_t length) {
  uint32_t done = 0;
  // The body runs at least once, so an empty text still gives a PUSHSTR of length 0. A text of 600
  // bytes gives pieces of 255, 255 and 90 with two ADDs.
  do {
    const uint32_t n = length - done < kPiece ? length - done : kPiece;
    // Room for the opcode, the length byte, the n bytes and the closing zero.
    c.Reserve(n + 3);
    c.OpByte(OP_PUSHSTR, static_cast<uint8_t>(n));
    c.Raw(text + done, n);
    c.Op(0);
    // Joining after each later piece keeps a single string on the stack between pieces.
    if (done) c.Op(OP_ADD);
    done += n;
  } while (done < length);
}

// A string node; evalName adds the evaluate-as-name step of a string made
// from an identifier containing "&".
uint8_t PushString(CodeBuffer& c, const Expression* n, bool evalName) {
  const bool fromName = n->flags & EF_MACROTEXT;
  if (fromName && n->length > kPiece) return kFail;  // no name is that long
  PushText(c, n->text, n->length);
  // A text of more than one piece gets no macro step, even when it contains "&".
  if (n->length > kPiece) return kOk;
  if (fromName) {
    // When storing, evalName is false, so the name itself stays on the stack for MACROPOP.
    if (evalName && (n->flags & EF_EVALNAME)) c.Op(OP_MACROPUSH);
  } else if (std::memchr(n->text, '&', n->length)) {
    c.Op(OP_MACROTEXT);
  }
  return kOk;
}

uint8_t PushName(CodeBuffer& c, const Expression* n) {
  // A block parameter hides a variable of the same name.
  if (uint16_t k = ParamIndex(c, n)) c.OpU16(OP_PUSHLOCAL, k);
  else c.OpSymbol(OP_PUSHVARIABLE_P, SymbolOf(n->text, n->length));
  // For &name the variable's value is the text to evaluate, so it is read first and then run as a
  // macro.
  if (n->macro) c.Op(OP_MACROPUSH);
  return kOk;
}

// The body's size is unknown until it has been emitted, so PUSHBLOCK goes out with a zero operand
// that is patched at the end.
uint8_t PushBlock(CodeBuffer& c, const Expression* n) {
  c.OpU16(OP_PUSHBLOCK, 0);
  // Just past the operand, so the operand lies at start - 2. With one parameter and a 7-byte body
  // the size is 3 for FRAME, 7 and 1 for ENDBLOCK, 11 in all.
  const uint32_t start = c.length;
  if (n->params.count) {
    c.OpByte(OP_FRAME, static_cast<uint8_t>(n->params.count));
    c.Op(0);
  }
  const Expression* outer = c.block;
  c.block = n;
  const uint8_t s = PushSequence(c, n->list);
  // Restored before the status is tested, so the enclosing block is current again on failure too.
  c.block = outer;
  if (s) return kFail;
  c.Op(OP_ENDBLOCK);
  const uint32_t size = c.length - start;
  // The operand has 16 bits; a larger body must fail here, since its size would be cut.
  if (size > 0xFFFF) return kFail;
  c.PutU16(start - 2, static_cast<uint16_t>(size));
  return kOk;
}

// Base, then every index but the last as a read (all of them with
// `last` set).
uint8_t PushIndexes(CodeBuffer& c, const Expression* n, bool last) {
  if (PushExpression(c, n->left)) return kFail;
  // Without `last` the list must hold at least one index, and the caller emits the final one
  // itself.
  const uint16_t upTo = static_cast<uint16_t>(last ? n->list.count : n->list.count - 1);
  for (uint16_t i = 0; i < upTo; ++i) {
    const Expression* x = n->list.items[i];
    if (IsSmallLiteral(x)) {
      c.OpU16(OP_ARRAYGETN, SmallValue(x));
    } else {
      if (PushExpression(c, x)) return kFail;
      c.Op(OP_ARRAYGET);
    }
  }
  return kOk;
}

// Patches the REL operand at `at` to jump to the current end of the code.
uint8_t PatchJump(CodeBuffer& c, uint32_t at) {
  // Counted from the byte after the two-byte operand: an operand at 10 with the code ending at 20
  // gives 8.
  const uint32_t distance = c.length - (at + 2);
  if (distance > 0x7FFF) return kFail;
  c.PutU16(at, static_cast<uint16_t>(distance));
  return kOk;
}

// IIF(condition, then, else) as a jump pair.
uint8_t PushIif(CodeBuffer& c, const Expression* n) {
  if (n->list.count != 3) return kFail;
  Expression* const* a = n->list.items;
  if (PushExpression(c, a[0])) return kFail;
  c.OpU16(OP_JUMPFALSE, 0);
  // Offset of the operand just written as 0, kept for PatchJump.
  const uint32_t toElse = c.length - 2;
  if (PushExpression(c, a[1])) return kFail;
  c.OpU16(OP_JUMP, 0);
  const uint32_t toEnd = c.length - 2;
  // The else jump is patched only after the JUMP that ends the then part, so a false condition
  // lands behind that JUMP. The second patch waits for the else part and makes the then part skip
  // it.
  if (PatchJump(c, toElse) || PushExpression(c, a[2]) || PatchJump(c, toEnd)) return kFail;
  return kOk;
}

uint8_t PushOrdinaryCall(CodeBuffer& c, const Expression* n, const char* name, uint32_t length) {
  // A name with "&" is known only at run time, so its text is pushed and turned into a symbol
  // there. Otherwise the symbol is fixed now.
  if (std::memchr(name, '&', length)) {
    PushText(c, name, length);
    c.Op(OP_MACROSYM);
    c.Op(OP_PUSHNIL);
  } else {
    c.OpSymbol(OP_PUSHFUNC_P, SymbolOf(name, length));
  }
  if (PushAll(c, n->list)) return kFail;
  c.OpU16(OP_FUNCALL, n->list.count);
  return kOk;
}

// The node's code selects the form: 0 is a call by name, OP_EVALBLOCK evaluates a block, and any
// other value is the inline opcode itself.
uint8_t PushCall(CodeBuffer& c, const Expression* n) {
  if (n->code == 0) {
    // Compiled as jumps, these two evaluate only the chosen branch, which an ordinary call could
    // not do.
    const bool iif = !n->macro && (std::strcmp(n->text, "IF") == 0 || std::strcmp(n->text, "IIF") == 0);
    return iif ? PushIif(c, n) : PushOrdinaryCall(c, n, n->text, n->length);
  }
  if (n->code == OP_EVALBLOCK) {
    // The block goes in the self slot of an EVAL frame.
    c.OpSymbol(OP_PUSHSYM_P, SymbolOf("EVAL", 4));
    if (PushAll(c, n->list)) return kFail;
    // The first item is the block itself and is not counted as an argument: EVAL(b, 1, 2) gives 2.
    c.OpU16(OP_EVALBLOCK, static_cast<uint16_t>(n->list.count - 1));
    return kOk;
  }
  const OpcodeHandler h = OpcodeDispatch[n->code];
  if (!h || h == InvalidOpcode) {
    // No handler in this machine: call the function by its full name.
    const char* name = InlineFunctionName(n->code, n->list.count);
    // The name is the first table entry with this code and count. RECCOUNT() shares code 0x89 with
    // LASTREC(), so it would be called as LASTREC. Null means that no entry fits.
    if (!name) return kFail;
    return PushOrdinaryCall(c, n, name, static_cast<uint32_t>(std::strlen(name)));
  }
  if (PushAll(c, n->list)) return kFail;
  // No count is emitted, as functions with a range of counts have a separate opcode for each one.
  c.Op(n->code);
  return kOk;
}

// A setter is the message name with "_" in front, so assigning to NAME sends _NAME. The name is
// cut to kMessageKept characters before the prefix is added, and SymbolOf then applies its own
// limit.
void PushMessage(CodeBuffer& c, const Expression* send, bool setter) {
  char name[kMessageKept + 2];
  uint32_t n = send->length < kMessageKept ? send->length : kMessageKept;
  uint32_t at = 0;
  if (setter) name[at++] = '_';
  std::memcpy(name + at, send->text, n);
  c.OpSymbol(OP_PUSHSYM_P, SymbolOf(name, n + at));
}

// The stack order is message symbol, receiver, arguments; the operand of SEND counts the arguments
// alone.
uint8_t PushSend(CodeBuffer& c, const Expression* n) {
  PushMessage(c, n, false);
  if (PushExpression(c, n->left) || PushAll(c, n->list)) return kFail;
  c.OpU16(OP_SEND, n->list.count);
  return kOk;
}

// --- Aliases -----------------------------------------------------------

enum class PartKind { Number, Computed, Memvar, Field, Name, Invalid };

struct AliasPart {
  PartKind kind;
  const Expression* node;  // Number, Computed: the node to push
  const char* text;        // Name: the alias name
  uint32_t length;
};

bool NameIs(const char* text, uint32_t length, const char* const* names) {
  for (; *names; ++names)
    if (std::strlen(*names) == length && std::memcmp(*names, text, length) == 0) return true;
  return false;
}

// Reading accepts more spellings than writing. MEMVAR->x reads a memory variable, but as a target
// MEMVAR is taken as an ordinary alias name.
constexpr const char* kReadMemvar[] = {"M", "MEMV", "MEMVA", "MEMVAR", nullptr};
constexpr const char* kReadField[] = {"FIEL", "FIELD", "_FIE", "_FIEL", "_FIELD", nullptr};
constexpr const char* kWriteMemvar[] = {"M", nullptr};
constexpr const char* kWriteField[] = {"FIELD", "_FIELD", nullptr};

// What the alias part of an A->X node names. In a chain A->B->X the part
// used is B.
AliasPart ClassifyPart(const Expression* a, bool fieldForm, bool writing) {
  if (IsSmallLiteral(a)) return {PartKind::Number, a, nullptr, 0};
  if (a->kind == NK_LIST) return {PartKind::Computed, a, nullptr, 0};
  const char* text;
  uint32_t length;
  if (a->kind == NK_NAME) {
    if (a->macro) return {PartKind::Computed, a, nullptr, 0};
    text = a->text;
    length = a->length;
  } else if (a->kind == NK_ALIAS && a->code == AF_FIELD) {
    text = a->text;
    length = a->length;
  } else {
    return {PartKind::Invalid, nullptr, nullptr, 0};
  }
  // The reserved words count only in the A->name form. With a list or a macro on the right they
  // are plain alias names, so PushPart is never given a Memvar or Field part.
  if (fieldForm) {
    if (NameIs(text, length, writing ? kWriteMemvar : kReadMemvar)) return {PartKind::Memvar, nullptr, text, length};
    if (NameIs(text, length, writing ? kWriteField : kReadField)) return {PartKind::Field, nullptr, text, length};
  }
  return {PartKind::Name, nullptr, text, length};
}

// Pushes the alias part. asText: a plain name goes as a string (for the
// macro opcodes, which take a string or a number), else as PUSHALIAS.
uint8_t PushPart(CodeBuffer& c, const AliasPart& p, bool asText) {
  switch (p.kind) {
    case PartKind::Number:
      return PushExpression(c, p.node);
    case PartKind::Computed:
      if (p.node->kind == NK_NAME) {  // &name: the name's text, bound at run time
        char buf[kNameLength + 2];
        buf[0] = '&';
        std::memcpy(buf + 1, p.node->text, p.node->length);
        PushText(c, buf, p.node->length + 1);
        c.Op(OP_MACROALIAS);
        return kOk;
      }
      // A list goes through PushExpression, which also adds the macro step when the list is marked
      // as a macro.
      return PushExpression(c, p.node);
    case PartKind::Name:
      // The text form is needed when the other half is also known only at run time, because both
      // then go to one macro opcode.
      if (asText) PushText(c, p.text, p.length);
      else c.OpSymbol(OP_PUSHALIAS_P, SymbolOf(p.text, p.length));
      return kOk;
    default:
      return kFail;
  }
}

// The right part of the macro form A->&name or A->&(...), as the text or
// value that names the field.
uint8_t PushMacroField(CodeBuffer& c, const Expression* right) {
  if (right->kind == NK_STRING) {
    PushText(c, right->text, right->length);
    return kOk;
  }
  return PushExpression(c, right);
}

uint8_t PushAliasRead(CodeBuffer& c, const Expression* n) {
  const AliasPart p = ClassifyPart(n->left, n->code == AF_FIELD, false);
  if (p.kind == PartKind::Invalid) return kFail;
  if (n->code == AF_LIST) {
    if (PushPart(c, p, false)) return kFail;
    // The list is evaluated between SELECTAREA and ENDALIAS, with the alias's work area selected.
    // Its last value is the result.
    c.Op(OP_SELECTAREA);
    if (PushSequence(c, n->list)) return kFail;
    c.Op(OP_ENDALIAS);
    return kOk;
  }
  if (n->code == AF_MACRO) {
    if (PushPart(c, p, true) || PushMacroField(c, n->right)) return kFail;
    c.Op(OP_MACROALIASPUSH);
    return kOk;
  }
  // Only the A->name form is left here, so the node's own text is the field name.
  DynSymbol* field = SymbolOf(n->text, n->length);
  switch (p.kind) {
    case PartKind::Memvar: c.OpSymbol(OP_PUSHMEMVAR_P, field); return kOk;
    case PartKind::Field: c.OpSymbol(OP_PUSHFIELD_P, field); return kOk;
    case PartKind::Computed:
      if (PushPart(c, p, true)) return kFail;
      // The alias is computed at run time, so the field goes as text too, pushed after the alias
      // as in the macro form above.
      PushText(c, n->text, n->length);
      c.Op(OP_MACROALIASPUSH);
      return kOk;
    default:
      if (PushPart(c, p, false)) return kFail;
      c.OpSymbol(OP_PUSHALIASFIELD_P, field);
      return kOk;
  }
}

// Stores the value on top of the stack into the alias target (and pops it).
uint8_t StoreAlias(CodeBuffer& c, const Expression* n) {
  // A->(list) is a sequence of values and names no place to store into.
  if (n->code == AF_LIST) return kFail;
  const AliasPart p = ClassifyPart(n->left, n->code == AF_FIELD, true);
  if (p.kind == PartKind::Invalid) return kFail;
  if (n->code == AF_MACRO) {
    if (PushPart(c, p, true) || PushMacroField(c, n->right)) return kFail;
    c.Op(OP_MACROALIASPOP);
    return kOk;
  }
  DynSymbol* field = SymbolOf(n->text, n->length);
  switch (p.kind) {
    case PartKind::Memvar: c.OpSymbol(OP_POPMEMVAR_P, field); return kOk;
    case PartKind::Field: c.OpSymbol(OP_POPFIELD_P, field); return kOk;
    case PartKind::Computed:
      if (PushPart(c, p, true)) return kFail;
      PushText(c, n->text, n->length);
      c.Op(OP_MACROALIASPOP);
      return kOk;
    default:
      if (PushPart(c, p, false)) return kFail;
      c.OpSymbol(OP_POPALIASFIELD_P, field);
      return kOk;
  }
}

// --- Assignments ----------------------------------------------------------

// Stores the value on top of the stack into target and pops it; fails for
// a target that cannot be assigned.
uint8_t StoreInto(CodeBuffer& c, const Expression* t) {
  switch (t->kind) {
    case NK_NAME:
      if (t->macro) {
        // For &name the variable is read, not written: its value is the text that names the real
        // target.
        if (uint16_t k = ParamIndex(c, t)) c.OpU16(OP_PUSHLOCAL, k);
        else c.OpSymbol(OP_PUSHVARIABLE_P, SymbolOf(t->text, t->length));
        c.Op(OP_MACROPOP);
      } else if (uint16_t k = ParamIndex(c, t)) {
        c.OpU16(OP_POPLOCAL, k);
      } else {
        // A bare name that is no parameter is stored as a memory variable, while reading it uses
        // PUSHVARIABLE_P.
        c.OpSymbol(OP_POPMEMVAR_P, SymbolOf(t->text, t->length));
      }
      return kOk;
    case NK_STRING:
      // Only a string made from macro text can be a target; an ordinary literal fails.
      if (!(t->flags & EF_MACROTEXT) || PushString(c, t, false)) return kFail;
      c.Op(OP_MACROPOP);
      return kOk;
    case NK_INDEX: {
      // The value already lies below. For the target a[2,3] this emits a and ARRAYGETN 2, leaving
      // the row, and then ARRAYPUTN 3 stores into it.
      if (PushIndexes(c, t, false)) return kFail;
      const Expression* x = t->list.items[t->list.count - 1];
      if (IsSmallLiteral(x)) {
        c.OpU16(OP_ARRAYPUTN, SmallValue(x));
      } else {
        if (PushExpression(c, x)) return kFail;
        c.Op(OP_ARRAYPUT);
      }
      return kOk;
    }
    case NK_LIST:
      if (t->list.count != 1) return kFail;
      if (t->macro) {  // &( ... ): the text the list computes names the target
        if (PushExpression(c, t->list.items[0])) return kFail;
        c.Op(OP_MACROPOP);
        return kOk;
      }
      // Parentheses around a single target are dropped, so (x) is stored like x.
      return StoreInto(c, t->list.items[0]);
    case NK_ALIAS:
      return StoreAlias(c, t);
    default:
      return kFail;
  }
}

// Must keep the order of the compound kinds that follow NK_ASSIGN: the first of them gives index
// 0, ADD.
constexpr uint8_t kCompoundOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POWER};

uint8_t PushAssignment(CodeBuffer& c, const Expression* n) {
  const Expression* t = n->left;
  const bool compound = n->kind != NK_ASSIGN;
  const bool send = t->kind == NK_SEND;
  // The message and its receiver must lie below the argument, so for a send they go out before the
  // value.
  if (send) {
    if (t->flags & EF_PARENS) return kFail;
    PushMessage(c, t, true);
    if (PushExpression(c, t->left)) return kFail;
  }
  // x += 2 becomes x, 2, ADD, DUP, store. The target is compiled once to read and once to store,
  // so code in its indexes is emitted twice.
  if (compound && PushExpression(c, t)) return kFail;
  if (PushExpression(c, n->right)) return kFail;
  if (compound) c.Op(kCompoundOps[n->kind - NK_ASSIGN - 1]);
  if (send) {
    // The result of the setter message serves as the value of the assignment, so no DUP is needed.
    c.OpU16(OP_SEND, 1);
    return kOk;
  }
  // An assignment is itself an expression: StoreInto pops one copy and the other remains as its
  // value.
  c.Op(OP_DUP);
  return StoreInto(c, t);
}

// Opcode of each binary operator kind, from NK_OR.
constexpr uint8_t kBinaryOps[] = {
    OP_OR, OP_AND, 0,                                              // .OR. .AND. (.NOT.)
    OP_EQ, OP_EXACTEQ, OP_LT, OP_GT, OP_LE, OP_GE, OP_NE, OP_INSTR,  // comparisons
    OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POWER,                // arithmetic
};

uint8_t WrongKind(const Expression* n) {
  char message[48];
  std::snprintf(message, sizeof message, "PushExpression() de tipo: %ld", static_cast<long>(n->kind));
  ErrorOutput(message);
  return kFail;
}

}  // namespace

uint8_t PushExpression(CodeBuffer& c, const Expression* n) {
  switch (n->kind) {
    case NK_NIL: c.Op(OP_PUSHNIL); return kOk;
    case NK_ZERO: c.Op(OP_PUSHZERO); return kOk;
    case NK_ONE: c.Op(OP_PUSHONE); return kOk;
    case NK_SMALLINT: c.OpU16(OP_PUSHUSHORT, SmallValue(n)); return kOk;
    case NK_INTEGER: c.OpU16(OP_PUSHSHORT, static_cast<uint16_t>(n->number)); return kOk;
    case NK_DOUBLE: {
      const uint8_t shape[2] = {static_cast<uint8_t>(n->width), static_cast<uint8_t>(n->decimals)};
      // Laid out as the opcode, one byte each for width and decimals, then the 8 bytes of the
      // double as they lie in memory.
      c.Op(OP_PUSHDBL);
      c.Raw(shape, 2);
      c.Raw(&n->number, 8);
      return kOk;
    }
    case NK_EMPTYSTR: c.Op(OP_PUSHEMPTYSTR); return kOk;
    case NK_STRING: return PushString(c, n, true);
    case NK_BLOCK: return PushBlock(c, n);
    case NK_LOGICAL: c.Op(n->code ? OP_PUSHTRUE : OP_PUSHFALSE); return kOk;
    case NK_ARRAY:
      if (PushAll(c, n->list)) return kFail;
      c.OpU16(OP_ARRAYLIT, n->list.count);
      return kOk;
    case NK_NAME: return PushName(c, n);
    case NK_REF:
      if (uint16_t k = ParamIndex(c, n)) c.OpU16(OP_PUSHLOCALREF, k);
      else c.OpSymbol(OP_PUSHMEMVARREF_P, SymbolOf(n->text, n->length));
      return kOk;
    case NK_INDEX: return PushIndexes(c, n, true);
    case NK_CALL: return PushCall(c, n);
    case NK_LIST:
      if (PushSequence(c, n->list)) return kFail;
      // For &( ... ) the last value of the list is the text to evaluate.
      if (n->macro) c.Op(OP_MACROPUSH);
      return kOk;
    case NK_SEND: return PushSend(c, n);
    case NK_ALIAS: return PushAliasRead(c, n);
    case NK_NOT:
    case NK_NEGATE:
      if (PushExpression(c, n->left)) return kFail;
      c.Op(n->kind == NK_NOT ? OP_NOT : OP_NEGATE);
      return kOk;
    case NK_INC:
    case NK_DEC:
      // Increments and decrements are refused when read, without a message.
      return kFail;
    default:
      break;
  }
  if (IsAssignment(n->kind)) return PushAssignment(c, n);
  if (n->kind >= NK_OR && n->kind <= NK_POW) {
    // Both operands are always evaluated before the operator, for .AND. and .OR. as well.
    if (PushExpression(c, n->left) || PushExpression(c, n->right)) return kFail;
    // Indexed by the distance from NK_OR. The 0 entry at .NOT. is never emitted, because NK_NOT is
    // handled above.
    c.Op(kBinaryOps[n->kind - NK_OR]);
    return kOk;
  }
  return WrongKind(n);
}

// The emitted code expects the value to store to be on the stack already when it runs.
uint8_t StoreExpression(CodeBuffer& code, const Expression* target) { return StoreInto(code, target); }

}  // namespace xrt
