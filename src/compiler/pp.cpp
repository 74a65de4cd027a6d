// The preprocessor driver: logical lines, directives and the rewrite loop.
#include "compiler/pp.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "macro/lexer.h"
#include "platform/codepage.h"

namespace xrt::pp {
namespace {

// The main file runs at depth 0 and Include refuses once depth + 1 reaches this value, so the
// deepest file runs at depth 15. A file that includes itself ends in an error there instead of
// recursing without end.
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxRewrites = 1000;  // per statement: a rule that feeds itself stops here

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }
// ASCII letters alone count, whatever the locale, so a code page letter above 0x7F ends a name.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The source in the program's code page: UTF-8 text is converted; anything
// else is taken as bytes of that code page already. A Ctrl-Z byte (the DOS
// end of file) ends the text.
std::string ToCp1252(std::string_view text) {
  // With no Ctrl-Z in the text, find answers npos and substr(0, npos) keeps all of it.
  text = text.substr(0, text.find('\x1a'));
  // ASCII is the same in every code page (and a text that fails the
  // conversion is kept as it is anyway).
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  std::string out;
  size_t bad = 0;
  // A failed conversion is not reported: the bytes are handed on unchanged, and what out and bad
  // hold by then does not matter.
  if (platform::Utf8ToProgram(text, out, bad)) return out;
  return std::string(text);
}

// Element n - 1 is line n, the numbering RunFile and Error count on, so empty lines must be kept.
// A last line without a newline counts, but a final newline opens no further line: "a\n\n" gives
// "a" and "", not three lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    std::string l = text.substr(start, nl - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    start = nl + 1;
  }
  return lines;
}

// Blanks out the comments of one physical line (keeping columns); inBlock
// carries a /* comment from line to line.
void BlankComments(std::string& s, bool& inBlock) {
  size_t i = 0;
  if (!inBlock) {
    size_t first = s.find_first_not_of(" \t");
    if (first != std::string::npos && s[first] == '*' && (first + 1 >= s.size() || s[first + 1] != '/')) {
      s.assign(s.size(), ' ');
      return;
    }
    // The character after the four letters decides: "NOTE text" is a comment, while "NOTES" is an
    // ordinary name.
    if (first != std::string::npos && s.size() - first >= 4 && SameWord(std::string_view(s).substr(first, 4), "NOTE") &&
        (first + 4 == s.size() || !IsNameChar(s[first + 4]))) {
      s.assign(s.size(), ' ');
      return;
    }
  }
  // Comment marks inside a string are text, so quotes are tracked here. The state starts afresh
  // with each physical line, and only the character that opened the string closes it.
  char quote = 0;
  while (i < s.size()) {
    if (inBlock) {
      if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') {
        s[i] = s[i + 1] = ' ';
        i += 2;
        inBlock = false;
      } else {
        s[i++] = ' ';
      }
      continue;
    }
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    const char d = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '"' || c == '\'') {
      quote = c;
      ++i;
    } else if ((c == '/' && d == '/') || (c == '&' && d == '&')) {
      std::fill(s.begin() + static_cast<long>(i), s.end(), ' ');
      return;
    } else if (c == '/' && d == '*') {
      // The position is left on the "/", and the in-block branch above blanks the mark itself on
      // the following rounds.
      inBlock = true;
    } else {
      ++i;
    }
  }
}

// True when the line ends in a ";" that continues it (outside quotes).
bool Continues(const std::string& s) {
  // BlankComments must have run first: in "x := 1 ; // sum" the comment is blanks by now, so ";"
  // is the last character found.
  size_t last = s.find_last_not_of(" \t");
  return last != std::string::npos && s[last] == ';';
}

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  // Only ASCII letters are folded; any other byte, code page letters included, must be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

uint64_t RuleKey(const PPToken& t) {
  const bool name = t.kind == TK_IDENT || t.kind == TK_NIL;
  // Cutting names to four letters puts a keyword and its short forms under one key: "SELECT" and
  // "sele" both give S, E, L, E. Longer words with the same start share it too, so a key only
  // picks the rules worth trying and does not prove a match.
  const size_t n = std::min<size_t>(t.text.size(), name ? 4 : 8);
  uint64_t key = name ? 1 : 2;  // names and other tokens never share a key
  for (size_t i = 0; i < n; ++i) {
    char c = t.text[i];
    if (name && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // The start value stays in front of short texts: "IF" becomes 0x014946 and "(" becomes 0x0228.
    // Eight bytes fill all 64 bits and push it out.
    key = key << 8 | static_cast<uint8_t>(c);
  }
  return key;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

Tokens Scan(std::string_view text, uint16_t file, uint32_t line, uint32_t columnBase) {
  Tokens out;
  out.reserve(text.size() / 4 + 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  // ScanToken is told the kind of the token before, and TK_END stands for the start of the text.
  // Each call of Scan starts that way, so pieces scanned apart do not influence each other.
  uint8_t previous = TK_END;
  bool space = false;
  while (p < end) {
    if (IsBlank(*p)) {
      ++p;
      space = true;
      continue;
    }
    Token t{};
    uint32_t len = ScanToken(p, end, previous, t);
    PPToken pt;
    // A character the lexer has no token for still takes one place, which also guarantees that the
    // loop moves on.
    if (len == 0) {
      len = 1;
      pt.kind = TK_OTHER;
    } else {
      pt.kind = t.kind;
      pt.macro = t.macro;
    }
    pt.text.assign(p, len);
    pt.space = space;
    pt.file = file;
    pt.line = line;
    // Columns count from 1: with columnBase 4, a token at offset 2 of the text gets column 7.
    pt.column = columnBase + static_cast<uint32_t>(p - text.data()) + 1;
    // The lexer does not know TK_OTHER, so after such a character it is told TK_END, as at the
    // start of a text.
    previous = pt.kind == TK_OTHER ? uint8_t{TK_END} : pt.kind;
    out.push_back(std::move(pt));
    p += len;
    space = false;
  }
  return out;
}

Preprocessor::Preprocessor(const CompileOptions& options, std::vector<CompileError>& errors)
    : options_(options), errors_(errors) {}

void Preprocessor::UseStandardHeader() {
  // Never destroyed: compiles may run until the process ends.
  static const Preprocessor* const header = [] {
    // The Preprocessor keeps a reference to its error list, so the list has to live as long as the
    // header object, which is never destroyed. Errors in the header text end up here and are not
    // passed on.
    static std::vector<CompileError> none;
    auto* p = new Preprocessor(CompileOptions{}, none);
    std::vector<Statement> statements;
    p->Run(StandardHeader(), "std.ch", statements);
    // The source lines are not needed once the rules are built, and the object stays for the life
    // of the process.
    p->files_.clear();
    return p;
  }();
  // These copies replace the rules in force, so rules added earlier to this object are lost. The
  // index and open lists hold positions in the two rule vectors and fit only those, so all seven
  // members must be copied together.
  commands_ = header->commands_;
  translates_ = header->translates_;
  commandIndex_ = header->commandIndex_;
  translateIndex_ = header->translateIndex_;
  commandOpen_ = header->commandOpen_;
  translateOpen_ = header->translateOpen_;
  translateStarts_ = header->translateStarts_;
  // emplace leaves a name that is already defined alone, so defines made before this call win over
  // those of the header.
  for (const auto& [name, d] : header->defines_) defines_.emplace(name, d);
}

void Preprocessor::Error(uint16_t file, uint32_t line, uint32_t column, std::string message) {
  CompileError e;
  // Name and source line are copied into the error, which therefore stays readable without this
  // object. With files read, `file` must be a valid number; a line of 0 or past the end only
  // leaves the text empty.
  e.file = files_.empty() ? std::string() : files_[file]->name;
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  if (!files_.empty() && line >= 1 && line <= files_[file]->lines.size()) e.text = files_[file]->lines[line - 1];
  errors_.push_back(std::move(e));
}

void Preprocessor::Run(std::string_view text, const std::string& name, std::vector<Statement>& out) {
  auto f = std::make_unique<SourceFile>();
  f->name = name;
  f->lines = SplitLines(ToCp1252(text));
  files_.push_back(std::move(f));
  const auto id = static_cast<uint16_t>(files_.size() - 1);
  mainFile_ = id;
  // The defines of the options go in once, with the first file; a later Run finds them still in
  // the state. Plain assignment lets them replace a define of the same name from the standard
  // header.
  if (id == 0) {
    for (const auto& [n, v] : options_.defines) {
      Define d;
      d.body = Scan(v, 0, 0, 0);
      defines_[n] = std::move(d);
    }
  }
  // Conditions must close in the file that opened them. What is left over is reported once and
  // dropped, so that it cannot switch off the lines of the next Run.
  const size_t depthBefore = conditions_.size();
  RunFile(id, 0, out);
  if (conditions_.size() > depthBefore) {
    Error(id, static_cast<uint32_t>(files_[id]->lines.size()), 0, "#ifdef without #endif");
    conditions_.resize(depthBefore);
  }
}

Tokens Preprocessor::Tokenize(uint16_t file, const Line& line, size_t from, size_t to) {
  // The common case of one physical line: offsets in the text are columns, so `from` serves as the
  // column base.
  if (line.pieceStart.size() == 1)
    return Scan(std::string_view(line.text).substr(from, to - from), file, line.firstLine,
                static_cast<uint32_t>(from));
  // Each physical line is scanned apart, so that its tokens carry its own line number and columns,
  // and no token crosses a line end. With pieces at 0 and 10 and the range 4 to 25, [4, 10) is
  // scanned with base 4 and [10, 25) with base 0, one line further down.
  Tokens all;
  for (size_t k = 0; k < line.pieceStart.size(); ++k) {
    size_t a = std::max<size_t>(line.pieceStart[k], from);
    size_t b = std::min<size_t>(k + 1 < line.pieceStart.size() ? line.pieceStart[k + 1] : line.text.size(), to);
    if (a >= b) continue;
    Tokens part = Scan(std::string_view(line.text).substr(a, b - a), file,
                       line.firstLine + static_cast<uint32_t>(k), static_cast<uint32_t>(a - line.pieceStart[k]));
    // The line break between two pieces counts as a blank.
    if (!part.empty() && !all.empty()) part.front().space = true;
    for (PPToken& t : part) all.push_back(std::move(t));
  }
  return all;
}

void Preprocessor::RunFile(uint16_t file, int depth, std::vector<Statement>& out) {
  // An #include adds to files_ while this loop runs. The reference holds because files_ stores
  // pointers, so growing it does not move the SourceFile itself.
  const std::vector<std::string>& lines = files_[file]->lines;
  // Local to the file: a block comment left open does not reach into the file that included this
  // one.
  bool inBlock = false;
  size_t i = 0;
  Line line;      // reused from line to line, as is the physical line's copy
  std::string s;
  while (i < lines.size()) {
    line.text.clear();
    line.pieceStart.clear();
    line.firstLine = static_cast<uint32_t>(i + 1);
    for (;;) {
      // Comments are blanked in a copy, since Error shows the line as it was written.
      s = lines[i++];
      BlankComments(s, inBlock);
      line.pieceStart.push_back(static_cast<uint32_t>(line.text.size()));
      // On the last line of the file there is nothing to join, so a trailing ";" stays in the text
      // and later acts as a separator.
      bool more = Continues(s) && i < lines.size();
      // A blank takes the place of the ";" to keep the columns. Only the last one goes: in "a ; ;"
      // the first still separates statements.
      if (more) s[s.find_last_not_of(" \t")] = ' ';
      line.text += s;
      if (!more) break;
    }
    size_t first = line.text.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line.text[first] == '#') {
      // Directives are passed on even from a branch that is not read, because Directive has to
      // count nested #ifdef and #endif lines.
      Directive(file, line, first, depth, out);
      continue;
    }
    if (!conditions_.empty() && !conditions_.back().active) continue;
    Tokens tokens = Tokenize(file, line, 0, line.text.size());
    // Scan leaves the quote of an unclosed string as a lone TK_OTHER token. The whole logical line
    // is dropped with one error, as the text behind the quote would otherwise be taken for code.
    for (const PPToken& t : tokens)
      if (t.kind == TK_OTHER && (t.text == "\"" || t.text == "'")) {
        Error(t.file, t.line, t.column, "the string is not closed");
        tokens.clear();
        break;
      }
    // The line is rewritten completely before the next one is read, so a directive affects only
    // the lines after it.
    if (!tokens.empty()) Statements(std::move(tokens), file, line.firstLine, out);
  }
}

void Preprocessor::Directive(uint16_t file, const Line& line, size_t hash, int depth, std::vector<Statement>& out) {
  const std::string& s = line.text;
  size_t w = s.find_first_not_of(" \t", hash + 1);
  // For a "#" with nothing behind it w is npos; this loop then does not run, the searches below
  // stay at npos, and word and arg come out empty.
  size_t we = w;
  while (we < s.size() && IsNameChar(s[we])) ++we;
  std::string word = Upper(w == std::string::npos ? std::string_view() : std::string_view(s).substr(w, we - w));
  size_t argAt = s.find_first_not_of(" \t", we);
  std::string_view arg = argAt == std::string::npos ? std::string_view() : std::string_view(s).substr(argAt);
  while (!arg.empty() && IsBlank(arg.back())) arg.remove_suffix(1);
  const uint32_t column = static_cast<uint32_t>(hash + 1);
  const bool active = conditions_.empty() || conditions_.back().active;
  if (word == "IFDEF" || word == "IFNDEF") {
    // The name is looked up as written, because defines are case-sensitive. Anything after the
    // first blank is ignored.
    std::string name(arg.substr(0, std::min(arg.size(), arg.find_first_of(" \t"))));
    bool defined = defines_.count(name) != 0;
    // Inside a branch that is not read, active is false whatever the name says, so the entry
    // serves only to pair the #else and #endif.
    conditions_.push_back({active && (word == "IFDEF" ? defined : !defined), active, false});
    return;
  }
  if (word == "ELSE") {
    if (conditions_.empty() || conditions_.back().elseSeen) {
      Error(file, line.firstLine, column, "#else without #ifdef");
      return;
    }
    Condition& c = conditions_.back();
    // Without the parent test, an #else inside a skipped branch would switch reading on in the
    // middle of it.
    c.active = c.parent && !c.active;
    c.elseSeen = true;
    return;
  }
  if (word == "ENDIF") {
    if (conditions_.empty()) Error(file, line.firstLine, column, "#endif without #ifdef");
    else conditions_.pop_back();
    return;
  }
  // Has to come after the conditional directives, which count in skipped text too. The others are
  // not even checked for a known name there.
  if (!active) return;
  if (word == "INCLUDE") {
    Include(file, line, arg, static_cast<uint32_t>(argAt == std::string::npos ? column : argAt + 1), depth, out);
  } else if (word == "DEFINE") {
    DefineDirective(file, line, arg, argAt);
  } else if (word == "UNDEF") {
    defines_.erase(std::string(arg.substr(0, std::min(arg.size(), arg.find_first_of(" \t")))));
  } else if (word == "ERROR") {
    Error(file, line.firstLine, column, std::string("#error ") + std::string(arg));
  } else if (word == "COMMAND" || word == "XCOMMAND" || word == "TRANSLATE" || word == "XTRANSLATE") {
    RuleDirective(file, line, arg, argAt, word.find("COMMAND") != std::string::npos, word[0] == 'X');
  } else if (word == "PRAGMA" || word == "STDOUT" || word == "WARNING") {
    // Accepted and ignored.
  } else {
    Error(file, line.firstLine, column, std::string("unknown directive #") + (word.empty() ? std::string(arg) : word));
  }
}

void Preprocessor::Include(uint16_t file, const Line& line, std::string_view arg, uint32_t column, int depth,
                           std::vector<Statement>& out) {
  // Both ends must be the same kind of delimiter; the length test keeps a single quote from
  // serving as both.
  if (arg.size() < 2 || !((arg.front() == '"' && arg.back() == '"') || (arg.front() == '\'' && arg.back() == '\'') ||
                          (arg.front() == '<' && arg.back() == '>'))) {
    Error(file, line.firstLine, column, "#include needs a file name in quotes");
    return;
  }
  std::string name(arg.substr(1, arg.size() - 2));
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  name.erase(0, std::min(name.size(), name.find_first_not_of(" \t")));
  if (depth + 1 >= kMaxIncludeDepth) {
    Error(file, line.firstLine, column, std::string("#include nested too deeply: ") + name);
    return;
  }
  namespace fs = std::filesystem;
  // The order decides which file wins: the folder of the including file, that of the main file,
  // the include paths of the options, then the default folders.
  std::vector<std::string> folders;
  folders.push_back(fs::path(files_[file]->name).parent_path().string());
  const std::string mainFolder = fs::path(files_[mainFile_]->name).parent_path().string();
  if (mainFolder != folders[0]) folders.push_back(mainFolder);
  folders.insert(folders.end(), options_.includePaths.begin(), options_.includePaths.end());
  if (options_.defaultIncludes) {
    const std::vector<std::string> more = DefaultIncludeFolders();
    folders.insert(folders.end(), more.begin(), more.end());
  }
  std::string text;
  std::string found = FindIncludeFile(name, folders);
  if (!found.empty()) {
    // Binary mode leaves carriage returns and Ctrl-Z in the text for SplitLines and ToCp1252 to
    // deal with.
    std::ifstream in(found, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      Error(file, line.firstLine, column, std::string("cannot read the #include file ") + name);
      return;
    }
  } else {
    // The built-in header is used only when no folder holds a std.ch, so a file of that name takes
    // its place.
    if (!SameWord(name, "std.ch")) {
      Error(file, line.firstLine, column, std::string("cannot open the #include file ") + name);
      return;
    }
    text = std::string(StandardHeader());
    found = name;
  }
  auto f = std::make_unique<SourceFile>();
  // The path found becomes the file's name, and an #include inside it searches from that path's
  // folder.
  f->name = found;
  f->lines = SplitLines(ToCp1252(text));
  files_.push_back(std::move(f));
  const size_t before = conditions_.size();
  const auto id = static_cast<uint16_t>(files_.size() - 1);
  // Statements go into the same list at the place of the #include, and the rules and defines stay
  // in force afterwards. A file named twice is read twice, each time under a new number.
  RunFile(id, depth + 1, out);
  if (conditions_.size() > before) {
    Error(id, static_cast<uint32_t>(files_[id]->lines.size()), 0, "#ifdef without #endif");
    conditions_.resize(before);
  }
}

void Preprocessor::DefineDirective(uint16_t file, const Line& line, std::string_view body, size_t at) {
  size_t n = 0;
  while (n < body.size() && IsNameChar(body[n])) ++n;
  if (n == 0 || !IsNameStart(body[0])) {
    Error(file, line.firstLine, static_cast<uint32_t>(at + 1), "#define needs a name");
    return;
  }
  Define d;
  std::string name(body.substr(0, n));
  size_t rest = n;
  // Only a "(" that touches the name starts parameters: "#define A(x) x" takes one, while "#define
  // A (x)" has the body "(x)".
  if (n < body.size() && body[n] == '(') {
    d.function = true;
    size_t close = body.find(')', n);
    if (close == std::string_view::npos) {
      Error(file, line.firstLine, static_cast<uint32_t>(at + n + 1), "#define: missing ) after the parameters");
      return;
    }
    std::string_view params = body.substr(n + 1, close - n - 1);
    size_t p = 0;
    while (p < params.size()) {
      size_t comma = params.find(',', p);
      std::string_view one = params.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p);
      size_t a = one.find_first_not_of(" \t"), b = one.find_last_not_of(" \t");
      // Blank entries are skipped, so "()" gives no parameters.
      if (a != std::string_view::npos) d.params.emplace_back(one.substr(a, b - a + 1));
      if (comma == std::string_view::npos) break;
      p = comma + 1;
    }
    rest = close + 1;
  }
  const size_t from = at + rest;
  // An empty body is allowed, and the name then vanishes from the lines that use it.
  d.body = Tokenize(file, line, from, line.text.size());
  defines_[name] = std::move(d);
}

void Preprocessor::RuleDirective(uint16_t file, const Line& line, std::string_view body, size_t at, bool command,
                                 bool exact) {
  Rule rule;
  std::string message;
  if (!ParseRule(body, file, line.firstLine, static_cast<uint32_t>(at), command, exact, rule, message)) {
    Error(file, line.firstLine, static_cast<uint32_t>(at + 1), message);
    return;
  }
  std::vector<Rule>& rules = command ? commands_ : translates_;
  const RuleItem& first = rule.match.front();
  // The position noted is the one the rule gets from push_back at the end. Each list therefore
  // rises in the order of definition, which ApplyIndexed needs to try later rules first. A rule
  // that starts with a marker or an optional part has no fixed first token and goes to the open
  // list.
  if (first.kind == RuleItem::Kind::Literal) {
    (command ? commandIndex_ : translateIndex_)[RuleKey(first.token)].push_back(rules.size());
    const char c = first.token.text[0];
    // The mark uses the same upper-case form that ApplyTranslate looks up; without it a #translate
    // rule would be passed over whenever no open rule exists.
    if (!command) translateStarts_[static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c)] = true;
  }
  else
    (command ? commandOpen_ : translateOpen_).push_back(rules.size());
  rules.push_back(std::move(rule));
}

// --- The rewrite loop --------------------------------------------------------

bool Preprocessor::ApplyDefines(Tokens& tokens) {
  if (defines_.empty()) return false;
  bool changed = false;
  // One replacement is made per call, the leftmost possible; Statements calls again until nothing
  // changes. Strings are not TK_IDENT, so names inside them are left alone.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TK_IDENT) continue;
    auto it = defines_.find(tokens[i].text);
    if (it == defines_.end()) continue;
    const Define& d = it->second;
    const PPToken& at = tokens[i];
    Tokens replacement;
    size_t endAt = i + 1;
    if (d.function) {
      if (endAt >= tokens.size() || tokens[endAt].kind != TK_LPAREN) continue;
      std::vector<Tokens> args(1);
      // Only commas outside inner brackets separate arguments: F(a, g(b, c)) has two, "a" and
      // "g(b, c)".
      int nest = 0;
      size_t j = endAt + 1;
      for (; j < tokens.size(); ++j) {
        const uint8_t k = tokens[j].kind;
        if ((k == TK_RPAREN || k == TK_RBRACKET || k == TK_RBRACE) && nest == 0) break;
        if (k == TK_LPAREN || k == TK_LBRACKET || k == TK_LBRACE) ++nest;
        if (k == TK_RPAREN || k == TK_RBRACKET || k == TK_RBRACE) --nest;
        if (k == TK_COMMA && nest == 0) {
          args.emplace_back();
          continue;
        }
        args.back().push_back(tokens[j]);
      }
      // A call that is not closed, or below has the wrong number of arguments, is left as written
      // without an error.
      if (j >= tokens.size()) continue;
      endAt = j + 1;
      if (args.size() == 1 && args[0].empty()) args.clear();
      if (args.size() != d.params.size()) continue;
      // Arguments are put in as they are, without brackets: with "#define SQ(x) x*x", SQ(a+1)
      // becomes a+1*a+1.
      for (const PPToken& b : d.body) {
        auto p = b.kind == TK_IDENT ? std::find(d.params.begin(), d.params.end(), b.text) : d.params.end();
        if (p == d.params.end()) {
          replacement.push_back(b);
          continue;
        }
        const Tokens& arg = args[static_cast<size_t>(p - d.params.begin())];
        for (size_t q = 0; q < arg.size(); ++q) {
          replacement.push_back(arg[q]);
          if (q == 0) replacement.back().space = b.space;
        }
      }
    } else {
      replacement = d.body;
    }
    // `at` refers into tokens, so its position and spacing must be copied before the erase below.
    for (PPToken& r : replacement) {
      r.file = at.file;
      r.line = at.line;
      r.column = at.column;
    }
    if (!replacement.empty()) replacement.front().space = at.space;
    tokens.erase(tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(endAt));
    tokens.insert(tokens.begin() + static_cast<long>(i), replacement.begin(), replacement.end());
    changed = true;
    // The replacement is read again on the next round.
    return changed;
  }
  return changed;
}

namespace {

// Tries the rules that may start at tokens[start]: those under its key and
// those that start with a marker, the later defined first.
bool ApplyIndexed(const std::vector<Rule>& rules, const std::unordered_map<uint64_t, std::vector<size_t>>& index,
                  const std::vector<size_t>& open, Tokens& tokens, size_t start, ExpressionView& view) {
  static const std::vector<size_t> kNone;
  auto keyed = index.find(RuleKey(tokens[start]));
  const std::vector<size_t>& a = keyed == index.end() ? kNone : keyed->second;
  const std::vector<size_t>& b = open;
  // Both lists rise, so reading them from their ends and taking the larger position gives the
  // latest rule first: {2, 7} and {4} are tried as 7, 4, 2.
  size_t i = a.size(), j = b.size();
  while (i > 0 || j > 0) {
    const size_t r = j == 0 || (i > 0 && a[i - 1] > b[j - 1]) ? a[--i] : b[--j];
    // Once a rule has applied, the tokens have changed and the view no longer fits them, so no
    // further rule may be tried with it.
    if (ApplyRule(rules[r], tokens, start, view)) return true;
  }
  return false;
}

}  // namespace

bool Preprocessor::ApplyTranslate(Tokens& tokens) {
  if (translates_.empty()) return false;
  ExpressionView view(tokens);  // the tokens do not change until a rule applies
  for (size_t start = 0; start < tokens.size(); ++start) {
    const char c = tokens[start].text[0];
    if (translateOpen_.empty() && !translateStarts_[static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c)])
      continue;  // no rule starts with this character
    // The leftmost place where a rule fits wins, ahead of a later defined rule that fits further
    // right.
    if (ApplyIndexed(translates_, translateIndex_, translateOpen_, tokens, start, view)) return true;
  }
  return false;
}

bool Preprocessor::ApplyCommand(Tokens& tokens) {
  // RuleKey reads the first token, so an empty statement must stop here. A #command is tried only
  // at the start.
  if (tokens.empty()) return false;
  ExpressionView view(tokens);
  return ApplyIndexed(commands_, commandIndex_, commandOpen_, tokens, 0, view);
}

void Preprocessor::Statements(Tokens tokens, uint16_t, uint32_t line, std::vector<Statement>& out) {
  // The pieces still to do, the next one last; the list of the previous line
  // is reused (a line is mostly one piece).
  std::vector<Tokens> work = std::move(work_);
  work.clear();
  work.push_back(std::move(tokens));
  // Counted over all pieces of one logical line, with the rounds that change nothing included.
  // Past the limit, the current piece and those still waiting are dropped.
  int rewrites = 0;
  while (!work.empty()) {
    Tokens t = std::move(work.back());
    work.pop_back();
    bool done = false;
    bool command = false;
    while (!done) {
      if (++rewrites > kMaxRewrites) {
        const PPToken& at = t.empty() ? PPToken{} : t.front();
        Error(at.file, at.line ? at.line : line, at.column, "the #define, #translate and #command rules do not end");
        return;
      }
      // #define goes before #translate, and after either the loop starts over, so #command rules
      // see only text to which neither applies any more.
      if (ApplyDefines(t) || ApplyTranslate(t)) {
        ++rewrites_;
        continue;
      }
      // Splitting waits until here because a #define or #translate may itself produce a ";". For
      // "a; b; c" the piece "a" goes on and "b; c" is pushed, to be taken next, which keeps the
      // source order. A #command rule sees no ";" token.
      auto semi = std::find_if(t.begin(), t.end(), [](const PPToken& x) { return x.kind == TK_OTHER && x.text == ";"; });
      if (semi != t.end()) {
        Tokens rest(semi + 1, t.end());
        t.erase(semi, t.end());
        if (!rest.empty()) work.push_back(std::move(rest));
        if (t.empty()) break;
      }
      // The result goes round again, so it can use defines, match other rules or be split.
      if (ApplyCommand(t)) {
        ++rewrites_;
        command = true;
        continue;
      }
      done = true;
    }
    if (t.empty()) continue;
    Statement s;
    s.file = t.front().file;
    s.line = t.front().line ? t.front().line : line;
    s.command = command;
    s.tokens = std::move(t);
    out.push_back(std::move(s));
  }
  work_ = std::move(work);
}

}  // namespace xrt::pp
