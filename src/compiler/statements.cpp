// Statements: routines, declarations and control structures.
#include <algorithm>
#include <cstring>

#include "compiler/unit.h"
#include "core/symbols.h"
#include "macro/parser.h"
#include "platform/cage.h"

namespace xrt::cc {
namespace {

// Names are cut to this many characters, so two that differ only after the 58th are the same name.
// A name must go through Keep before it is stored or compared, or the long and the cut form would
// not meet.
constexpr uint32_t kNameKept = 58;

std::string Keep(std::string name) {
  if (name.size() > kNameKept) name.resize(kNameKept);
  return name;
}

// A keyword written in full or shortened to at least `minimum` letters.
bool IsKeyword(std::string_view word, const char* keyword, size_t minimum) {
  // `keyword` must be in upper case, as only the word is folded. With a minimum of 4, "func" and
  // "FUNCTI" pass for FUNCTION, while "FUN" is too short and "FUNCTIONS" too long. A keyword
  // shorter than the minimum must be written in full.
  const size_t n = std::strlen(keyword);
  const size_t least = std::min(minimum, n);
  if (word.size() < least || word.size() > n) return false;
  return std::equal(word.begin(), word.end(), keyword, [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? a - 32 : a) == b;
  });
}

// Looks at the preprocessor's tokens, not at tokens_, so it also works on statements that
// Unit::Statement has not loaded yet. An index past the end answers false.
bool PPWord(const pp::Statement& s, size_t i, const char* keyword, size_t minimum = 4) {
  return i < s.tokens.size() && s.tokens[i].kind == TK_IDENT && !s.tokens[i].macro &&
         IsKeyword(s.tokens[i].text, keyword, minimum);
}

bool IsAssignOperator(uint8_t k);

}  // namespace

// A routine header: [STATIC | INIT | EXIT] FUNCTION | PROCEDURE name.
bool RoutineHeaderOf(const pp::Statement& s, std::string& name, uint8_t& scope, bool& function) {
  if (s.tokens.size() < 2 || s.tokens[0].kind != TK_IDENT) return false;
  // Clearing bit 0x20 makes an ASCII letter upper case. This quick test on the first letter spares
  // most statements the keyword comparisons, which matters because StartRoutine runs through the
  // statements of a whole routine.
  const char c = static_cast<char>(s.tokens[0].text[0] & ~0x20);
  if (c != 'F' && c != 'P' && c != 'S' && c != 'I' && c != 'E') return false;
  size_t i = 0;
  // The results count only when the answer is true: scope may already be set when the words that
  // follow turn out not to be a header.
  scope = 0;
  if (PPWord(s, 0, "STATIC")) scope = 1, i = 1;
  else if (PPWord(s, 0, "INIT", 4)) scope = 2, i = 1;
  else if (PPWord(s, 0, "EXIT", 4)) scope = 4, i = 1;
  function = PPWord(s, i, "FUNCTION");
  if (!function && !PPWord(s, i, "PROCEDURE")) return false;
  // A name with a macro in it still makes a header here; Unit::Statement refuses it with an error
  // of its own.
  if (i + 1 >= s.tokens.size() || s.tokens[i + 1].kind != TK_IDENT) return false;
  name = Keep(pp::Upper(s.tokens[i + 1].text));
  return true;
}

namespace {

bool IsAssignOperator(uint8_t k) {
  // Relies on the assignment kinds lying side by side in the token enum. The alias operator and
  // "=" are included because a keyword in front of them is a variable or alias name, as in "field
  // = 1".
  return (k >= TK_ASSIGN && k <= TK_POWASSIGN) || k == TK_ALIAS || k == TK_EQ;
}

}  // namespace

namespace {
// kind indexes this table and the one in ControlEnd without a range check, so both need the same
// order: kind 2 reads "FOR without NEXT" in CloseControls.
const char* ControlName(int kind) {
  static const char* const kNames[] = {"IF", "DO WHILE", "FOR", "DO CASE", "BEGIN SEQUENCE"};
  return kNames[kind];
}
const char* ControlEnd(int kind) {
  static const char* const kEnds[] = {"ENDIF", "ENDDO", "NEXT", "ENDCASE", "END SEQUENCE"};
  return kEnds[kind];
}
}  // namespace

Unit::Unit(pp::Preprocessor& pp, std::vector<CompileError>& errors, bool runtime)
    : pp_(pp), errors_(errors), runtime_(runtime) {}

// --- Errors ------------------------------------------------------------------

std::string Unit::ErrorAt(uint32_t pos) const {
  // The end token has no entry in origin, so its kind must be tested before origin is read. The
  // text shown is the one in the source, not the upper-case copy.
  const Token& t = tokens_.tokens[pos];
  if (t.kind == TK_END) return "end of statement";
  const pp::PPToken* o = tokens_.origin[pos];
  return std::string("'") + o->text + "'";
}

void Unit::ErrorAtToken(uint32_t pos, const std::string& message) {
  // A position at or past the end is placed just behind the last token: one at column 9 with three
  // characters gives column 12. A statement without tokens falls back to the current line of the
  // main file.
  const pp::PPToken* o = pos < tokens_.origin.size() ? tokens_.origin[pos] : nullptr;
  if (!o && !tokens_.origin.empty()) o = tokens_.origin.back();
  if (o) pp_.Error(o->file, o->line, pos < tokens_.origin.size() ? o->column : o->column + static_cast<uint32_t>(o->text.size()), message);
  else pp_.Error(pp_.MainFile(), line_, 0, message);
}

// Without a position, the error goes to the first token of the statement.
void Unit::Error(const std::string& message) { ErrorAtToken(0, message); }

// --- Tokens and expressions ------------------------------------------------

bool Unit::Word(uint32_t pos, const char* keyword, size_t minimum) const {
  const Token& t = tokens_.tokens[pos];
  return t.kind == TK_IDENT && !t.macro && IsKeyword(std::string_view(t.text, t.length), keyword, minimum);
}

OwnedExpression Unit::Parse(uint32_t& pos, const char* what) {
  uint32_t p = pos;
  // The first run serves for its answer and for the place where it stopped, the second for the
  // tree. On failure pos is unchanged, the error is already recorded, and the null result tells
  // the caller just to return.
  if (!ParseExpression(tokens_.tokens.data(), p, false, true)) {
    if (tokens_.tokens[p].kind == TK_END) ErrorAtToken(p, std::string(what) + " is incomplete");
    else ErrorAtToken(p, std::string("syntax error in ") + what + std::string(" at ") + ErrorAt(p));
    return nullptr;
  }
  p = pos;
  Parsed built = ParseExpression(tokens_.tokens.data(), p, true, true);
  pos = p;
  return std::move(built.node);
}

void Unit::EndOfStatement(uint32_t pos) {
  // Records the error but does not stop the caller, which goes on to emit its code.
  if (tokens_.tokens[pos].kind != TK_END) ErrorAtToken(pos, std::string("unexpected ") + ErrorAt(pos));
}

void Unit::OpSym(uint8_t op, const std::string& name) {
  static constexpr uint8_t kPointerForm[][2] = {
      {OP_POPFIELD, OP_POPFIELD_P}, {OP_POPMEMVAR, OP_POPMEMVAR_P}, {OP_POPALIASFIELD, OP_POPALIASFIELD_P},
      {OP_PUSHALIAS, OP_PUSHALIAS_P}, {OP_PUSHFIELD, OP_PUSHFIELD_P}, {OP_PUSHMEMVAR, OP_PUSHMEMVAR_P},
      {OP_PUSHMEMVARREF, OP_PUSHMEMVARREF_P}, {OP_PUSHALIASFIELD, OP_PUSHALIASFIELD_P},
      {OP_PUSHVARIABLE, OP_PUSHVARIABLE_P}, {OP_PUSHSYM, OP_PUSHSYM_P}, {OP_PUSHFUNC, OP_PUSHFUNC_P}};
  const std::string kept = Keep(name);
  // In a module the operand is the 16-bit number of a symbol record. At the prompt the symbol is
  // found or created at once and its reference is written into the code.
  if (!runtime_) {
    code_->OpU16(op, records_.Use(kept));
    return;
  }
  for (const auto& f : kPointerForm)
    if (f[0] == op) {
      code_->Op(f[1]);
      const uint32_t ref = RefOf(FindOrCreateSymbol(kept.c_str()));
      // Four bytes, lowest first: 0x11223344 is stored as 44 33 22 11.
      for (int i = 0; i < 4; ++i) code_->code.push_back(static_cast<uint8_t>(ref >> (8 * i)));
      return;
    }
  // An opcode without a pair in the table has no form for the prompt.
  Error("this statement is not available at the prompt");
}

// Finds what a name means here, nearest first: parameters of codeblocks from the inside out, then
// locals, then names declared in the routine, then names declared for the file. Callers must pass
// the name in upper case and cut by Keep, as the comparisons are exact.
Resolved Unit::Resolve(const std::string& name) {
  Resolved r;
  if (!blocks_.empty()) {
    for (size_t b = blocks_.size(); b-- > 0;) {
      const ExprList& params = blocks_[b].node->params;
      for (uint16_t i = 0; i < params.count; ++i) {
        if (name != params.items[i]->text) continue;
        // Only parameters of the innermost block can be reached, numbered from 1. One of a block
        // further out is an error, and the search ends there rather than going on to a local of
        // the same name.
        if (b + 1 == blocks_.size()) {
          r.kind = Resolved::Local;
          r.index = static_cast<uint16_t>(i + 1);
        } else {
          Error(std::string("a codeblock inside another cannot use that block's parameter ") + name);
        }
        return r;
      }
    }
  }
  if (!routine_) return r;
  // Initial values of statics are emitted into a code buffer of their own, outside the routine's,
  // so the routine's locals are hidden from them.
  if (!inStaticInit_) {
    auto local = std::find(routine_->locals.begin(), routine_->locals.end(), name);
    if (local != routine_->locals.end()) {
      r.index = static_cast<uint16_t>(local - routine_->locals.begin() + 1);
      r.kind = Resolved::Local;
      // Declarations can add locals after the last use was noted, so the flags are stretched to
      // the current number of locals first.
      if (routine_->used.size() < r.index) routine_->used.resize(routine_->locals.size());
      routine_->used[r.index - 1] = true;
      // Seen from a codeblock, a local of the routine is reached as Outer, and the block is marked
      // as using one.
      if (!blocks_.empty()) {
        r.kind = Resolved::Outer;
        blocks_.back().usesOuter = true;
      }
      return r;
    }
  }
  const Variable* v = nullptr;
  auto it = routine_->names.find(name);
  // A declaration in the routine hides one of the same name made for the file.
  if (it != routine_->names.end()) v = &it->second;
  if (!v) {
    auto f = fileNames_.find(name);
    if (f != fileNames_.end()) v = &f->second;
  }
  if (!v) {
    NoteUndeclared(name);
    return r;
  }
  switch (v->kind) {
    case VarKind::Static:
      r.kind = Resolved::Static;
      r.index = v->index;
      // EndRoutine reads this to decide whether the routine must select the module's statics on
      // entry.
      routine_->usesStatics = true;
      break;
    case VarKind::Memvar: r.kind = Resolved::Memvar; break;
    case VarKind::Field:
      r.kind = Resolved::Field;
      // Points into the stored declaration, so it is good only as long as that entry exists.
      r.alias = &v->alias;
      break;
    default: break;
  }
  return r;
}

// --- Statements ------------------------------------------------------------

void Unit::Line() {
  // Several statements on one source line share a single OP_LINE. lastLine_ must be reset when a
  // routine starts, so that its first statement gets one even on a line already noted.
  if (runtime_ || !routine_ || line_ == lastLine_) return;
  // The operand has 16 bits; lines past 65535 are all given as 65535 rather than wrapping round to
  // small numbers.
  code_->OpU16(OP_LINE, static_cast<uint16_t>(line_ > 0xFFFF ? 0xFFFF : line_));
  lastLine_ = line_;
}

void Unit::Statement(const pp::Statement& s) {
  // The tokens built below point into s for their text and origin, so s must stay alive and
  // unchanged while this statement is compiled.
  statement_ = &s;
  line_ = s.line;
  tokens_.texts.clear();
  tokens_.tokens.clear();
  tokens_.origin.clear();
  // Names and logical words are read in upper case; a text that already is
  // is used in place, others are copied (the copies never move: reserved).
  tokens_.texts.reserve(s.tokens.size());
  tokens_.tokens.reserve(s.tokens.size() + 1);
  for (const pp::PPToken& p : s.tokens) {
    const bool word = p.kind == TK_IDENT || p.kind == TK_NIL || (p.kind >= TK_TRUE && p.kind <= TK_DOT) ||
                      p.kind == TK_OR || p.kind == TK_AND || p.kind == TK_NOT;
    const bool lower = word && std::any_of(p.text.begin(), p.text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    Token t{};
    t.kind = p.kind;
    t.macro = p.macro;
    if (lower) {
      tokens_.texts.push_back(pp::Upper(p.text));
      t.text = tokens_.texts.back().data();
    } else {
      t.text = p.text.data();
    }
    // The length fits both cases because Upper does not change the number of characters.
    t.length = static_cast<uint32_t>(p.text.size());
    tokens_.tokens.push_back(t);
    tokens_.origin.push_back(&p);
  }
  // The end token lets the code below look one past the last word, as the test of tokens[1] does
  // for a statement of one word.
  tokens_.tokens.push_back(Token{TK_END, 0, 0, ""});

  uint32_t pos = 0;
  // Keywords are not reserved. A first word followed by an assignment, "[" or ":" with a name is a
  // variable, as in "static := 1" or "field[2]", and goes to ExpressionStatement.
  const bool keyword = Kind(0, TK_IDENT) && !tokens_.tokens[0].macro && !IsAssignOperator(tokens_.tokens[1].kind) &&
                       !(Kind(1, TK_LBRACKET) || (Kind(1, TK_COLON) && Kind(2, TK_IDENT)));
  if (keyword) {
    std::string name;
    uint8_t scope;
    bool function;
    if (RoutineHeaderOf(s, name, scope, function)) {
      if (runtime_) return Error("a routine cannot be defined at the prompt");
      // The position just behind the name: "FUNCTION Foo" has it at 2, "STATIC FUNCTION Foo" at 3.
      pos = scope ? 3 : 2;
      if (tokens_.tokens[pos - 1].macro)
        return ErrorAtToken(pos - 1, std::string("a routine name is expected, not ") + ErrorAt(pos - 1));
      std::vector<std::string> params;
      if (Accept(pos, TK_LPAREN)) {
        if (!Accept(pos, TK_RPAREN)) {
          for (;;) {
            if (!Kind(pos, TK_IDENT) || tokens_.tokens[pos].macro)
              return ErrorAtToken(pos, std::string("a parameter name is expected, not ") + ErrorAt(pos));
            std::string p = Keep(TokenText(pos++));
            // Compared after Keep, so two long names that agree in the part kept count as the
            // same.
            if (std::find(params.begin(), params.end(), p) != params.end())
              return ErrorAtToken(pos - 1, std::string("the parameter ") + p + " is declared twice");
            params.push_back(p);
            if (Word(pos, "AS", 2)) pos += 2;  // a type annotation is read and ignored
            if (Accept(pos, TK_RPAREN)) break;
            if (!Accept(pos, TK_COMMA)) return ErrorAtToken(pos, std::string("',' or ')' expected, not ") + ErrorAt(pos));
          }
        }
      }
      EndOfStatement(pos);
      // The index is the distance of s from the first statement, so s must be an element of *all_
      // and not a copy.
      StartRoutine(name, scope, function, std::move(params), s, static_cast<size_t>(&s - all_->data()));
      return;
    }
    // Tried after the routine header, since "STATIC FUNCTION" starts with the same word.
    if (Word(0, "STATIC")) {
      pos = 1;
      return Declare(pos, VarKind::Static, true);
    }
    if (Word(0, "MEMVAR")) {
      pos = 1;
      return Declare(pos, VarKind::Memvar, false);
    }
    if (Word(0, "FIELD")) {
      pos = 1;
      return FieldDeclaration(pos);
    }
    if (Word(0, "REQUEST") || Word(0, "ANNOUNCE") || Word(0, "EXTERNAL")) {
      // No code is emitted: entering the names among the symbol records is all these statements
      // do.
      for (pos = 1; !Kind(pos, TK_END); ++pos)
        if (Kind(pos, TK_IDENT) && !runtime_) records_.Use(Keep(TokenText(pos)));
      return;
    }
  }
  // The declarations above come first, so that before any routine they count for the whole file.
  // Any other statement there opens a routine named after the module, and from here on a module
  // has a routine_ and code_ to write to.
  if (!routine_ && !runtime_) StartImplicitRoutine();
  // A statement that only closes a structure or jumps cannot fail: it
  // needs no line number of its own (and a loop runs one opcode less).
  const bool jumpOnly = keyword && Kind(1, TK_END) &&
                        (Word(0, "ENDDO") || Word(0, "ENDIF") || Word(0, "ENDCASE") || Word(0, "ELSE") ||
                         Word(0, "EXIT") || Word(0, "LOOP"));
  if (!jumpOnly) Line();
  if (keyword) {
    if (Word(0, "LOCAL")) {
      pos = 1;
      // Nothing holds locals at the prompt, and Declare would use routine_ for them.
      if (runtime_) return Error("LOCAL is not available at the prompt; use PRIVATE");
      return Declare(pos, VarKind::Local, false);
    }
    if (Word(0, "PRIVATE") || Word(0, "DECLARE")) {
      pos = 1;
      return DeclareMemvars(pos, OP_PRIVATE);
    }
    if (Word(0, "PUBLIC")) {
      pos = 1;
      return DeclareMemvars(pos, OP_PUBLIC);
    }
    if (Word(0, "PARAMETERS")) {
      pos = 1;
      return Parameters(pos);
    }
    bool handled = false;
    std::string word = TokenText(0);
    // A control statement that was recognized but found wrong has reported its error, so only one
    // that was not handled at all goes on as an expression.
    if (ControlStatement(word, pos, handled) || handled) return;
  }
  pos = 0;
  ExpressionStatement(pos);
}

bool Unit::Accept(uint32_t& pos, uint8_t kind) {
  // On a mismatch pos is left alone, so callers can try one kind after another.
  if (!Kind(pos, kind)) return false;
  ++pos;
  return true;
}

void Unit::ExpressionStatement(uint32_t& pos) {
  // Two names in a row cannot start an expression, so this is a command that no #command rule has
  // rewritten. The same goes for a character such as "?" that is still there as TK_OTHER.
  if (Kind(pos, TK_IDENT) && Kind(pos + 1, TK_IDENT) && !tokens_.tokens[pos].macro)
    return ErrorAtToken(pos, std::string("unknown command ") + ErrorAt(pos));
  if (Kind(pos, pp::TK_OTHER)) return ErrorAtToken(pos, std::string("unknown command ") + ErrorAt(pos));
  WarnLoneName(pos);
  OwnedExpression e = Parse(pos, "the statement");
  if (!e) return;
  EndOfStatement(pos);
  // At the prompt the value of a lone expression is kept for the caller. That does not apply to
  // text from a #command rule, to assignments, to x++ and x--, or to "x = 5", which as a statement
  // assigns when its left side can take a value.
  if (promptValue_ && all_->size() == 1 && !statement_->command && !IsAssignment(e->kind) &&
      !(e->kind == NK_EQ && Assignable(e->left)) && e->kind != NK_POSTINC && e->kind != NK_POSTDEC) {
    PushNode(*this, e.get());
    *promptValue_ = true;
    return;
  }
  NodeStatement(*this, e.get());
}

// --- Routines --------------------------------------------------------------

void Unit::StartImplicitRoutine() {
  pp::Statement none;
  none.line = line_;
  routine_ = std::make_unique<Routine>();
  routine_->name = moduleName_;
  routine_->line = line_;
  // Entered like any other routine, so one declared later under the module's name is reported as
  // defined twice.
  routineNames_.insert(moduleName_);
  routine_->record = records_.Define(moduleName_, 0, 0);
  sawRoutine_ = true;
  code_ = &routine_->code;
  lastLine_ = 0;
}

void Unit::StartRoutine(const std::string& name, uint8_t scope, bool, std::vector<std::string> params,
                        const pp::Statement& s, size_t index) {
  // Has to come first: EndRoutine appends the code of the previous routine and clears routine_ and
  // code_, which are set anew below.
  EndRoutine();
  // A module defines a name once, whatever kind of routine it is.
  if (!routineNames_.insert(name).second) {
    // Compilation goes on after the error, so that mistakes in the body are reported too.
    Error(std::string("the routine ") + name + " is defined twice");
  }
  routine_ = std::make_unique<Routine>();
  routine_->name = name;
  routine_->scope = scope;
  routine_->line = s.line;
  routine_->record = records_.Define(name, scope, 0);
  sawRoutine_ = true;
  // Parameters are the first locals, so parameter n has slot n and declared locals follow.
  routine_->locals = params;
  // The count is written as one byte by EndRoutine.
  routine_->params = static_cast<uint8_t>(std::min<size_t>(params.size(), 255));
  if (params.size() > 255) Error("more than 255 parameters");
  // PARAMETERS statements of this routine give it its parameter slots.
  size_t most = 0;
  // The parameter slots must be known before the first LOCAL takes a number, so the statements up
  // to the next routine header are searched now.
  for (size_t i = index + 1; i < all_->size(); ++i) {
    const pp::Statement& t = (*all_)[i];
    std::string n;
    uint8_t sc;
    bool fn;
    if (RoutineHeaderOf(t, n, sc, fn)) break;
    if (!PPWord(t, 0, "PARAMETERS")) continue;
    // Names are counted by their commas: "PARAMETERS a, b, c" has two, which makes three. With
    // several such statements the largest number counts.
    size_t count = 1;
    for (const pp::PPToken& k : t.tokens) count += k.kind == TK_COMMA;
    most = std::max(most, count);
  }
  if (most) {
    if (!params.empty()) Error("a routine with formal parameters cannot have a PARAMETERS statement");
    routine_->params = static_cast<uint8_t>(std::min<size_t>(most, 255));
    routine_->parametersStatement = true;
    // The empty names only push later locals to higher slots. The names themselves become memvars
    // in Parameters.
    for (size_t i = 0; i < routine_->params; ++i) routine_->locals.push_back("");  // slots without a name
  }
  code_ = &routine_->code;
  lastLine_ = 0;
}

void Unit::CloseControls() {
  for (const Control& c : controls_) {
    // Each structure still open is reported at its own opening statement, not at the end of the
    // routine.
    pp_.Error(c.file, c.line, c.column, std::string(ControlName(c.kind)) + std::string(" without ") + ControlEnd(c.kind));
  }
  controls_.clear();
}

void Unit::EndRoutine() {
  // Makes the call harmless when no routine is open, as for the first one of a module.
  if (!routine_) return;
  CloseControls();
  WarnUnusedLocals();
  Routine& r = *routine_;
  debugInfo_ += "routine " + r.name + (r.usesStatics ? " 1" : " 0");
  for (const std::string& l : r.locals) debugInfo_ += " " + l;
  debugInfo_ += "\n";
  r.code.Op(OP_ENDPROC);
  if (r.code.tooFar) pp_.Error(pp_.MainFile(), r.line, 0,
                               std::string("the routine ") + r.name + " is too large: a jump or block spans more than 32 KiB");
  const size_t localCount = r.locals.size();
  if (localCount > 255) pp_.Error(pp_.MainFile(), r.line, 0,
                                  std::string("the routine ") + r.name + " has more than 255 parameters and locals");
  // The opening instructions are written only now, because the number of locals and the use of
  // statics are known only after the whole body. The body was therefore collected in a buffer of
  // its own and is appended behind them.
  const uint32_t entry = static_cast<uint32_t>(pcode_.size());
  if (localCount) {
    pcode_.push_back(OP_FRAME);
    pcode_.push_back(r.params);
    // localCount includes the parameters: with 2 parameters and 3 further locals it is 5, and the
    // bytes written are 2 and 3.
    pcode_.push_back(static_cast<uint8_t>(localCount - r.params));
  }
  if (r.usesStatics) {
    pcode_.push_back(OP_SELSTATICS);
    pcode_.push_back(static_cast<uint8_t>(staticsRecord_));
    pcode_.push_back(static_cast<uint8_t>(staticsRecord_ >> 8));
  }
  pcode_.insert(pcode_.end(), r.code.code.begin(), r.code.code.end());
  // Record numbers start at 1, hence the - 1. The entry is stored plus one, so that a routine at
  // offset 0 has an entry other than 0.
  records_.All()[r.record - 1].entry = entry + 1;
  routine_.reset();
  // code_ pointed into the routine just deleted.
  code_ = nullptr;
}

// --- Declarations ------------------------------------------------------------

void Unit::Declare(uint32_t& pos, VarKind kind, bool isStatic) {
  for (;;) {
    if (!Kind(pos, TK_IDENT) || tokens_.tokens[pos].macro)
      return ErrorAtToken(pos, std::string("a variable name is expected, not ") + ErrorAt(pos));
    const uint32_t namePos = pos;
    const std::string name = Keep(TokenText(pos++));
    Variable v;
    v.kind = kind;
    if (kind == VarKind::Local) {
      // Parameters are in the same list, so a local cannot repeat one of their names either.
      if (std::find(routine_->locals.begin(), routine_->locals.end(), name) != routine_->locals.end())
        return ErrorAtToken(namePos, std::string("the local ") + name + " is declared twice");
      // The slot is taken before the initial value is compiled, so a name used in its own initial
      // value already means the new local.
      routine_->locals.push_back(name);
      NoteLocalDeclared(namePos);
    } else if (isStatic) {
      v.index = ++staticCount_;
      debugInfo_ += "static " + std::to_string(v.index) + " " + name + "\n";
      // One record serves all statics of the module and is made with the first of them; 0 means
      // there is none yet.
      if (!staticsRecord_) staticsRecord_ = records_.Define("STATICS$", 2, 0);
      // Inside a routine the name is known only there, while the variable is still numbered across
      // the whole module.
      if (routine_) routine_->names[name] = v;
      else fileNames_[name] = v;
    } else {
      if (routine_) routine_->names[name] = v;
      else fileNames_[name] = v;
    }
    if (Word(pos, "AS", 2)) pos += 2;
    // Dimensions: NAME[d1, d2] or NAME[d1][d2] makes the array.
    std::vector<OwnedExpression> dims;
    // [2, 3] and [2][3] give the same list of two dimensions.
    while (Accept(pos, TK_LBRACKET)) {
      for (;;) {
        OwnedExpression d = Parse(pos, "the dimension");
        if (!d) return;
        dims.push_back(std::move(d));
        if (Accept(pos, TK_RBRACKET)) break;
        if (!Accept(pos, TK_COMMA)) return ErrorAtToken(pos, std::string("']' expected, not ") + ErrorAt(pos));
      }
    }
    OwnedExpression init;
    if (Accept(pos, TK_ASSIGN) || (kind != VarKind::Memvar && Accept(pos, TK_EQ))) {
      if (kind == VarKind::Memvar) return ErrorAtToken(pos - 1, "MEMVAR takes no value");
      init = Parse(pos, "the initial value");
      if (!init) return;
    }
    if ((init || !dims.empty()) && kind == VarKind::Memvar) return ErrorAtToken(namePos, "MEMVAR takes no value");
    if (init || !dims.empty()) {
      // A static gets its value from code collected apart from the routine it stands in. code_ and
      // the flag Resolve looks at are switched together and put back after the value is stored.
      Emitter* saved = code_;
      if (isStatic) {
        code_ = &staticsCode_;
        inStaticInit_ = true;
      }
      if (!code_) {
        Error("this declaration needs a routine");
        return;
      }
      if (init) PushNode(*this, init.get());
      else {
        for (const OwnedExpression& d : dims) PushNode(*this, d.get());
        // The sizes are pushed in order and the operand says how many: NAME[2, 3] pushes 2 and 3,
        // then emits OP_ARRAYDIM with 2.
        code_->OpU16(OP_ARRAYDIM, static_cast<uint16_t>(dims.size()));
      }
      // The newest local is the last in the list, so its slot equals the size. This holds because
      // each name is finished before the next is declared.
      if (isStatic) code_->OpU16(OP_POPSTATIC, v.index);
      else if (kind == VarKind::Local) code_->OpU16(OP_POPLOCAL, static_cast<uint16_t>(routine_->locals.size()));
      code_ = saved;
      inStaticInit_ = false;
    }
    if (Kind(pos, TK_END)) return;
    if (!Accept(pos, TK_COMMA)) return ErrorAtToken(pos, std::string("',' expected, not ") + ErrorAt(pos));
  }
}

void Unit::FieldDeclaration(uint32_t& pos) {
  std::vector<std::string> names;
  for (;;) {
    if (!Kind(pos, TK_IDENT)) return ErrorAtToken(pos, std::string("a field name is expected, not ") + ErrorAt(pos));
    names.push_back(Keep(TokenText(pos++)));
    if (!Accept(pos, TK_COMMA)) break;
  }
  std::string alias;
  if (Word(pos, "IN", 2)) {
    ++pos;
    if (!Kind(pos, TK_IDENT)) return ErrorAtToken(pos, std::string("an alias is expected after IN, not ") + ErrorAt(pos));
    alias = Keep(TokenText(pos++));
  }
  EndOfStatement(pos);
  // The alias comes after the list and applies to all of it: in "FIELD a, b IN cust" both names
  // belong to CUST. That is why the names are collected first.
  for (const std::string& n : names) {
    Variable v;
    v.kind = VarKind::Field;
    v.alias = alias;
    if (routine_) routine_->names[n] = v;
    else fileNames_[n] = v;
  }
}

// PRIVATE and PUBLIC: the names are made first, then each value given.
void Unit::DeclareMemvars(uint32_t& pos, uint8_t op) {
  struct One {
    std::string name;
    OwnedExpression init;
    std::vector<OwnedExpression> dims;
    bool macro = false;   // &name: the name is the variable's value
    bool partly = false;  // a&b: the name is the text with its macros expanded
  };
  // The whole list is read before any code is emitted, so a syntax error further on leaves no
  // half-made declaration in the code.
  std::vector<One> all;
  for (;;) {
    One one;
    if (Kind(pos, TK_MACRO) && Kind(pos + 1, TK_IDENT)) {  // PRIVATE &name
      one.macro = true;
      ++pos;
    }
    if (!Kind(pos, TK_IDENT)) return ErrorAtToken(pos, std::string("a variable name is expected, not ") + ErrorAt(pos));
    one.partly = !one.macro && tokens_.tokens[pos].macro;  // PRIVATE a&b: the name made at run time
    // A name with macros inside is not cut by Keep, as its text is expanded only at run time.
    one.name = one.partly ? TokenText(pos++) : Keep(TokenText(pos++));
    if (Word(pos, "AS", 2)) pos += 2;
    while (Accept(pos, TK_LBRACKET)) {
      for (;;) {
        OwnedExpression d = Parse(pos, "the dimension");
        if (!d) return;
        one.dims.push_back(std::move(d));
        if (Accept(pos, TK_RBRACKET)) break;
        if (!Accept(pos, TK_COMMA)) return ErrorAtToken(pos, std::string("']' expected, not ") + ErrorAt(pos));
      }
    }
    if (Accept(pos, TK_ASSIGN) || Accept(pos, TK_EQ)) {
      one.init = Parse(pos, "the initial value");
      if (!one.init) return;
    }
    all.push_back(std::move(one));
    if (Kind(pos, TK_END)) break;
    if (!Accept(pos, TK_COMMA)) return ErrorAtToken(pos, std::string("',' expected, not ") + ErrorAt(pos));
  }
  for (const One& o : all) {
    if (o.macro) {
      PushResolved(o.name);
      code_->Op(OP_MACROSYM);
    } else if (o.partly) {
      PushText(*code_, o.name.data(), static_cast<uint32_t>(o.name.size()));
      code_->Op(OP_MACROSYM);
    } else {
      OpSym(OP_PUSHSYM, o.name);
    }
  }
  // All names are created by one instruction, with their symbols pushed before it. In "PRIVATE a
  // := 1, b := a" the new a exists and has its value before b is set, so b gets 1.
  code_->OpU16(op, static_cast<uint16_t>(all.size()));
  for (const One& o : all) {
    // Only a name written out is known while compiling; those made by a macro cannot be entered.
    if (!o.macro && !o.partly && routine_) routine_->names[o.name] = Variable{VarKind::Memvar, 0, {}};
    if (!o.init && o.dims.empty()) continue;
    if (o.init) PushNode(*this, o.init.get());
    else {
      for (const OwnedExpression& d : o.dims) PushNode(*this, d.get());
      code_->OpU16(OP_ARRAYDIM, static_cast<uint16_t>(o.dims.size()));
    }
    // The value is on the stack first and the name follows it, worked out a second time for
    // OP_MACROPOP.
    if (o.macro) {
      PushResolved(o.name);
      code_->Op(OP_MACROPOP);
    } else if (o.partly) {
      PushText(*code_, o.name.data(), static_cast<uint32_t>(o.name.size()));
      code_->Op(OP_MACROPOP);
    } else {
      OpSym(OP_POPMEMVAR, o.name);
    }
  }
}

// Builds a name node on the spot, so that the variable is found and pushed just as it would be
// inside an expression. The node and its text are gone on return.
void Unit::PushResolved(const std::string& name) {
  Expression n{};
  n.kind = NK_NAME;
  std::string copy = name;
  n.text = copy.data();
  n.length = static_cast<uint32_t>(copy.size());
  PushNode(*this, &n);
}

void Unit::Parameters(uint32_t& pos) {
  std::vector<std::string> names;
  for (;;) {
    if (!Kind(pos, TK_IDENT)) return ErrorAtToken(pos, std::string("a parameter name is expected, not ") + ErrorAt(pos));
    names.push_back(Keep(TokenText(pos++)));
    if (Kind(pos, TK_END)) break;
    if (!Accept(pos, TK_COMMA)) return ErrorAtToken(pos, std::string("',' expected, not ") + ErrorAt(pos));
  }
  // Symbols are pushed in the order written, followed by their number, so the first name goes with
  // the first argument.
  for (const std::string& n : names) OpSym(OP_PUSHSYM, n);
  code_->OpU16(OP_PARAMETERS, static_cast<uint16_t>(names.size()));
  // From here on these names mean memvars in this routine, not the unnamed slots that StartRoutine
  // set aside.
  if (routine_)
    for (const std::string& n : names) routine_->names[n] = Variable{VarKind::Memvar, 0, {}};
}

// DO name [WITH arguments]: variables go by reference.
void Unit::DoCommand(uint32_t& pos) {
  bool macro = false;
  // "DO &name" calls the procedure whose name is the value of the variable, so the variable itself
  // is pushed and turned into a symbol at run time.
  if (Accept(pos, TK_MACRO)) macro = true;
  if (!Kind(pos, TK_IDENT)) return ErrorAtToken(pos, std::string("a procedure name is expected after DO, not ") + ErrorAt(pos));
  const bool embedded = tokens_.tokens[pos].macro;
  const std::string name = Keep(TokenText(pos++));
  if (macro) {
    PushResolved(name);
    code_->Op(OP_MACROSYM);
    code_->Op(OP_PUSHNIL);
  } else if (embedded) {  // DO name&suffix: the name as its expanded text
    PushText(*code_, name.data(), static_cast<uint32_t>(name.size()));
    code_->Op(OP_MACROSYM);
    code_->Op(OP_PUSHNIL);
  } else {
    OpSym(OP_PUSHFUNC, name);
  }
  uint16_t argc = 0;
  if (Word(pos, "WITH", 4)) {
    ++pos;
    for (;;) {
      // An argument left out is passed as NIL and counted: "DO p WITH a, , b" passes three, and a
      // comma at the end adds one more.
      if (Kind(pos, TK_COMMA) || Kind(pos, TK_END)) {
        code_->Op(OP_PUSHNIL);
      } else {
        OwnedExpression a = Parse(pos, "the argument");
        if (!a) return;
        // Only a plain name that resolves to a variable is turned into a reference. Fields,
        // undeclared names and larger expressions are passed by value.
        if (a->kind == NK_NAME && !a->macro && Resolve(TextOf(a.get())).kind != Resolved::Field &&
            Resolve(TextOf(a.get())).kind != Resolved::Undeclared) {
          a->kind = NK_REF;
        }
        PushNode(*this, a.get());
      }
      ++argc;
      if (!Accept(pos, TK_COMMA)) break;
    }
  }
  EndOfStatement(pos);
  code_->OpU16(OP_DO, argc);
}

// The text is taken by its length, not up to a terminating zero.
std::string Unit::TextOf(const Expression* n) { return std::string(n->text, n->length); }

}  // namespace xrt::cc
