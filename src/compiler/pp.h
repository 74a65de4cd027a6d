#pragma once
// The preprocessor: source files to statements of tokens.
//
// A logical line is a physical line with comments blanked out (// && /* */,
// a "*" or NOTE that starts a line) and with the lines that follow a
// trailing ";" joined to it. Directive lines (#include, #define, #undef,
// #ifdef, #ifndef, #else, #endif, #error, #command, #xcommand, #translate,
// #xtranslate) are obeyed; every other line is tokenized, rewritten by the
// #define, #translate and #command rules until none applies, and split at
// ";" into statements.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/compiler.h"
#include "macro/lexer.h"

namespace xrt::pp {

// A token kind for characters the expression lexer has no token for
// ("?", ";", "\", an unterminated quote ...).
inline constexpr uint8_t TK_OTHER = 200;

struct PPToken {
  std::string text;      // as written: strings keep their delimiters, names their case
  uint8_t kind = 0;      // TokenKind of macro/lexer.h, or TK_OTHER
  uint8_t macro = 0;     // a name containing "&"
  bool space = false;    // blanks before it in the line
  uint16_t file = 0;     // where it came from (the line of a rule's user for rule text)
  uint32_t line = 0;
  uint32_t column = 0;
};
using Tokens = std::vector<PPToken>;

struct Statement {
  Tokens tokens;
  uint16_t file = 0;
  uint32_t line = 0;  // of the first token
  bool command = false;  // written by a #command rule
};

struct SourceFile {
  std::string name;
  std::vector<std::string> lines;  // physical lines, Windows-1252
};

// One match or result element of a #command or #translate rule.
enum class MarkerKind : uint8_t { Regular, List, Restricted, Wild, Extended,        // match markers
                                  Dumb, Normal, Smart, Blockify, Logify, Empty };  // result markers
struct RuleItem {
  enum class Kind : uint8_t { Literal, Marker, Optional } kind = Kind::Literal;
  PPToken token;                   // Literal
  MarkerKind marker = MarkerKind::Regular;
  std::string name;                // Marker: upper case
  std::vector<std::string> words;  // Restricted: upper case
  std::vector<RuleItem> children;  // Optional
};
struct Rule {
  bool command = false;  // #command: the whole statement; #translate: anywhere
  bool exact = false;    // #x forms: keywords are not abbreviated
  std::vector<RuleItem> match;
  std::vector<RuleItem> result;
};

struct Define {
  bool function = false;
  std::vector<std::string> params;
  Tokens body;
};

// Preprocessor state: the rules and defines in force, the files read.
class Preprocessor {
 public:
  Preprocessor(const CompileOptions& options, std::vector<CompileError>& errors);

  // Reads the logical lines of text as file `name` and appends its
  // statements to `out`. Directives change the state for what follows.
  void Run(std::string_view text, const std::string& name, std::vector<Statement>& out);

  // Puts the rules of the standard command header in force. The header is
  // read once per process; later calls copy its rules.
  void UseStandardHeader();

  const SourceFile& File(uint16_t id) const { return *files_[id]; }
  // Records an error at a token (or line and column) of a file.
  void Error(uint16_t file, uint32_t line, uint32_t column, std::string message);
  size_t ErrorCount() const { return errors_.size(); }
  // The file of the last Run: where errors of the module as a whole go.
  uint16_t MainFile() const { return mainFile_; }
  uint16_t FileCount() const { return static_cast<uint16_t>(files_.size()); }
  // A warning at a place, made as Error makes an error, appended to `into`.
  void Warn(uint16_t file, uint32_t line, uint32_t column, std::string message,
            std::vector<CompileError>& into) const;
  // The first word of every #command rule in force, upper case.
  std::vector<std::string> CommandWords() const;
  // How many times a #define, #translate or #command rule has applied.
  uint64_t Rewrites() const { return rewrites_; }

 private:
  struct Line {
    std::string text;                  // the logical line
    std::vector<uint32_t> pieceStart;  // offset in text where each joined physical line starts
    uint32_t firstLine = 0;            // physical line of piece 0
  };
  void RunFile(uint16_t file, int depth, std::vector<Statement>& out);
  void Directive(uint16_t file, const Line& line, size_t hash, int depth, std::vector<Statement>& out);
  void Include(uint16_t file, const Line& line, std::string_view arg, uint32_t column, int depth,
               std::vector<Statement>& out);
  void DefineDirective(uint16_t file, const Line& line, std::string_view body, size_t at);
  void RuleDirective(uint16_t file, const Line& line, std::string_view body, size_t at, bool command,
                     bool exact);
  Tokens Tokenize(uint16_t file, const Line& line, size_t from, size_t to);
  void Statements(Tokens tokens, uint16_t file, uint32_t line, std::vector<Statement>& out);
  bool ApplyDefines(Tokens& tokens);
  bool ApplyTranslate(Tokens& tokens);
  bool ApplyCommand(Tokens& tokens);

  CompileOptions options_;
  std::vector<CompileError>& errors_;
  std::vector<std::unique_ptr<SourceFile>> files_;
  std::unordered_map<std::string, Define> defines_;
  std::vector<Rule> commands_;
  std::vector<Rule> translates_;
  // Rules by the key of the token they start with (see RuleKey), in the
  // order defined, and the rules that start with a marker.
  std::unordered_map<uint64_t, std::vector<size_t>> commandIndex_, translateIndex_;
  std::vector<size_t> commandOpen_, translateOpen_;
  std::array<bool, 256> translateStarts_{};  // first characters (upper case) of #translate rules
  struct Condition {
    bool active;       // lines of this branch are read
    bool parent;       // the enclosing branch is read
    bool elseSeen;
  };
  std::vector<Condition> conditions_;
  uint16_t mainFile_ = 0;
  uint64_t rewrites_ = 0;
  std::vector<Tokens> work_;  // Statements' list of pieces, kept for the next line
};

// Rule text (after the directive word) to a rule; false with a message.
bool ParseRule(std::string_view text, uint16_t file, uint32_t line, uint32_t column, bool command, bool exact,
               Rule& rule, std::string& message);
// A statement's tokens as the expression parser sees them, built on first
// use. One view serves every rule tried on the same tokens, so that finding
// where expressions end costs one conversion per pass over a statement, not
// one per position tried.
class ExpressionView {
 public:
  explicit ExpressionView(const Tokens& in) : in_(in) {}
  // End of the expression that starts at pos, or pos when none does.
  size_t ExpressionEnd(size_t pos);

 private:
  void Build();
  const Tokens& in_;
  std::vector<std::string> upper_;
  std::vector<Token> tokens_;
};

// Tries rule at tokens[start, end); on success replaces the matched tokens
// by the result and answers true (view then no longer fits them). A #command
// rule must match all of them.
bool ApplyRule(const Rule& rule, Tokens& tokens, size_t start, ExpressionView& view);

// Scans the tokens of text[from, to): blanks separate them; characters the
// expression lexer does not know become one-character TK_OTHER tokens.
// Positions are filled for a single physical line at `line`, columns
// counted from `columnBase`.
Tokens Scan(std::string_view text, uint16_t file, uint32_t line, uint32_t columnBase);

// The key under which a rule starting with this token is found: a name's
// first four letters in upper case (a keyword may be shortened to four),
// the first eight bytes of any other token.
uint64_t RuleKey(const PPToken& t);

// The file an #include name ("\\" or "/", any letter case) names in the
// first of `folders` that holds it, as spelt on disk; "" when none does.
std::string FindIncludeFile(std::string name, const std::vector<std::string>& folders);

// True when a and b are the same word ignoring case.
bool SameWord(std::string_view a, std::string_view b);
std::string Upper(std::string_view s);

}  // namespace xrt::pp
