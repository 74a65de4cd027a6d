// The assembler: one pass over the source lines, emitting pcode as it goes.
// Jumps to labels are recorded as fixups and patched when the body (procedure
// or block) that holds the label ends; block lengths are patched at the
// block's `end`. Errors are collected per line; a line with an error emits
// nothing more.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "assembler.h"
#include "platform/text.h"
#include "syntax.h"
#include "core/opcodes.h"

namespace xrt::xasm {
namespace {

// Record numbers count from 1 and SYM operands hold them in two bytes, so 65535 is the highest
// number that can be written.
constexpr size_t kMaxRecords = 65535;
// The length of a string operand is emitted as one byte.
constexpr size_t kMaxString = 255;

// Raised by the line parsers; caught per line and turned into an AsmError.
struct LineError {
  // Holds no position; Run adds the number of the line it was reading when it catches this.
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw LineError{std::move(message)}; }

// A newline is not listed because Run has already cut the source there; '\r' is, so lines ending
// in CR LF lose the CR in Trim.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits operand text at blanks; a string literal is one token, quotes
// included, and must be followed by a blank or the end.
std::vector<std::string_view> Tokens(std::string_view text) {
  // The tokens are views into `text`, so they last no longer than the source they were cut from.
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the escaped character, so that \" does not close the literal. A backslash at
        // the very end moves i past the text, which the check below reports as unterminated.
        if (text[i] == '\\') ++i;
      }
      if (i >= text.size()) Fail("unterminated string literal");
      ++i;
      if (i < text.size() && !IsBlank(text[i])) Fail("missing blank after a string literal");
    } else {
      while (i < text.size() && !IsBlank(text[i])) ++i;
    }
    tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

std::string Quote(std::string_view s) { return Cat("'", s, "'"); }

// Integer literal: optional sign, decimal digits or 0x and hex digits.
std::optional<int64_t> ParseInteger(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" has no digits after the prefix, so it stays decimal and is refused at the 'x'.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : t) {
    int digit = c >= '0' && c <= '9' ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checked after each digit, so the value before a step is at most 2^40 and multiplying by 16
    // cannot overflow 64 bits. The limit is far above the ranges asked for in this assembler.
    if (value > (int64_t{1} << 40)) return std::nullopt;
  }
  return negative ? -value : value;
}

// Both limits are inclusive. The result fits the range asked for, which is what makes the
// narrowing casts at the callers keep the value.
int64_t Integer(std::string_view t, int64_t lo, int64_t hi) {
  std::optional<int64_t> v = ParseInteger(t);
  if (!v) Fail(Cat("expected an integer, found ", Quote(t)));
  if (*v < lo || *v > hi) {
    Fail(Cat("value ", t, " is out of range ", std::to_string(lo), "..", std::to_string(hi)));
  }
  return *v;
}

double Double(std::string_view t) {
  std::string s(t);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // strtod must use up the whole token, so "1.5x" is refused. What strtod itself accepts, such as
  // "inf", passes, and the disassembler relies on that when it lists an infinity.
  if (s.empty() || end != s.c_str() + s.size()) Fail(Cat("expected a number, found ", Quote(t)));
  return v;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts into a separate string first, so `out` grows only by a complete conversion. On failure
// it decodes the character at the bad offset again, just to choose between two messages: bytes
// that are not UTF-8, or a valid character without a Windows-1252 byte.
void AppendConverted(std::string_view utf8, std::string& out) {
  size_t bad = 0;
  std::string converted;
  if (platform::Utf8ToCp1252(utf8, converted, bad)) {
    out += converted;
    return;
  }
  uint32_t c = 0;
  if (DecodeUtf8(utf8, bad, c) == 0) Fail("string literal is not valid UTF-8");
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  Fail(Cat("character ", code, " has no Windows-1252 form"));
}

// The Windows-1252 bytes of a string literal token (quotes included).
std::string StringLiteral(std::string_view token) {
  if (token.size() < 2 || token.front() != '"') Fail(Cat("expected a string, found ", Quote(token)));
  // Tokens ends a token that opens with a quote at its closing quote, so dropping one character at
  // each end leaves the body.
  std::string_view body = token.substr(1, token.size() - 2);
  std::string out;
  size_t run = 0;  // start of the current stretch of plain text
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') continue;
    // Plain text between escapes is converted from UTF-8 as one run, while an escape adds its byte
    // directly. So \x80 gives the byte 0x80 as it stands, with no conversion.
    AppendConverted(body.substr(run, i - run), out);
    char e = i + 1 < body.size() ? body[i + 1] : '\0';
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        int hi = i + 2 < body.size() ? HexDigit(body[i + 2]) : -1;
        int lo = i + 3 < body.size() ? HexDigit(body[i + 3]) : -1;
        if (hi < 0 || lo < 0) Fail("bad escape \\x: two hex digits must follow");
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Passes the two hex digits; the step after the switch passes the escape letter. For \x41
        // at i = 0, i becomes 2, then 3, and the next run starts at 4.
        i += 2;
        break;
      }
      default:
        Fail(Cat("bad escape \\", std::string(1, e), " in string literal"));
    }
    ++i;
    run = i + 1;
  }
  AppendConverted(body.substr(run), out);
  // Counts converted bytes, not source characters: an accented letter that takes two bytes in
  // UTF-8 counts as one here.
  if (out.size() > kMaxString) {
    Fail(Cat("string literal is ", std::to_string(out.size()), " bytes long, 255 at most"));
  }
  return out;
}

// The operand counts named in these texts must agree with OperandCount, because Instruction prints
// them when that count does not match.
const char* KindText(OperandKind k) {
  switch (k) {
    case OperandKind::NONE: return "no operands";
    case OperandKind::SYM: case OperandKind::SYMPTR: return "1 operand (a symbol)";
    case OperandKind::U16: return "1 operand (0..65535)";
    case OperandKind::I16: return "1 operand (-32768..32767)";
    case OperandKind::BYTE: return "1 operand (0..255)";
    case OperandKind::REL: case OperandKind::FWD: return "1 operand (a label or an offset)";
    case OperandKind::STR: return "1 operand (a string)";
    case OperandKind::DBL: return "3 operands (width, decimals, value)";
    case OperandKind::BLK: return "1 operand (the block length)";
    case OperandKind::FRAME: return "2 operands (parameters, locals)";
  }
  return "";
}

// Counts tokens in the source, not bytes of pcode: DBL takes three tokens but emits ten bytes, and
// STR takes one token of varying length.
size_t OperandCount(OperandKind k) {
  switch (k) {
    case OperandKind::NONE: return 0;
    case OperandKind::DBL: return 3;
    case OperandKind::FRAME: return 2;
    default: return 1;
  }
}

// A separate marker is needed because 0 is a valid record index.
constexpr size_t kNoRecord = static_cast<size_t>(-1);

// A jump waiting for its label. The line is kept so that an error found when the body closes is
// still reported at the jump.
struct Fixup {
  int line;           // line of the jump
  std::string label;  // upper case
  size_t at;          // pcode offset of the 2-byte operand
  OperandKind kind;   // REL or FWD
};

struct Label {
  // Counted from the start of the module's pcode, not of the body. It may equal the end of the
  // pcode when the label is the last thing in a body.
  size_t offset;
  int line;
};

// A procedure or block body: the scope of its labels.
struct Body {
  bool block;
  int line;              // line of `proc` or `block`
  size_t record;         // the procedure's record, kNoRecord for blocks and bad procs
  size_t start;          // pcode offset of the first byte of the body
  size_t lengthAt;       // offset of the block's length operand (blocks only)
  // CloseBody compares this with the current count, so an empty procedure is reported only if none
  // of its lines failed.
  size_t errorsAtOpen;   // errors reported before the body opened
  std::map<std::string, Label> labels;
  std::vector<Fixup> fixups;
};

// Tells a scope that was given from the 0 a new record starts with. Without scopeFixed, a record
// known only from an operand would seem to disagree with a later declaration.
struct RecordState {
  bool declared = false;    // named by a `symbol` line
  bool scopeFixed = false;  // scope given by a `symbol` line or a `proc`
  int definedLine = 0;      // line of its `proc`, 0 if none
};

// A #k operand may name a record that a later line creates, so its upper limit can be checked only
// when all lines are read.
struct IndexUse {
  int line;
  uint32_t index;
};

// Holds the state of one module while Run feeds it line by line. Line sends each line to a
// directive or to Instruction, both append to image_, and CloseBody goes back to fill in distances
// and lengths. Nothing is reset between runs, so each source needs a new object.
class Assembler {
 public:
  explicit Assembler(std::vector<AsmError>& errors) : errors_(errors) {}

  bool Run(std::string_view source, ModuleImage& out);

 private:
  void Line(std::string_view text);
  void Directive(const std::string& word, const std::vector<std::string_view>& ops);
  void Module(const std::vector<std::string_view>& ops);
  void Symbol(const std::vector<std::string_view>& ops);
  void Proc(const std::vector<std::string_view>& ops);
  void End(const std::vector<std::string_view>& ops);
  void Block(const std::vector<std::string_view>& ops);
  void Bytes(const std::vector<std::string_view>& ops);
  void DefineLabel(std::string_view name);
  void Instruction(uint8_t op, const std::vector<std::string_view>& ops);
  void Operand(OperandKind kind, const std::vector<std::string_view>& ops);
  void JumpOperand(OperandKind kind, std::string_view token);
  void CloseBody();
  void Finish();

  size_t Record(std::string_view name);
  uint32_t SymbolOperand(std::string_view token);
  std::optional<uint8_t> OptionalScope(const std::vector<std::string_view>& ops);
  void NeedBody(const char* what) const;
  std::string BodyName(const Body& b) const {
    if (b.block) return "block";
    return b.record == kNoRecord ? "procedure" : Cat("procedure ", image_.records[b.record].name);
  }

  void Emit8(uint8_t v) { image_.pcode.push_back(v); }
  // Low byte first, as in the other multi-byte operands: 0x1234 is stored as 34 12.
  void Emit16(uint16_t v) {
    Emit8(static_cast<uint8_t>(v));
    Emit8(static_cast<uint8_t>(v >> 8));
  }
  void Emit32(uint32_t v) {
    Emit16(static_cast<uint16_t>(v));
    Emit16(static_cast<uint16_t>(v >> 16));
  }
  // Overwrites two bytes that were emitted earlier as a placeholder; it never makes the pcode
  // longer.
  void Patch16(size_t at, uint16_t v) {
    image_.pcode[at] = static_cast<uint8_t>(v);
    image_.pcode[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Error(int line, std::string message) { errors_.push_back({line, std::move(message)}); }

  std::vector<AsmError>& errors_;
  // Errors the caller already had in the list are neither sorted nor counted as failures of this
  // run.
  size_t firstError_ = 0;   // errors_ size on entry
  ModuleImage image_;
  // Record is the one place that adds to both, which keeps the indexes in step.
  std::vector<RecordState> states_;         // parallel to image_.records
  // Keys are upper case, as NameOperand returns them. Operands in the pcode use this index plus 1.
  std::map<std::string, size_t> byName_;    // record index (0-based) of each name
  std::vector<IndexUse> indexUses_;         // #k operands, checked at the end
  std::vector<Body> bodies_;                // open procedure and blocks, innermost last
  int line_ = 0;
  int moduleLine_ = 0;
  // The fallback for the module name when there is no `module` line.
  std::string firstProc_;
};

bool Assembler::Run(std::string_view source, ModuleImage& out) {
  firstError_ = errors_.size();
  size_t pos = 0;
  while (pos < source.size()) {
    // For the last line find may answer npos; the minimum turns that into the end of the source,
    // so a missing final newline does no harm.
    size_t nl = std::min(source.find('\n', pos), source.size());
    std::string_view text = source.substr(pos, nl - pos);
    pos = nl + 1;
    ++line_;
    // A failure gives up the rest of its own line only, so one run can report errors from many
    // lines.
    try {
      Line(text);
    } catch (const LineError& e) {
      Error(line_, e.message);
    }
  }
  // Must come before the sort, since it adds errors for lines read long ago, such as a procedure
  // without an end.
  Finish();
  // CloseBody also reports at earlier lines, so the list is not yet in order. The stable sort
  // keeps errors of the same line in the order they were found.
  std::stable_sort(errors_.begin() + static_cast<ptrdiff_t>(firstError_), errors_.end(),
                   [](const AsmError& a, const AsmError& b) { return a.line < b.line; });
  if (errors_.size() != firstError_) return false;
  // Reached only without errors, which is why a failed run leaves the caller's image as it was.
  out = std::move(image_);
  return true;
}

// Handles one line in the order comment, label, word, operands. A label may stand alone or share
// its line with an instruction or directive, and words are compared in lower case, so case does
// not matter.
void Assembler::Line(std::string_view raw) {
  size_t comment = CommentStart(raw);
  std::string_view text = Trim(raw.substr(0, comment));
  if (text.empty()) return;
  size_t n = 0;
  while (n < text.size() && IsNameChar(text[n])) ++n;
  // The colon must follow the name directly; with a blank between them the name is read as a
  // mnemonic.
  if (n > 0 && n < text.size() && text[n] == ':') {
    DefineLabel(text.substr(0, n));
    text = Trim(text.substr(n + 1));
    if (text.empty()) return;
  }
  size_t wordEnd = 0;
  while (wordEnd < text.size() && !IsBlank(text[wordEnd])) ++wordEnd;
  std::string word = Lower(text.substr(0, wordEnd));
  std::vector<std::string_view> ops = Tokens(text.substr(wordEnd));
  if (word == "module" || word == "symbol" || word == "proc" || word == "end" ||
      word == "block" || word == "byte") {
    Directive(word, ops);
    return;
  }
  std::optional<uint8_t> op = OpcodeOf(word);
  if (!op) Fail(Cat("unknown mnemonic ", Quote(text.substr(0, wordEnd))));
  Instruction(*op, ops);
}

// The last branch takes `byte` without testing for it, so a new directive in Line's list needs a
// branch here too.
void Assembler::Directive(const std::string& word, const std::vector<std::string_view>& ops) {
  if (word == "module") Module(ops);
  else if (word == "symbol") Symbol(ops);
  else if (word == "proc") Proc(ops);
  else if (word == "end") End(ops);
  else if (word == "block") Block(ops);
  else Bytes(ops);
}

// Answers the name in upper case, which makes names case-insensitive throughout the module.
std::string NameOperand(std::string_view token) {
  std::string name = Upper(token);
  // If the first kMaxNameLength characters form a valid name, the length is reported; otherwise
  // the general message fits better. Only 20 characters are quoted to keep the message short.
  if (name.size() > kMaxNameLength && IsName(name.substr(0, kMaxNameLength))) {
    Fail(Cat("name ", name.substr(0, 20), "... is longer than 58 characters"));
  }
  if (!IsName(name)) Fail(Cat("bad name ", Quote(token)));
  return name;
}

void Assembler::Module(const std::vector<std::string_view>& ops) {
  if (ops.size() != 1) Fail("module takes 1 operand (the module name)");
  if (moduleLine_ != 0) {
    Fail(Cat("module name given twice (first on line ", std::to_string(moduleLine_), ")"));
  }
  // A bad name throws before moduleLine_ is set, so a later `module` line is not then called a
  // repetition.
  image_.name = NameOperand(ops[0]);
  moduleLine_ = line_;
}

// No scope word answers nullopt, which the callers treat as "leave the scope as it is"; an unknown
// word is an error. Callers have already limited the operands to two.
std::optional<uint8_t> Assembler::OptionalScope(const std::vector<std::string_view>& ops) {
  if (ops.size() < 2) return std::nullopt;
  std::optional<uint8_t> scope = ScopeOf(ops[1]);
  if (!scope) Fail(Cat("unknown scope ", Quote(ops[1]), " (public, static, init or exit)"));
  return scope;
}

void Assembler::Symbol(const std::vector<std::string_view>& ops) {
  if (ops.empty() || ops.size() > 2) Fail("symbol takes a name and an optional scope");
  std::string name = NameOperand(ops[0]);
  std::optional<uint8_t> scope = OptionalScope(ops);
  // Operands are checked first, so a bad line adds no record. The record may already exist through
  // an operand or a `proc`, and declaring it then is still allowed once.
  size_t k = Record(name);
  RecordState& st = states_[k];
  if (st.declared) Fail(Cat("symbol ", name, " declared twice"));
  st.declared = true;
  // Without a scope word, a scope that is not fixed yet stays open for a later `proc` to choose.
  if (!scope) return;
  if (st.scopeFixed && image_.records[k].scope != *scope) {
    Fail(Cat("symbol ", name, ": scope disagrees with its procedure"));
  }
  image_.records[k].scope = *scope;
  st.scopeFixed = true;
}

void Assembler::Proc(const std::vector<std::string_view>& ops) {
  // Procedures do not nest. The front of bodies_ is the enclosing procedure even when blocks are
  // open inside it.
  if (!bodies_.empty()) Fail(Cat("proc inside ", BodyName(bodies_.front()), " (missing end?)"));
  // The body opens even when the line is bad, so that its instructions and
  // its end do not raise errors of their own.
  bodies_.push_back({false, line_, kNoRecord, image_.pcode.size(), 0, errors_.size(), {}, {}});
  if (ops.empty() || ops.size() > 2) Fail("proc takes a name and an optional scope");
  std::string name = NameOperand(ops[0]);
  std::optional<uint8_t> scope = OptionalScope(ops);
  size_t k = Record(name);
  RecordState& st = states_[k];
  if (st.definedLine != 0) {
    Fail(Cat("duplicate procedure ", name, " (first defined on line ",
             std::to_string(st.definedLine), ")"));
  }
  // With `symbol A static` before it, a plain `proc A` keeps static, while `proc A public` is
  // refused.
  if (scope) {
    if (st.scopeFixed && image_.records[k].scope != *scope) {
      Fail(Cat("procedure ", name, ": scope disagrees with its symbol declaration"));
    }
    image_.records[k].scope = *scope;
  }
  // A `proc` settles the scope even without a scope word, so a later `symbol` line may repeat that
  // scope but not change it.
  st.scopeFixed = true;
  st.definedLine = line_;
  // The offset plus 1, so that 0 can mean "no procedure here": a procedure at offset 0 gets entry
  // 1.
  image_.records[k].entry = static_cast<uint32_t>(image_.pcode.size() + 1);
  if (firstProc_.empty()) firstProc_ = name;
  // Set last, so a body whose `proc` line failed keeps kNoRecord and is named just "procedure" in
  // messages.
  bodies_.back().record = k;
}

void Assembler::End(const std::vector<std::string_view>& ops) {
  if (!ops.empty()) Fail("end takes no operands");
  if (bodies_.empty()) Fail("end without proc or block");
  CloseBody();
}

void Assembler::NeedBody(const char* what) const {
  if (bodies_.empty()) Fail(Cat(what, " outside a procedure"));
}

void Assembler::Block(const std::vector<std::string_view>& ops) {
  NeedBody("block");
  if (!ops.empty()) Fail("block takes no operands");
  Emit8(OP_PUSHBLOCK);
  // The length is not known yet, so a zero holds its place until CloseBody. With the opcode at
  // offset 10, the length is at 11 and 12 and the body starts at 13.
  size_t lengthAt = image_.pcode.size();
  Emit16(0);
  bodies_.push_back({true, line_, kNoRecord, image_.pcode.size(), lengthAt, errors_.size(), {}, {}});
}

void Assembler::Bytes(const std::vector<std::string_view>& ops) {
  NeedBody("byte");
  if (ops.empty()) Fail("byte takes one or more values");
  std::vector<uint8_t> bytes;
  // All values are checked before the first is emitted, so a bad one leaves the pcode untouched.
  for (std::string_view t : ops) bytes.push_back(static_cast<uint8_t>(Integer(t, 0, 255)));
  image_.pcode.insert(image_.pcode.end(), bytes.begin(), bytes.end());
}

void Assembler::DefineLabel(std::string_view name) {
  NeedBody("label");
  if (!IsName(name)) Fail(Cat("bad label ", Quote(name)));
  std::string key = Upper(name);
  // Labels belong to the innermost open body, so a block and its procedure can use the same name,
  // and a jump cannot leave its own body by label. On a duplicate the first definition is kept.
  auto [it, added] = bodies_.back().labels.emplace(key, Label{image_.pcode.size(), line_});
  if (!added) {
    Fail(Cat("duplicate label ", key, " (first on line ", std::to_string(it->second.line), ")"));
  }
}

void Assembler::Instruction(uint8_t op, const std::vector<std::string_view>& ops) {
  NeedBody("instruction");
  const OpcodeInfo& info = InfoOf(op);
  if (ops.size() != OperandCount(info.kind)) {
    Fail(Cat(info.mnemonic, " takes ", KindText(info.kind), ", found ", std::to_string(ops.size())));
  }
  // The opcode byte goes out before its operands are checked. If they fail, the pcode is cut back
  // to this mark, so that later offsets do not count half an instruction.
  size_t mark = image_.pcode.size();
  Emit8(op);
  try {
    Operand(info.kind, ops);
  } catch (const LineError&) {
    image_.pcode.resize(mark);
    throw;
  }
}

// Relies on Instruction having compared the number of operands with OperandCount; the indexes into
// `ops` are not checked here.
void Assembler::Operand(OperandKind kind, const std::vector<std::string_view>& ops) {
  switch (kind) {
    case OperandKind::NONE:
      break;
    case OperandKind::SYM:
      Emit16(static_cast<uint16_t>(SymbolOperand(ops[0])));
      break;
    case OperandKind::SYMPTR:
      // The same record number as in SYM, but stored in four bytes.
      Emit32(SymbolOperand(ops[0]));
      break;
    case OperandKind::U16:
    // Here the block length is taken as written and no body is opened; the `block` directive is
    // the form that works the length out.
    case OperandKind::BLK:
      Emit16(static_cast<uint16_t>(Integer(ops[0], 0, 65535)));
      break;
    case OperandKind::I16:
      // The cast keeps the two's complement form, so -1 is stored as FF FF.
      Emit16(static_cast<uint16_t>(Integer(ops[0], -32768, 32767)));
      break;
    case OperandKind::BYTE:
      Emit8(static_cast<uint8_t>(Integer(ops[0], 0, 255)));
      break;
    case OperandKind::REL:
    case OperandKind::FWD:
      JumpOperand(kind, ops[0]);
      break;
    case OperandKind::STR: {
      std::string s = StringLiteral(ops[0]);
      // Length, text, then a zero byte that the length does not count: "AB" becomes 02 41 42 00.
      // StringLiteral has capped the size at 255, so it fits the byte.
      Emit8(static_cast<uint8_t>(s.size()));
      for (char c : s) Emit8(static_cast<uint8_t>(c));
      Emit8(0);
      break;
    }
    case OperandKind::DBL: {
      auto width = static_cast<uint8_t>(Integer(ops[0], 0, 255));
      auto decimals = static_cast<uint8_t>(Integer(ops[1], 0, 255));
      double value = Double(ops[2]);
      uint64_t bits = 0;
      // Stores the bit pattern of the double, low half first: 1.0 is 3FF0000000000000 in hex and
      // is emitted as six zero bytes, F0, 3F.
      std::memcpy(&bits, &value, sizeof bits);
      Emit8(width);
      Emit8(decimals);
      Emit32(static_cast<uint32_t>(bits));
      Emit32(static_cast<uint32_t>(bits >> 32));
      break;
    }
    case OperandKind::FRAME:
      Emit8(static_cast<uint8_t>(Integer(ops[0], 0, 255)));
      Emit8(static_cast<uint8_t>(Integer(ops[1], 0, 255)));
      break;
  }
}

void Assembler::JumpOperand(OperandKind kind, std::string_view token) {
  char c = token.empty() ? '\0' : token[0];
  // A sign or digit means a raw distance, which is emitted as given without a check that it lands
  // inside the body.
  if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
    int64_t v = kind == OperandKind::REL ? Integer(token, -32768, 32767) : Integer(token, 0, 65535);
    Emit16(static_cast<uint16_t>(v));
    return;
  }
  if (!IsName(token)) Fail(Cat("bad label ", Quote(token)));
  // The fixup must take the offset before the placeholder is emitted, as it points at the
  // operand's first byte.
  bodies_.back().fixups.push_back({line_, Upper(token), image_.pcode.size(), kind});
  Emit16(0);
}

// Resolves the innermost body's jumps, patches a block's length, and closes
// it. Errors are reported at the lines that caused them.
void Assembler::CloseBody() {
  // Taken off the stack before any check can throw, so an `end` closes its body even when that
  // body is in error and the enclosing one goes on correctly.
  Body body = std::move(bodies_.back());
  bodies_.pop_back();
  for (const Fixup& f : body.fixups) {
    auto it = body.labels.find(f.label);
    if (it == body.labels.end()) {
      Error(f.line, Cat("undefined label ", f.label));
      continue;
    }
    // Distances count from the byte after the operand. With the operand at 11, a label at 20 gives
    // 20 - 13 = 7 and a label at 5 gives -8.
    int64_t distance = static_cast<int64_t>(it->second.offset) - static_cast<int64_t>(f.at + 2);
    // A FWD operand is unsigned and cannot point back; distance 0, the very next instruction, is
    // allowed.
    if (f.kind == OperandKind::FWD && distance < 0) {
      Error(f.line, Cat("recover label ", f.label, " must come after the instruction"));
    } else if (f.kind == OperandKind::REL ? distance < -32768 || distance > 32767 : distance > 65535) {
      Error(f.line, Cat("jump to ", f.label, " is out of range"));
    } else {
      Patch16(f.at, static_cast<uint16_t>(distance));
    }
  }
  // Includes nested blocks, which are closed and fully emitted by now.
  size_t length = image_.pcode.size() - body.start;
  if (body.block) {
    if (length > 65535) Fail(Cat("block is ", std::to_string(length), " bytes long, 65535 at most"));
    Patch16(body.lengthAt, static_cast<uint16_t>(length));
  } else if (length == 0 && errors_.size() == body.errorsAtOpen) {  // not after bad lines
    Fail(Cat(BodyName(body), " has no instructions"));
  }
}

// Finds or creates the record for an upper-case name and answers its 0-based index. Any first
// mention creates it, so records stand in order of first mention, and a name that never gets a
// `proc` keeps entry 0.
size_t Assembler::Record(std::string_view name) {
  auto it = byName_.find(std::string(name));
  if (it != byName_.end()) return it->second;
  if (image_.records.size() >= kMaxRecords) Fail("too many symbols (65535 at most)");
  image_.records.push_back({std::string(name), 0, 0});
  states_.emplace_back();
  byName_.emplace(std::string(name), image_.records.size() - 1);
  return image_.records.size() - 1;
}

uint32_t Assembler::SymbolOperand(std::string_view token) {
  if (!token.empty() && token[0] == '#') {
    auto k = static_cast<uint32_t>(Integer(token.substr(1), 1, 65535));
    indexUses_.push_back({line_, k});
    return k;
  }
  // Operands count records from 1. The cap in Record keeps this sum within 65535.
  return static_cast<uint32_t>(Record(NameOperand(token)) + 1);
}

void Assembler::Finish() {
  // Whatever is still open lacks its `end`, and is reported at the line that opened it.
  while (!bodies_.empty()) {
    const Body& b = bodies_.back();
    if (b.block) Error(b.line, "block has no end");
    else Error(b.line, Cat(BodyName(b), " has no end"));
    bodies_.pop_back();
  }
  for (const IndexUse& u : indexUses_) {
    if (u.index > image_.records.size()) {
      Error(u.line, Cat("record #", std::to_string(u.index), " does not exist"));
    }
  }
  if (image_.records.empty()) {
    Error(0, "module has no symbols");
    return;
  }
  // The first procedure gives the name, or failing that the first record.
  if (image_.name.empty()) image_.name = firstProc_.empty() ? image_.records[0].name : firstProc_;
}

}  // namespace

// Takes a backslash as an escape only inside quotes, like Tokens. For `"a;b" ; note` the answer is
// 6. After an unclosed quote it answers npos, so the whole line reaches Tokens, which reports the
// literal.
size_t CommentStart(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted && c == '\\') ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) return i;
  }
  return std::string_view::npos;
}

bool Assemble(std::string_view source, ModuleImage& out, std::vector<AsmError>& errors) {
  Assembler assembler(errors);
  return assembler.Run(source, out);
}

}  // namespace xrt::xasm
