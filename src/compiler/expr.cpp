// Expression code for compiled procedures: the shared parser's tree to
// pcode with record-number operands (symbol pointers at the prompt), names
// resolved by their declarations, .AND. and .OR. short-circuited.
#include <cstring>

#include "compiler/unit.h"
#include "macro/parser.h"

namespace xrt::cc {
namespace {

// Walks the parser's tree and emits stack code: PushNode leaves a node's value on the stack,
// StoreNode takes the top value into a target, and NodeStatement runs an expression without
// leaving anything behind. The helpers recurse through PushNode and append to the Emitter that
// Unit answers, so operands go out in evaluation order. Names are looked up with Unit::Resolve,
// and the stack of open code blocks in Unit passes an inner block's use of outer locals on to the
// block around it.
constexpr uint32_t kPiece = 255;       // longest PUSHSTR
constexpr uint32_t kMessageKept = 57;  // characters of a message name

std::string TextOf(const Expression* n) { return std::string(n->text, n->length); }

bool IsSmallLiteral(const Expression* n) {
  return n->kind == NK_ZERO || n->kind == NK_ONE || n->kind == NK_SMALLINT;
}

}  // namespace

// Writes a length byte, the bytes and a closing 0 for each piece, and joins a later piece to the
// text so far with ADD: 600 bytes become 255, 255 and 90 with two ADDs. The loop tests at its end,
// so an empty text still pushes a string.
void PushText(Emitter& c, const char* text, uint32_t length) {
  uint32_t done = 0;
  do {
    const uint32_t n = length - done < kPiece ? length - done : kPiece;
    c.OpByte(OP_PUSHSTR, static_cast<uint8_t>(n));
    c.code.insert(c.code.end(), text + done, text + done + n);
    c.code.push_back(0);
    if (done) c.Op(OP_ADD);
    done += n;
  } while (done < length);
}

namespace {

void PushAll(Unit& u, const ExprList& list) {
  for (uint16_t i = 0; i < list.count; ++i) PushNode(u, list.items[i]);
}

// Each value but the last is dropped, so the list's value is that of its last expression. An empty
// list emits nothing.
void PushSequence(Unit& u, const ExprList& list) {
  for (uint16_t i = 0; i < list.count; ++i) {
    if (i) u.out().Op(OP_POP);
    PushNode(u, list.items[i]);
  }
}

// evalName is false when the text names a target to store into: StoreNode then needs the name
// itself and adds its own MACROPOP.
void PushString(Unit& u, const Expression* n, bool evalName) {
  Emitter& c = u.out();
  const bool fromName = n->flags & EF_MACROTEXT;
  PushText(c, n->text, n->length);
  // Text long enough to be split gets no macro opcode, even with an & in it.
  if (n->length > kPiece) return;
  if (fromName) {
    if (evalName && (n->flags & EF_EVALNAME)) c.Op(OP_MACROPUSH);
  } else if (std::memchr(n->text, '&', n->length)) {
    c.Op(OP_MACROTEXT);
  }
}

// Reading and storing differ for an undeclared name: here it becomes PUSHVARIABLE, left to the
// run, while StoreResolved writes a memvar. A field declared with an alias needs that alias pushed
// first.
void PushResolved(Unit& u, const std::string& name) {
  Emitter& c = u.out();
  const Resolved r = u.Resolve(name);
  switch (r.kind) {
    case Resolved::Local: c.OpU16(OP_PUSHLOCAL, r.index); break;
    case Resolved::Outer: c.OpU16(OP_PUSHOUTER, r.index); break;
    case Resolved::Static: c.OpU16(OP_PUSHSTATIC, r.index); break;
    case Resolved::Memvar: u.OpSym(OP_PUSHMEMVAR, name); break;
    case Resolved::Field:
      if (r.alias && !r.alias->empty()) {
        u.OpSym(OP_PUSHALIAS, *r.alias);
        u.OpSym(OP_PUSHALIASFIELD, name);
      } else {
        u.OpSym(OP_PUSHFIELD, name);
      }
      break;
    default: u.OpSym(OP_PUSHVARIABLE, name); break;
  }
}

void StoreResolved(Unit& u, const std::string& name) {
  Emitter& c = u.out();
  const Resolved r = u.Resolve(name);
  switch (r.kind) {
    case Resolved::Local: c.OpU16(OP_POPLOCAL, r.index); break;
    case Resolved::Outer: c.OpU16(OP_POPOUTER, r.index); break;
    case Resolved::Static: c.OpU16(OP_POPSTATIC, r.index); break;
    case Resolved::Field:
      if (r.alias && !r.alias->empty()) {
        u.OpSym(OP_PUSHALIAS, *r.alias);
        u.OpSym(OP_POPALIASFIELD, name);
      } else {
        u.OpSym(OP_POPFIELD, name);
      }
      break;
    default: u.OpSym(OP_POPMEMVAR, name); break;  // undeclared: a private of this procedure
  }
}

void PushReference(Unit& u, const Expression* n) {
  const std::string name = TextOf(n);
  const Resolved r = u.Resolve(name);
  Emitter& c = u.out();
  switch (r.kind) {
    case Resolved::Local: c.OpU16(OP_PUSHLOCALREF, r.index); break;
    case Resolved::Outer: c.OpU16(OP_PUSHOUTERREF, r.index); break;
    case Resolved::Static: c.OpU16(OP_PUSHSTATICREF, r.index); break;
    case Resolved::Field: u.Error(std::string("a field cannot be passed by reference: ") + name); break;
    default: u.OpSym(OP_PUSHMEMVARREF, name); break;
  }
}

void PushBlock(Unit& u, const Expression* n) {
  Emitter& c = u.out();
  // The size is unknown until the body is out, so 0 holds its place. It covers everything from
  // start up to and including ENDBLOCK.
  c.OpU16(OP_PUSHBLOCK, 0);
  const uint32_t start = c.Here();
  if (n->params.count) {
    c.OpByte(OP_FRAME, static_cast<uint8_t>(n->params.count));
    c.code.push_back(0);
  }
  if (!u.runtime()) c.OpU16(OP_LINE, static_cast<uint16_t>(u.statementLine()));
  // Names in the body are resolved with this block on the stack. usesOuter must be read before the
  // pop removes it.
  u.blocks().push_back(BlockScope{n, false});
  PushSequence(u, n->list);
  c.Op(OP_ENDBLOCK);
  const bool outer = u.blocks().back().usesOuter;
  u.blocks().pop_back();
  const uint32_t size = c.Here() - start;
  if (size > 0xFFFF) c.tooFar = true;
  c.PutU16(start - 2, static_cast<uint16_t>(size));
  if (outer) {
    // Emitted behind the block's counted bytes, so the surrounding code runs it and not the block.
    c.Op(OP_DETACHLOCALS);
    if (!u.blocks().empty()) u.blocks().back().usesOuter = true;  // the enclosing block needs them too
  }
}

// Base, then every index but the last (all with `last` set) as reads.
void PushIndexes(Unit& u, const Expression* n, bool last) {
  PushNode(u, n->left);
  // For a[i, 2] a read emits a, i, ARRAYGET, ARRAYGETN 2. A store stops after the first ARRAYGET,
  // so that StoreNode can finish with ARRAYPUTN 2.
  const uint16_t upTo = static_cast<uint16_t>(last ? n->list.count : n->list.count - 1);
  for (uint16_t i = 0; i < upTo; ++i) {
    const Expression* x = n->list.items[i];
    if (IsSmallLiteral(x)) {
      u.out().OpU16(OP_ARRAYGETN, static_cast<uint16_t>(x->number));
    } else {
      PushNode(u, x);
      u.out().Op(OP_ARRAYGET);
    }
  }
}

void PushIif(Unit& u, const Expression* n) {
  if (n->list.count != 3) {
    u.Error("IIF() needs three arguments");
    return;
  }
  Emitter& c = u.out();
  PushNode(u, n->list.items[0]);
  // One of the two values is computed, never both: a false condition jumps past the first value
  // and its JUMP.
  const uint32_t toElse = c.Jump(OP_JUMPFALSE);
  PushNode(u, n->list.items[1]);
  const uint32_t toEnd = c.Jump(OP_JUMP);
  c.PatchHere(toElse);
  PushNode(u, n->list.items[2]);
  c.PatchHere(toEnd);
}

// Digits count from the second character on and lower case is refused: A1 passes, 1A and a1 do
// not.
bool IsSimpleName(const std::string& s, size_t from) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || c == '_' || (i > from && c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// All three forms must leave the same stack below the arguments, because the callers add the same
// FUNCALL or DO after each. A name with & elsewhere in it, such as A&B, goes to MACROSYM as a
// whole text.
void PushOrdinaryCall(Unit& u, const Expression* n, const std::string& name) {
  if (name.size() > 1 && name[0] == '&' && IsSimpleName(name, 1)) {
    // &name(...): the function is named by the variable's value, which may be a local.
    PushResolved(u, name.substr(1));
    u.out().Op(OP_MACROSYM);
    u.out().Op(OP_PUSHNIL);
  } else if (name.find('&') != std::string::npos) {
    PushText(u.out(), name.data(), static_cast<uint32_t>(name.size()));
    u.out().Op(OP_MACROSYM);
    u.out().Op(OP_PUSHNIL);
  } else {
    u.OpSym(OP_PUSHFUNC, name);
  }
  PushAll(u, n->list);
}

// code is 0 for a call by name; otherwise it is an opcode that does the work in place, with just
// the arguments pushed before it. EVALBLOCK also wants the EVAL symbol below them.
void PushCall(Unit& u, const Expression* n) {
  const std::string name = TextOf(n);
  if (n->code == 0) {
    if (!n->macro && (name == "IF" || name == "IIF")) {
      PushIif(u, n);
      return;
    }
    PushOrdinaryCall(u, n, name);
    u.out().OpU16(OP_FUNCALL, n->list.count);
    return;
  }
  if (n->code == OP_EVALBLOCK) {
    u.OpSym(OP_PUSHSYM, "EVAL");
    PushAll(u, n->list);
    // The first item is the block itself: EVAL(b, 1, 2) has three items and an operand of 2.
    u.out().OpU16(OP_EVALBLOCK, static_cast<uint16_t>(n->list.count - 1));
    return;
  }
  if (!InfoOf(n->code).mnemonic) {  // no such opcode in this machine: call it by name
    const char* full = InlineFunctionName(n->code, n->list.count);
    PushOrdinaryCall(u, n, full ? full : name);
    u.out().OpU16(OP_FUNCALL, n->list.count);
    return;
  }
  PushAll(u, n->list);
  u.out().Op(n->code);
}

void PushMessage(Unit& u, const Expression* send, bool setter) {
  // The cut applies to the name without the underscore, so a long message is shortened alike for
  // reading and assigning.
  std::string name = setter ? "_" : "";
  name.append(send->text, send->length < kMessageKept ? send->length : kMessageKept);
  u.OpSym(OP_PUSHSYM, name);
}

// --- Aliases -------------------------------------------------------------

enum class PartKind { Number, Computed, Memvar, Field, Name, Invalid };

// node is set for Number and Computed, name for Memvar, Field and Name; Invalid has neither.
struct AliasPart {
  PartKind kind;
  const Expression* node;
  std::string name;
};

bool NameIs(const std::string& text, const char* const* names) {
  for (; *names; ++names)
    if (text == *names) return true;
  return false;
}

// Reading knows more spellings than writing: MEMV->x reads a memvar, but assigning to MEMV->x goes
// to an alias named MEMV.
constexpr const char* kReadMemvar[] = {"M", "MEMV", "MEMVA", "MEMVAR", nullptr};
constexpr const char* kReadField[] = {"FIEL", "FIELD", "_FIE", "_FIEL", "_FIELD", nullptr};
constexpr const char* kWriteMemvar[] = {"M", "MEMVAR", nullptr};
constexpr const char* kWriteField[] = {"FIELD", "_FIELD", nullptr};

AliasPart ClassifyPart(const Expression* a, bool fieldForm, bool writing) {
  if (IsSmallLiteral(a)) return {PartKind::Number, a, {}};
  if (a->kind == NK_LIST) return {PartKind::Computed, a, {}};
  std::string text;
  if (a->kind == NK_NAME) {
    if (a->macro) return {PartKind::Computed, a, {}};
    text = TextOf(a);
  } else if (a->kind == NK_ALIAS && a->code == AF_FIELD) {
    text = TextOf(a);
  } else {
    return {PartKind::Invalid, nullptr, {}};
  }
  // M or FIELD is special just before a plain field name; before a parenthesised list or a macro
  // it is an ordinary alias.
  if (fieldForm) {
    if (NameIs(text, writing ? kWriteMemvar : kReadMemvar)) return {PartKind::Memvar, nullptr, text};
    if (NameIs(text, writing ? kWriteField : kReadField)) return {PartKind::Field, nullptr, text};
  }
  return {PartKind::Name, nullptr, text};
}

// asText is set for the MACROALIAS opcodes, which take alias and field as values bound at run
// time; elsewhere a plain name goes out as a symbol with PUSHALIAS.
void PushPart(Unit& u, const AliasPart& p, bool asText) {
  switch (p.kind) {
    case PartKind::Number:
      PushNode(u, p.node);
      return;
    case PartKind::Computed:
      if (p.node->kind == NK_NAME) {  // &name: bound at run time
        std::string t = "&";
        t += TextOf(p.node);
        PushText(u.out(), t.data(), static_cast<uint32_t>(t.size()));
        u.out().Op(OP_MACROALIAS);
        return;
      }
      PushNode(u, p.node);
      return;
    case PartKind::Name:
      if (asText) PushText(u.out(), p.name.data(), static_cast<uint32_t>(p.name.size()));
      else u.OpSym(OP_PUSHALIAS, p.name);
      return;
    default:
      u.Error("this cannot stand before ->");
  }
}

// A string goes out as bare text, past PushString, so no macro opcode touches it before
// MACROALIASPUSH or MACROALIASPOP.
void PushMacroField(Unit& u, const Expression* right) {
  if (right->kind == NK_STRING) PushText(u.out(), right->text, right->length);
  else PushNode(u, right);
}

void PushAlias(Unit& u, const Expression* n) {
  const AliasPart p = ClassifyPart(n->left, n->code == AF_FIELD, false);
  if (p.kind == PartKind::Invalid) return u.Error("this cannot stand before ->");
  Emitter& c = u.out();
  if (n->code == AF_LIST) {
    PushPart(u, p, false);
    // SELECTAREA and ENDALIAS enclose the list: its expressions run in the selected area, and the
    // value of the last one stays.
    c.Op(OP_SELECTAREA);
    PushSequence(u, n->list);
    c.Op(OP_ENDALIAS);
    return;
  }
  if (n->code == AF_MACRO) {
    PushPart(u, p, true);
    PushMacroField(u, n->right);
    c.Op(OP_MACROALIASPUSH);
    return;
  }
  const std::string field = TextOf(n);
  switch (p.kind) {
    case PartKind::Memvar: u.OpSym(OP_PUSHMEMVAR, field); return;
    case PartKind::Field: u.OpSym(OP_PUSHFIELD, field); return;
    case PartKind::Computed:
      PushPart(u, p, true);
      PushText(c, field.data(), static_cast<uint32_t>(field.size()));
      c.Op(OP_MACROALIASPUSH);
      return;
    default:
      PushPart(u, p, false);
      u.OpSym(OP_PUSHALIASFIELD, field);
  }
}

// The value to store is already on the stack when this code runs; alias and field go on top of it.
void StoreAlias(Unit& u, const Expression* n) {
  if (n->code == AF_LIST) return u.Error("an alias expression in parentheses cannot be assigned");
  const AliasPart p = ClassifyPart(n->left, n->code == AF_FIELD, true);
  if (p.kind == PartKind::Invalid) return u.Error("this cannot stand before ->");
  Emitter& c = u.out();
  if (n->code == AF_MACRO) {
    PushPart(u, p, true);
    PushMacroField(u, n->right);
    c.Op(OP_MACROALIASPOP);
    return;
  }
  const std::string field = TextOf(n);
  switch (p.kind) {
    case PartKind::Memvar: u.OpSym(OP_POPMEMVAR, field); return;
    case PartKind::Field: u.OpSym(OP_POPFIELD, field); return;
    case PartKind::Computed:
      PushPart(u, p, true);
      PushText(c, field.data(), static_cast<uint32_t>(field.size()));
      c.Op(OP_MACROALIASPOP);
      return;
    default:
      PushPart(u, p, false);
      u.OpSym(OP_POPALIASFIELD, field);
  }
}

// --- Assignments -----------------------------------------------------------

constexpr uint8_t kCompoundOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POWER};

// keep tells whether the value is still wanted afterwards. A compound form such as a[i] += 2
// compiles the target twice, once to read and once to store, so its index expressions are
// evaluated twice.
void Assignment(Unit& u, const Expression* n, bool keep) {
  const Expression* t = n->left;
  const bool compound = n->kind != NK_ASSIGN && n->kind != NK_EQ;
  Emitter& c = u.out();
  if (t->kind == NK_SEND) {
    if (t->flags & EF_PARENS) return u.Error("a method call cannot be assigned");
    // A method target becomes a call of the setter with one argument: o:x += 2 pushes _x, o, the
    // result of o:x, and 2, adds the last two and sends.
    PushMessage(u, t, true);
    PushNode(u, t->left);
    if (compound) PushNode(u, t);
    PushNode(u, n->right);
    if (compound) c.Op(kCompoundOps[n->kind - NK_ASSIGN - 1]);
    c.OpU16(OP_SEND, 1);
    if (!keep) c.Op(OP_POP);
    return;
  }
  if (!Assignable(t)) return u.Error("the left side of the assignment cannot be assigned");
  if (compound) PushNode(u, t);
  PushNode(u, n->right);
  // The offset relies on the compound kinds following NK_ASSIGN in the order of kCompoundOps.
  if (compound) c.Op(kCompoundOps[n->kind - NK_ASSIGN - 1]);
  if (keep) c.Op(OP_DUP);
  StoreNode(u, t);
}

// ++ and --: prefix answers the new value, postfix the old one.
void Increment(Unit& u, const Expression* n, bool keep) {
  const Expression* t = n->left;
  const uint8_t op = n->kind == NK_INC || n->kind == NK_POSTINC ? OP_INC : OP_DEC;
  const bool post = n->kind == NK_POSTINC || n->kind == NK_POSTDEC;
  Emitter& c = u.out();
  if (t->kind == NK_SEND && !(t->flags & EF_PARENS)) {
    PushMessage(u, t, true);
    PushNode(u, t->left);
    PushNode(u, t);
    c.Op(op);
    c.OpU16(OP_SEND, 1);
    if (!keep) c.Op(OP_POP);
    return;
  }
  if (!Assignable(t)) return u.Error("++ and -- need a variable");
  // With x at 5, x++ copies 5 before the increment and leaves it, ++x copies 6 after it; x ends at
  // 6 in both.
  PushNode(u, t);
  if (keep && post) c.Op(OP_DUP);
  c.Op(op);
  if (keep && !post) c.Op(OP_DUP);
  StoreNode(u, t);
}

// Indexed by kind minus NK_OR, so the order must follow the node kinds. The first three entries
// just hold places: PushNode handles OR and AND with jumps.
constexpr uint8_t kBinaryOps[] = {
    OP_OR, OP_AND, 0,
    OP_EQ, OP_EXACTEQ, OP_LT, OP_GT, OP_LE, OP_GE, OP_NE, OP_INSTR,
    OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POWER,
};

}  // namespace

// Accepts the kinds StoreNode can store into. Method calls are missing because Assignment and
// Increment handle them before asking.
bool Assignable(const Expression* t) {
  switch (t->kind) {
    case NK_NAME: case NK_INDEX: case NK_ALIAS: return true;
    case NK_STRING: return (t->flags & EF_MACROTEXT) != 0;
    case NK_LIST: return t->list.count == 1 && (t->macro || Assignable(t->list.items[0]));
    default: return false;
  }
}

void PushNode(Unit& u, const Expression* n) {
  Emitter& c = u.out();
  switch (n->kind) {
    case NK_NIL: c.Op(OP_PUSHNIL); return;
    case NK_ZERO: c.Op(OP_PUSHZERO); return;
    case NK_ONE: c.Op(OP_PUSHONE); return;
    // Small integers as PUSHSHORT (the same Item as PUSHUSHORT below 32768):
    // the sequences the interpreter fuses are written with it.
    case NK_SMALLINT:
    case NK_INTEGER: c.OpU16(OP_PUSHSHORT, static_cast<uint16_t>(n->number)); return;
    case NK_DOUBLE: {
      c.Op(OP_PUSHDBL);
      c.code.push_back(static_cast<uint8_t>(n->width));
      c.code.push_back(static_cast<uint8_t>(n->decimals));
      // The eight bytes go out in the byte order of the compiling machine.
      uint8_t bytes[8];
      std::memcpy(bytes, &n->number, 8);
      c.code.insert(c.code.end(), bytes, bytes + 8);
      return;
    }
    case NK_EMPTYSTR: c.Op(OP_PUSHEMPTYSTR); return;
    case NK_STRING: PushString(u, n, true); return;
    case NK_BLOCK: PushBlock(u, n); return;
    case NK_LOGICAL: c.Op(n->code ? OP_PUSHTRUE : OP_PUSHFALSE); return;
    case NK_ARRAY:
      PushAll(u, n->list);
      c.OpU16(OP_ARRAYLIT, n->list.count);
      return;
    case NK_NAME:
      PushResolved(u, TextOf(n));
      if (n->macro) c.Op(OP_MACROPUSH);
      return;
    case NK_REF: PushReference(u, n); return;
    case NK_INDEX: PushIndexes(u, n, true); return;
    case NK_CALL: PushCall(u, n); return;
    case NK_LIST:
      PushSequence(u, n->list);
      if (n->macro) c.Op(OP_MACROPUSH);
      return;
    case NK_SEND:
      PushMessage(u, n, false);
      PushNode(u, n->left);
      PushAll(u, n->list);
      c.OpU16(OP_SEND, n->list.count);
      return;
    case NK_ALIAS: PushAlias(u, n); return;
    case NK_NOT:
    case NK_NEGATE:
      PushNode(u, n->left);
      c.Op(n->kind == NK_NOT ? OP_NOT : OP_NEGATE);
      return;
    case NK_INC: case NK_DEC: case NK_POSTINC: case NK_POSTDEC:
      Increment(u, n, true);
      return;
    case NK_OR:
    case NK_AND: {
      PushNode(u, n->left);
      // The KEEP jumps leave the left value as the result when they skip the right side.
      const uint32_t skip = c.Jump(n->kind == NK_OR ? OP_JUMPTRUEKEEP : OP_JUMPFALSEKEEP);
      PushNode(u, n->right);
      c.PatchHere(skip);
      return;
    }
    default:
      break;
  }
  if (IsAssignment(n->kind)) return Assignment(u, n, true);
  if (n->kind >= NK_EQ && n->kind <= NK_POW) {
    PushNode(u, n->left);
    PushNode(u, n->right);
    c.Op(kBinaryOps[n->kind - NK_OR]);
    return;
  }
  u.Error("this expression cannot be compiled");
}

// The value lies on the stack first; anything that addresses the target goes on top of it, and the
// last opcode takes both.
void StoreNode(Unit& u, const Expression* t) {
  Emitter& c = u.out();
  switch (t->kind) {
    case NK_NAME:
      if (t->macro) {
        PushResolved(u, TextOf(t));
        c.Op(OP_MACROPOP);
      } else {
        StoreResolved(u, TextOf(t));
      }
      return;
    case NK_STRING:
      if (!(t->flags & EF_MACROTEXT)) break;
      PushString(u, t, false);
      c.Op(OP_MACROPOP);
      return;
    case NK_INDEX: {
      PushIndexes(u, t, false);
      const Expression* x = t->list.items[t->list.count - 1];
      if (IsSmallLiteral(x)) {
        c.OpU16(OP_ARRAYPUTN, static_cast<uint16_t>(x->number));
      } else {
        PushNode(u, x);
        c.Op(OP_ARRAYPUT);
      }
      return;
    }
    case NK_LIST:
      if (t->list.count != 1) break;
      if (t->macro) {
        PushNode(u, t->list.items[0]);
        c.Op(OP_MACROPOP);
        return;
      }
      return StoreNode(u, t->list.items[0]);
    case NK_ALIAS:
      return StoreAlias(u, t);
    default:
      break;
  }
  u.Error("this cannot be assigned");
}

void NodeStatement(Unit& u, const Expression* n) {
  Emitter& c = u.out();
  // A statement x = 5 stores, although PushNode compiles the same node inside an expression as a
  // comparison.
  if (IsAssignment(n->kind) || (n->kind == NK_EQ && Assignable(n->left))) return Assignment(u, n, false);
  if (n->kind == NK_INC || n->kind == NK_DEC || n->kind == NK_POSTINC || n->kind == NK_POSTDEC)
    return Increment(u, n, false);
  // IF() and IIF() are compiled to jumps by PushCall, so they must not be called by name here.
  if (n->kind == NK_CALL && n->code == 0 && !(!n->macro && (std::strcmp(n->text, "IF") == 0 || std::strcmp(n->text, "IIF") == 0))) {
    PushOrdinaryCall(u, n, TextOf(n));
    c.OpU16(OP_DO, n->list.count);  // the result stays in the return slot
    return;
  }
  PushNode(u, n);
  c.Op(OP_POP);
}

}  // namespace xrt::cc
