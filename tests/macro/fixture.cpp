/*
 * Starts a machine with an empty MAIN and turns expression texts into strings that tests can
 * compare: a parsed tree, a list of instructions or the value a run leaves. Trees come from one
 * token list parsed twice and then dumped recursively; listings come from walking the bytes that
 * MacroCompile returns. To run a text, Eval leaves its code in runCode and calls the native
 * function behind RUNMACRO, which moves the result from the stack to the return slot. That
 * function must be defined before the first Eval, and the code buffer must live until the call is
 * over.
 */
#include "fixture.h"

#include <cstdio>
#include <cstring>

#include "macro/parser.h"
#include "core/array.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "core/opcodes.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt::test {
namespace {

const char* kMain = R"(
proc MAIN
  endproc
end
)";

// Indexed by node kind in the default case of Dump, so the order must follow the kind values: an
// entry too many or too few shifts every later name. Kinds with a case of their own have only
// placeholders here.
const char* const kKindNames[] = {
    "",       "NIL",     "0",      "1",      "int",    "int",    "dbl",    "''",    "str",   "blk",
    "log",    "arr",     "name",   "ref",    "idx",    "call",   "list",   "send",  "alias", "",
    "",       "Assign",  "AddAs",  "SubAs",  "MulAs",  "DivAs",  "ModAs",  "PowAs", "Or",    "And",
    "Not",    "Eq",      "ExactEq", "Lt",    "Gt",     "Le",     "Ge",     "Ne",    "Instr", "Add",
    "Sub",    "Mul",     "Div",    "Mod",    "Pow",    "Neg",    "Inc",    "Dec"};

// Up to 15 significant digits without trailing zeros, so a double that holds a whole number looks
// like an integer: 1.5*2 gives 3, and 7/2 gives 3.5.
std::string Number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

void DumpList(std::string& out, const ExprList& list, const char* open, const char* close);

void Dump(std::string& out, const Expression* n) {
  switch (n->kind) {
    case NK_NIL: out += "NIL"; return;
    case NK_ZERO: case NK_ONE: case NK_SMALLINT: case NK_INTEGER: out += Number(n->number); return;
    case NK_DOUBLE:
      out += Number(n->number);
      out += '#';
      out += std::to_string(n->width);
      out += '.';
      out += std::to_string(n->decimals);
      return;
    case NK_EMPTYSTR: out += "''"; return;
    case NK_STRING:
      if (n->flags & EF_MACROTEXT) out += "M";
      out += '\'';
      out.append(n->text, n->length);
      out += '\'';
      return;
    case NK_LOGICAL: out += n->code ? ".T." : ".F."; return;
    case NK_NAME:
      if (n->macro) out += '&';
      out += n->text;
      return;
    case NK_REF:
      out += '@';
      out += n->text;
      return;
    case NK_BLOCK:
      DumpList(out, n->params, "{|", "|");
      DumpList(out, n->list, "", "}");
      return;
    case NK_ARRAY: DumpList(out, n->list, "{", "}"); return;
    case NK_INDEX:
      Dump(out, n->left);
      DumpList(out, n->list, "[", "]");
      return;
    case NK_CALL:
      out += n->text;
      DumpList(out, n->list, "(", ")");
      // A nonzero code marks a call that the function table turned into an inline operation:
      // substr(x,1) prints SUBSTR(X,1)#BD, while f() prints plain F().
      if (n->code) {
        char b[8];
        std::snprintf(b, sizeof b, "#%02X", n->code);
        out += b;
      }
      return;
    case NK_LIST: DumpList(out, n->list, n->macro ? "&(" : "(", ")"); return;
    case NK_SEND:
      Dump(out, n->left);
      out += ':';
      out += n->text;
      // The flag, not the list length, tells o:b() from o:b, since both have an empty list.
      if (n->flags & EF_PARENS) DumpList(out, n->list, "(", ")");
      return;
    case NK_ALIAS:
      Dump(out, n->left);
      out += "->";
      if (n->code == AF_FIELD) out += n->text;
      else if (n->code == AF_LIST) DumpList(out, n->list, "(", ")");
      else {
        out += "&";
        Dump(out, n->right);
      }
      return;
    default:
      out += kKindNames[n->kind];
      out += "(";
      Dump(out, n->left);
      // Without a right operand the node is unary and prints as Neg(A).
      if (n->right) {
        out += ",";
        Dump(out, n->right);
      }
      out += ")";
  }
}

void DumpList(std::string& out, const ExprList& list, const char* open, const char* close) {
  out += open;
  for (uint16_t i = 0; i < list.count; ++i) {
    if (i) out += ",";
    Dump(out, list.items[i]);
  }
  out += close;
}

std::string Tagged(const char* tag, const std::string& value) {
  std::string s = tag;
  s += value;
  return s;
}

std::string Format(const Item& it) {
  // The memo bit is masked off so that an item carrying it is still written by its basic type.
  switch (it.type & ~MEMO_BIT) {
    case TY_NIL: return "U:NIL";
    case TY_INTEGER: return Tagged("N:", std::to_string(it.v.i));
    case TY_DOUBLE: return Tagged("N:", Number(it.v.d));
    case TY_LOGICAL: return it.v.i ? "L:.T." : "L:.F.";
    case TY_STRING: return Tagged("C:", std::string(StringBytes(it), it.StringLength()));
    case TY_BLOCK: return "B:block";
    case TY_ARRAY: {
      std::string s = "A:{";
      for (uint32_t i = 1; i <= ArrayLength(it); ++i) {
        if (i > 1) s += ",";
        s += Format(*ArrayAt(it, i));
      }
      s += '}';
      return s;
    }
    default: return Tagged("type ", std::to_string(it.type));
  }
}

// RunMacro has no parameter for the code, so Eval passes it here. Eval owns the buffer, and the
// pointer is valid only during the call.
const uint8_t* runCode = nullptr;

// Runs runCode as compiled text is run: in the calling frame, VmFlags 0x04.
uint16_t RunMacro() {
  const uint16_t savedFlags = vm.flags;
  Item* before = stack.top;
  vm.flags |= VF_RUNTIME;
  uint16_t s = PcodeRun(runCode, registry.areaStart);
  vm.flags = savedFlags;
  // Only a normal end that left something above the old top has a value to hand over. It is copied
  // before the top goes back; otherwise the return slot keeps the NIL that Eval put there.
  if (s == 0 && stack.top > before) {
    ReturnSlot() = *stack.top;
    stack.top = before;
  }
  return s;
}

}  // namespace

void MacroTest::SetUp() {
  Start({kMain});
  DefineRunMacro();
}

void DefineRunMacro() { FindOrCreateSymbol("RUNMACRO")->function = AddNativeFunction(RunMacro); }

std::string TreeOf(const std::string& text) {
  TokenList tokens;
  if (!Tokenize(text.data(), static_cast<uint32_t>(text.size()), tokens)) return "fail";
  uint32_t pos = 0;
  Parsed checked = ParseExpression(tokens.tokens, pos, false);
  // The checking pass must use up all tokens: for "a b" it stops at the second name, which is not
  // the end token, and the text is refused.
  if (!checked || tokens.tokens[pos].kind != TK_END) return "fail";
  pos = 0;
  Parsed built = ParseExpression(tokens.tokens, pos, true);
  if (!built) return "fail (building pass)";
  // The passes must agree on the kind of the root; only the second one supplies the node that is
  // dumped.
  if (built.kind != checked.kind) return "kind mismatch";
  std::string out;
  Dump(out, built.node.get());
  return out;
}

std::string Listing(const uint8_t* code, uint32_t length) {
  std::string out;
  // Each case must move at past exactly its own operand, or the bytes left over would be read as
  // opcodes. An opcode without a mnemonic moves on by one byte only.
  for (uint32_t at = 0; at < length;) {
    const uint8_t op = code[at++];
    const OpcodeInfo& info = InfoOf(op);
    if (!out.empty()) out += "; ";
    if (!info.mnemonic) {
      char b[16];
      std::snprintf(b, sizeof b, "?%02X", op);
      out += b;
      continue;
    }
    out += info.mnemonic;
    switch (info.kind) {
      case OperandKind::NONE: break;
      case OperandKind::SYMPTR: {
        auto* s = static_cast<DynSymbol*>(platform::CagePtr(ReadU32(code + at)));
        out += ' ';
        out += s ? s->Name() : "?";
        at += 4;
        break;
      }
      case OperandKind::I16:
      case OperandKind::REL:
        out += ' ';
        out += std::to_string(ReadI16(code + at));
        at += 2;
        break;
      case OperandKind::FRAME:
        out += ' ';
        out += std::to_string(code[at]);
        out += ' ';
        out += std::to_string(code[at + 1]);
        at += 2;
        break;
      case OperandKind::BYTE:
        out += ' ';
        out += std::to_string(code[at++]);
        break;
      // A length byte, the text and a NUL: 'ab' takes 1 + 2 + 1 = 4 bytes, hence n + 2. The NUL is
      // checked because the length alone would hide its absence.
      case OperandKind::STR: {
        const uint8_t n = code[at];
        out += " '";
        out.append(reinterpret_cast<const char*>(code + at + 1), n);
        out += '\'';
        if (code[at + 1 + n] != 0) out += "(no NUL)";
        at += n + 2u;
        break;
      }
      case OperandKind::DBL: {
        double d;
        // Copied bytewise, since the eight bytes may lie at an address not aligned for a double.
        std::memcpy(&d, code + at + 2, 8);
        out += ' ';
        out += std::to_string(code[at]);
        out += ' ';
        out += std::to_string(code[at + 1]);
        out += ' ';
        out += Number(d);
        at += 10;
        break;
      }
      default:  // SYM, U16, FWD, BLK (the block body follows inline)
        out += ' ';
        out += std::to_string(ReadU16(code + at));
        at += 2;
        break;
    }
  }
  return out;
}

std::string CodeOf(const std::string& text, bool assignment) {
  uint32_t n = 0;
  uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), assignment, &n);
  if (!code) return "fail";
  std::string out = Listing(code, n);
  MemFree(code);
  return out;
}

std::string Eval(const std::string& text) {
  uint32_t n = 0;
  uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), false, &n);
  if (!code) return "fail";
  runCode = code;
  // Cleared first, so that a run that leaves nothing answers NIL and not the value of an earlier
  // run.
  ReturnSlot().type = TY_NIL;
  DynSymbol* s = FindSymbol("RUNMACRO");
  PushSymbol(s);
  PushNil();
  const uint16_t status = CallWithArgs(0);
  // Freed ahead of the status check so that both ways out release it; the result is already in the
  // return slot.
  MemFree(code);
  if (status) {
    // Reset so that one unwound run does not affect the next Eval.
    vm.callStatus = 0;
    return "unwound";
  }
  return Format(ReturnSlot());
}

void Publics(const std::vector<const char*>& names) {
  for (const char* name : names) DeclarePublic(FindOrCreateSymbol(name));
}

}  // namespace xrt::test
