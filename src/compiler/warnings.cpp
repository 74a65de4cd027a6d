// Compiler warnings: statements that are only a name (an unknown command),
// assignments in conditions, locals never used and, at level 2, variables
// that are not declared. They are kept apart from errors: a module with
// warnings still compiles (xc -W makes them fail the build).
#include <algorithm>
#include <cstring>

#include "compiler/unit.h"

namespace xrt {
namespace pp {

// Builds the error record with its warning flag set and appends it to the caller's list. With no
// files loaded, the name and source text stay empty while line and column are still kept.
void Preprocessor::Warn(uint16_t file, uint32_t line, uint32_t column, std::string message,
                        std::vector<CompileError>& into) const {
  CompileError e;
  e.file = files_.empty() ? std::string() : files_[file]->name;
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  e.warning = true;
  if (!files_.empty() && line >= 1 && line <= files_[file]->lines.size()) e.text = files_[file]->lines[line - 1];
  into.push_back(std::move(e));
}

// Takes a rule's first match item only when it is a literal identifier; rules that open with
// anything else have no word to suggest.
std::vector<std::string> Preprocessor::CommandWords() const {
  std::vector<std::string> words;
  for (const Rule& r : commands_)
    if (!r.match.empty() && r.match[0].kind == RuleItem::Kind::Literal && r.match[0].token.kind == TK_IDENT)
      words.push_back(Upper(r.match[0].token.text));
  std::sort(words.begin(), words.end());
  // unique drops only adjacent duplicates, so it depends on the sort before it.
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

}  // namespace pp

namespace cc {
namespace {

// The statement words the compiler itself knows.
constexpr const char* kStatementWords[] = {
    "ANNOUNCE", "BEGIN", "CASE", "DECLARE", "DO", "ELSE", "ELSEIF", "END", "ENDCASE", "ENDDO", "ENDIF",
    "EXIT", "EXTERNAL", "FIELD", "FOR", "FUNCTION", "IF", "LOCAL", "LOOP", "MEMVAR", "NEXT", "OTHERWISE",
    "PARAMETERS", "PRIVATE", "PROCEDURE", "PUBLIC", "RECOVER", "REQUEST", "RETURN", "STATIC", "WHILE"};

// Edit distance with adjacent transpositions (LSIT is one edit from LIST).
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b; row and
  // column 0 are pure deletions and insertions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For LSIT and LIST at i = j = 3, the swapped pair SI/IS gives d[1][1] + 1 = 1, where two
      // substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = word.size() <= 4 ? 1 : 2;  // no wild guesses for short words
  for (const std::string& c : candidates) {
    const size_t d = Distance(word, c);
    // The first candidate may equal the limit; later ones must be strictly nearer, so a tie keeps
    // the earlier entry.
    if (d <= bestDistance && (best.empty() || d < bestDistance)) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

void Unit::SetWarnings(uint8_t level, std::vector<CompileError>* into) {
  // A null list forces level 0, and the level tests in the warning methods then keep warnings_
  // from being dereferenced.
  warningLevel_ = into ? level : 0;
  warnings_ = into;
}

// A token without an origin is reported at the current line of the main file, column 0.
void Unit::WarnAt(uint32_t pos, std::string message) {
  const pp::PPToken* o = pos < tokens_.origin.size() ? tokens_.origin[pos] : nullptr;
  if (o) pp_.Warn(o->file, o->line, o->column, std::move(message), *warnings_);
  else pp_.Warn(pp_.MainFile(), line_, 0, std::move(message), *warnings_);
}

bool Unit::WarnLoneName(uint32_t pos) {
  if (warningLevel_ < 1 || runtime_) return false;
  // The identifier test comes first: it rules out the closing TK_END, so pos + 1 is still a valid
  // token.
  if (!Kind(pos, TK_IDENT) || tokens_.tokens[pos].macro || !Kind(pos + 1, TK_END) || statement_->command) return false;
  const std::string name = TokenText(pos);
  // Reported as an unknown command, not again as an undeclared variable.
  const bool fresh = routine_ && routine_->undeclaredSeen.insert(name).second;
  if (Resolve(name).kind != Resolved::Undeclared) {
    // Erases only what this call inserted, so a name reported earlier stays silenced.
    if (fresh) routine_->undeclaredSeen.erase(name);
    return false;
  }
  std::vector<std::string> words = pp_.CommandWords();
  // Preprocessor commands come first and therefore win ties against the built-in words.
  words.insert(words.end(), std::begin(kStatementWords), std::end(kStatementWords));
  const std::string nearest = NearestWord(name, words);
  const pp::PPToken* o = pos < tokens_.origin.size() ? tokens_.origin[pos] : nullptr;
  std::string message = "unknown command '" + (o ? o->text : name) + "'";
  if (!nearest.empty()) message += " (did you mean " + nearest + "?)";
  message += "; as a statement it only reads a variable of that name";
  WarnAt(pos, std::move(message));
  return true;
}

// Looks only at the root node of the condition; an assignment deeper in the expression gives no
// warning.
void Unit::WarnCondition(const Expression* condition) {
  if (warningLevel_ < 1 || runtime_ || !condition || !IsAssignment(condition->kind)) return;
  uint32_t at = 0;
  for (uint32_t k = 0; k < tokens_.tokens.size(); ++k)
    if (tokens_.tokens[k].kind >= TK_ASSIGN && tokens_.tokens[k].kind <= TK_POWASSIGN) {
      at = k;
      break;
    }
  WarnAt(at, "assignment in a condition (= and == compare)");
}

// Call it after the name has joined locals, since the size is taken as its 1-based slot: after two
// parameters, the first local is slot 3.
void Unit::NoteLocalDeclared(uint32_t pos) {
  if (warningLevel_ < 1 || runtime_ || !routine_) return;
  const pp::PPToken* o = pos < tokens_.origin.size() ? tokens_.origin[pos] : nullptr;
  routine_->declaredAt.push_back({routine_->locals.size(), o ? o->file : pp_.MainFile(), o ? o->line : line_,
                                  o ? o->column : 0});
}

void Unit::NoteUndeclared(const std::string& name) {
  // The insert is tested last, so names are recorded only when level 2 is active, and each is
  // reported once per routine.
  if (warningLevel_ < 2 || runtime_ || !routine_ || !routine_->undeclaredSeen.insert(name).second) return;
  uint32_t at = 0;
  for (uint32_t k = 0; k < tokens_.tokens.size(); ++k) {
    const Token& t = tokens_.tokens[k];
    if (t.kind == TK_IDENT && name.size() == t.length && std::memcmp(name.data(), t.text, t.length) == 0) {
      at = k;
      break;
    }
  }
  WarnAt(at, "the variable " + name + " is not declared: a field or memvar of that name is looked for at run time");
}

void Unit::WarnUnusedLocals() {
  if (warningLevel_ < 1 || runtime_ || !routine_) return;
  // A slot beyond the end of used has no flag and counts as unused.
  for (const Routine::Declared& d : routine_->declaredAt)
    if (d.slot < 1 || d.slot > routine_->used.size() || !routine_->used[d.slot - 1])
      pp_.Warn(d.file, d.line, d.column, "the local " + routine_->locals[d.slot - 1] + " is never used", *warnings_);
}

}  // namespace cc
}  // namespace xrt
