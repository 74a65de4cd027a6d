// The macro opcodes: names and expressions held in strings, expanded,
// compiled and run at run time (MACROTEXT, MACROPUSH, MACROPOP,
// MACROALIASPUSH, MACROALIASPOP, MACROALIAS, MACROSYM), and TYPE, which
// evaluates a text with errors suppressed and answers the type of its value.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "error/error.h"
#include "core/block.h"
#include "vm/inline.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "vm/vm.h"

namespace xrt {
namespace {

constexpr uint16_t kErrNotText = MakeErrorWord(1, 1, 1, false, true);       // 0x8841
constexpr uint16_t kErrAliasNotText = MakeErrorWord(1, 1, 2, false, true);  // 0x9041
constexpr uint16_t kErrSymNotText = MakeErrorWord(1, 1, 1, false, false);   // 0x0841
constexpr uint16_t kErrSyntax = MakeErrorWord(1, 7, 1, false, true);        // 0x89C1
constexpr uint16_t kErrSymSyntax = MakeErrorWord(1, 7, 1, false, false);    // 0x09C1
constexpr uint16_t kErrType = MakeErrorWord(57, 1, 1, false, true);         // 0x8879
static_assert(kErrNotText == 0x8841 && kErrAliasNotText == 0x9041 && kErrSymNotText == 0x0841);
static_assert(kErrSyntax == 0x89C1 && kErrSymSyntax == 0x09C1 && kErrType == 0x8879);

// Bounds of "&" expansion: a memvar whose value refers to itself (directly
// or through others) would otherwise expand forever. Past them the text is
// a syntax error.
constexpr size_t kMaxExpansionDepth = 64;      // references inside inserted text
constexpr size_t kMaxExpansions = 4096;        // replacements in one text
constexpr size_t kMaxExpandedLength = 65536;   // growth allowed by expansion

// Compiled macro code running inside compiled macro code. A text can
// compile to code that evaluates the same text again ("a&b" while B is no
// string memvar compiles to MACROPUSH of "a&b"); past this depth the text
// is a syntax error rather than a recursion without end.
constexpr unsigned kMaxMacroDepth = 1000;
unsigned macroDepth = 0;

// Nesting of TYPE evaluations now running: while above 0, a simple name
// that is neither a field nor a memvar reads as NIL.
unsigned typeDepth = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }

// First character of a simple name: "_", a lower-case letter, or a code
// from 64 to 90 ("@" and the upper-case letters).
bool IsSimpleStart(char c) {
  auto u = static_cast<unsigned char>(c);
  return c == '_' || (c >= 'a' && c <= 'z') || (u >= 64 && u <= 90);
}
bool IsSimpleChar(char c) { return IsSimpleStart(c) || IsDigit(c); }

// A simple name: blanks, the name, blanks. Answers the name's extent.
bool SimpleName(const char* s, size_t n, size_t& start, size_t& length) {
  size_t i = 0;
  while (i < n && IsBlank(s[i])) ++i;
  if (i == n || !IsSimpleStart(s[i])) return false;
  start = i;
  while (i < n && IsSimpleChar(s[i])) ++i;
  length = i - start;
  while (i < n && IsBlank(s[i])) ++i;
  return i == n;
}

bool AllBlank(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!IsBlank(s[i])) return false;
  return true;
}

// The symbol of a name of `length` bytes (cut to the significant length).
DynSymbol* NameSymbol(const char* s, size_t length, bool create) {
  char name[kNameLength + 1];
  size_t n = length < kNameLength ? length : kNameLength;
  std::memcpy(name, s, n);
  name[n] = 0;
  return create ? FindOrCreateSymbol(name) : FindSymbol(name);
}

// The string value of the memvar named s[0, length), or null.
const Item* MemvarText(const char* s, size_t length) {
  DynSymbol* sym = NameSymbol(s, length, false);
  Item* slot = sym ? MemvarOf(sym) : nullptr;
  if (!slot) return nullptr;
  const Item* v = Deref(slot);
  return IsText(v) ? v : nullptr;
}

// Expands the "&name" references of text into out. Inserted text is
// scanned again; `open` holds the end offsets of the insertions that
// enclose the scan position, innermost last. Answers 0 unchanged, 1
// expanded, -1 past the bounds.
int Expand(const char* text, size_t n, std::string& out) {
  out.assign(text, n);
  std::vector<size_t> open;
  size_t expansions = 0, i = 0;
  while (i < out.size()) {
    while (!open.empty() && i >= open.back()) open.pop_back();
    if (out[i] != '&' || i + 1 == out.size() || !(IsAsciiLetter(out[i + 1]) || out[i + 1] == '_')) {
      ++i;
      continue;
    }
    size_t nameEnd = i + 1;
    while (nameEnd < out.size() && IsNameChar(out[nameEnd])) ++nameEnd;
    const Item* value = MemvarText(out.data() + i + 1, nameEnd - i - 1);
    if (!value) {
      i = nameEnd;
      continue;
    }
    size_t end = nameEnd < out.size() && out[nameEnd] == '.' ? nameEnd + 1 : nameEnd;
    size_t length = value->StringLength();
    if (++expansions > kMaxExpansions || open.size() >= kMaxExpansionDepth ||
        out.size() - (end - i) + length > n + kMaxExpandedLength)
      return -1;
    out.replace(i, end - i, StringBytes(*value), length);
    ptrdiff_t delta = static_cast<ptrdiff_t>(length) - static_cast<ptrdiff_t>(end - i);
    for (size_t& e : open) e = static_cast<size_t>(static_cast<ptrdiff_t>(e) + delta);
    open.push_back(i + length);
  }
  return expansions ? 1 : 0;
}

// Expands the text on top in place (a new string when anything changed).
// Answers false past the bounds.
bool ExpandTop() {
  Item* t = stack.top;
  std::string out;
  int r = Expand(StringBytes(*t), t->StringLength(), out);
  if (r < 0) return false;
  if (r > 0) PutString(t, out.data(), static_cast<uint32_t>(out.size()));
  return true;
}

// Runs compiled code in the running frame with the run-time-code bit set,
// then frees it. Answers the run's status.
uint16_t RunCompiled(uint8_t* code) {
  uint16_t saved = vm.flags;
  vm.flags |= VF_RUNTIME;
  ++macroDepth;
  uint16_t status = PcodeRun(code, registry.areaStart);
  --macroDepth;
  vm.flags = static_cast<uint16_t>((vm.flags & ~VF_RUNTIME) | (saved & VF_RUNTIME));
  MemFree(code);
  return status;
}

// Runs code that computes a value; the value it left (NIL if none) stands
// where the stack top was.
uint16_t RunForValue(uint8_t* code) {
  Item* base = stack.top;
  uint16_t status = RunCompiled(code);
  if (status) return status;
  Item value = stack.top > base ? *stack.top : Item{};
  stack.top = base;
  PushItem(value);
  return 0;
}

// Runs compiled store code over the value on top, then drops the value.
uint16_t RunStore(uint8_t* code) {
  Item* value = stack.top;
  uint16_t status = RunCompiled(code);
  if (status) return status;
  stack.top = value - 1;
  return 0;
}

// Compiles text for one of the macro opcodes: null when the text is
// blank, does not compile, or would nest macro runs too deeply.
uint8_t* CompileText(const char* text, uint32_t n, bool assignment, uint32_t* length) {
  if (macroDepth >= kMaxMacroDepth || AllBlank(text, n)) return nullptr;
  return vmHooks.macroCompile ? vmHooks.macroCompile(text, n, assignment, length) : nullptr;
}

uint8_t* Compile(const Item& text, bool assignment, uint32_t* length) {
  return CompileText(StringBytes(text), text.StringLength(), assignment, length);
}

// Compiles the text on top, pops it and runs the code; the value the code
// left (NIL if none) is pushed in the text's place.
uint16_t EvaluateTop() {
  uint32_t length = 0;
  uint8_t* code = Compile(*stack.top, false, &length);
  if (!code) return kErrSyntax;
  Pop();
  return RunForValue(code);
}

// MACROPUSH of a simple name other than NIL (the text on top): a field of
// the current area, else the memvar; inside TYPE a missing name is NIL.
uint16_t PushNamed(size_t start, size_t length) {
  DynSymbol* s = NameSymbol(StringBytes(*stack.top) + start, length, true);
  Pop();
  uint16_t status = 0;
  if (fieldHooks.pushCurrentField && fieldHooks.pushCurrentField(s, status)) return status;
  if (s->memvar || typeDepth == 0) return PushMemvar(s);
  PushNil();
  return 0;
}

uint16_t MacroPush() {
  if (!IsText(stack.top)) return kErrNotText;
  if (!ExpandTop()) return kErrSyntax;
  const char* s = StringBytes(*stack.top);
  size_t start = 0, length = 0;
  if (SimpleName(s, stack.top->StringLength(), start, length)) {
    if (length == 3 && (s[start] | 0x20) == 'n' && (s[start + 1] | 0x20) == 'i' && (s[start + 2] | 0x20) == 'l') {
      stack.top->type = TY_NIL;
      return 0;
    }
    return PushNamed(start, length);
  }
  return EvaluateTop();
}

uint16_t OpMacroText() {
  if (!IsText(stack.top)) return kErrNotText;
  return ExpandTop() ? 0 : kErrSyntax;
}

// A store target that the compiler reads in assignment mode (anything but
// an alias form, such as a[1]) is assigned through a block
// {|v| (text) := v} evaluated with the value.
constexpr const char* kStoreParam = "__MACROSTOREVALUE__";

uint16_t AssignThroughBlock(const Item& text) {
  std::string wrapped = std::string("{|") + kStoreParam + "| (" +
                        std::string(StringBytes(text), text.StringLength()) + ") := " + kStoreParam + "}";
  uint32_t length = 0;
  uint8_t* code = CompileText(wrapped.data(), static_cast<uint32_t>(wrapped.size()), false, &length);
  if (!code) return kErrSyntax;
  Pop();  // the text; the value is on top
  Item* value = stack.top;
  uint16_t status = RunCompiled(code);
  if (status) return status;
  if (stack.top == value + 1 && stack.top->type == TY_BLOCK) {
    Item block = *stack.top;
    status = EvalBlock(block, value);
    ReturnSlot().type = TY_NIL;
  }
  stack.top = value - 1;
  return status;
}

// Compiles the text on top as a store of the value below it and runs it;
// both are consumed.
uint16_t AssignTop() {
  const Item& text = *stack.top;
  uint32_t storeLength = 0, readLength = 0;
  uint8_t* store = Compile(text, true, &storeLength);
  if (!store) return kErrSyntax;
  uint8_t* read = Compile(text, false, &readLength);
  // The same code in both modes: the root is no store.
  bool reads = read && readLength == storeLength && std::memcmp(read, store, storeLength) == 0;
  MemFree(read);
  if (reads) {
    MemFree(store);
    return AssignThroughBlock(text);
  }
  Pop();
  return RunStore(store);
}

uint16_t OpMacroPop() {
  if (!IsText(stack.top)) return kErrNotText;
  if (!ExpandTop()) return kErrSyntax;
  const char* s = StringBytes(*stack.top);
  size_t start = 0, length = 0;
  if (SimpleName(s, stack.top->StringLength(), start, length)) {
    DynSymbol* sym = NameSymbol(s + start, length, true);
    Pop();
    PopMemvar(sym);
    return 0;
  }
  return AssignTop();
}

// MACROPOPFIELD: as MACROPOP, but a simple name is a field of the current
// area.
uint16_t OpMacroPopField() {
  if (!IsText(stack.top)) return kErrNotText;
  if (!ExpandTop()) return kErrSyntax;
  const char* s = StringBytes(*stack.top);
  size_t start = 0, length = 0;
  if (SimpleName(s, stack.top->StringLength(), start, length)) {
    DynSymbol* sym = NameSymbol(s + start, length, true);
    Pop();
    uint16_t status = 0;
    if (fieldHooks.popCurrentField && fieldHooks.popCurrentField(sym, status)) return status;
    PopMemvar(sym);
    return 0;
  }
  return AssignTop();
}

// The text alias->name of the two Items alias (below) and name (top): a
// numeric alias, or the area of a TY_ALIAS (MACROALIAS leaves one), as three
// digits, a number above 256 (or below 0) as 000; the memvar alias as M.
bool AliasText(const Item& alias, const Item& name, std::string& out) {
  if (!IsText(&name)) return false;
  char prefix[8];
  if (alias.type == TY_ALIAS && alias.v.u16 == 0xFFFF) {
    std::snprintf(prefix, sizeof prefix, "M");
  } else if (IsNumber(&alias) || alias.type == TY_ALIAS) {
    int32_t area = alias.type == TY_ALIAS ? alias.v.u16 : IntOf(alias);
    std::snprintf(prefix, sizeof prefix, "%03d", area >= 0 && area <= 256 ? static_cast<int>(area) : 0);
  } else if (IsText(&alias)) {
    prefix[0] = 0;
  } else {
    return false;
  }
  out.assign(prefix[0] ? prefix : StringBytes(alias), prefix[0] ? std::strlen(prefix) : alias.StringLength());
  out.append("->", 2);
  out.append(StringBytes(name), name.StringLength());
  return true;
}

// MACROALIASPUSH: alias, name -> the value of alias->name.
uint16_t OpMacroAliasPush() {
  std::string text;
  if (!AliasText(stack.top[-1], stack.top[0], text)) return kErrAliasNotText;
  uint32_t length = 0;
  uint8_t* code = CompileText(text.data(), static_cast<uint32_t>(text.size()), false, &length);
  if (!code) return kErrSyntax;
  stack.top -= 2;
  return RunForValue(code);
}

// MACROALIASPOP: value, alias, name -> alias->name := value; all consumed.
uint16_t OpMacroAliasPop() {
  std::string text;
  if (!AliasText(stack.top[-1], stack.top[0], text)) return kErrAliasNotText;
  uint32_t length = 0;
  uint8_t* code = CompileText(text.data(), static_cast<uint32_t>(text.size()), true, &length);
  if (!code) return kErrSyntax;
  stack.top -= 2;
  return RunStore(code);
}

// MACROALIAS: the area bound to the name on top ("&" references expanded
// first, so "&c" names the alias held in C), as TY_ALIAS in the return slot
// and in the name's place, where SELECTAREA or MACROALIASPUSH takes it.
uint16_t OpMacroAlias() {
  if (!IsText(stack.top)) return kErrNotText;
  if (!ExpandTop()) return kErrSyntax;
  const char* s = StringBytes(*stack.top);
  size_t n = stack.top->StringLength(), i = 0;
  while (i < n && IsBlank(s[i])) ++i;
  size_t end = i;
  while (end < n && !IsBlank(s[end])) ++end;
  DynSymbol* sym = NameSymbol(s + i, end - i, true);
  uint16_t area = 0;
  if (AliasArea(sym, area)) return kUnwind;
  Item alias{};
  alias.type = TY_ALIAS;
  alias.v.ref = area;
  ReturnSlot() = alias;
  *stack.top = alias;
  return 0;
}

// MACROSYM: the symbol of a simple name, for a call through a macro name.
uint16_t OpMacroSym() {
  if (!IsText(stack.top)) return kErrSymNotText;
  if (!ExpandTop()) return kErrSymSyntax;
  const char* s = StringBytes(*stack.top);
  size_t start = 0, length = 0;
  if (!SimpleName(s, stack.top->StringLength(), start, length)) return kErrSymSyntax;
  DynSymbol* sym = NameSymbol(s + start, length, true);
  Pop();
  PushSymbol(sym);
  return 0;
}

// TYPE(text): the text evaluated as MACROPUSH does with errors suppressed;
// "UE" when that failed or was abandoned. The letter is VALTYPE's, except
// that a TY_WORD is "U".
uint16_t OpType() {
  Item* at = stack.top;
  if (!IsText(at)) return kErrType;
  uint16_t saved = vm.flags;
  ++typeDepth;
  vm.flags |= VF_NOERRORS;
  uint16_t status = MacroPush();
  vm.flags = static_cast<uint16_t>((vm.flags & ~VF_NOERRORS) | (saved & VF_NOERRORS));
  --typeDepth;
  char letters[2] = {'U', 'E'};
  uint32_t n = 2;
  if (status == 0) {
    letters[0] = stack.top->type == TY_WORD ? 'U' : TypeLetter(*stack.top);
    n = 1;
  } else {
    vm.callStatus = 0;
  }
  stack.top = at;
  PutString(at, letters, n);
  return 0;
}

}  // namespace

void InstallMacroOpcodes() {
  InstallOpcode(OP_MACROTEXT, OpMacroText);
  InstallOpcode(OP_MACROPUSH, MacroPush);
  InstallOpcode(OP_MACROPOP, OpMacroPop);
  InstallOpcode(OP_MACROPOPFIELD, OpMacroPopField);
  InstallOpcode(OP_MACROALIASPUSH, OpMacroAliasPush);
  InstallOpcode(OP_MACROALIASPOP, OpMacroAliasPop);
  InstallOpcode(OP_MACROALIAS, OpMacroAlias);
  InstallOpcode(OP_MACROSYM, OpMacroSym);
  InstallOpcode(OP_TYPE, OpType);
}

}  // namespace xrt
