#pragma once
// One compilation: the statements of a source file (or a prompt line) to
// the procedures of a module. Declarations decide what a name is:
//
//   LOCAL and parameters   slots of the frame (PUSHLOCAL; PUSHOUTER inside a block)
//   STATIC                 the module's statics block (PUSHSTATIC)
//   MEMVAR, PRIVATE, PUBLIC, PARAMETERS   memvars (PUSHMEMVAR)
//   FIELD                  fields (PUSHFIELD, or PUSHALIASFIELD with IN alias)
//   anything else          a field or memvar found at run time (PUSHVARIABLE);
//                          assigning it makes a private (POPMEMVAR)
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <set>
#include <unordered_set>
#include <vector>

#include "compiler/emitter.h"
#include "compiler/pp.h"
#include "macro/lexer.h"
#include "macro/tree.h"

namespace xrt::cc {

enum class VarKind : uint8_t { Undeclared, Local, Static, Memvar, Field };

struct Variable {
  VarKind kind = VarKind::Undeclared;
  uint16_t index = 0;  // Local: frame slot; Static: static number
  std::string alias;   // Field: the IN alias, or empty
};

// What a name resolves to where it is used.
struct Resolved {
  enum Kind : uint8_t { Undeclared, Local, Outer, Static, Memvar, Field } kind = Undeclared;
  uint16_t index = 0;
  const std::string* alias = nullptr;
};

// A statement's tokens as the shared parser reads them: names upper-cased.
struct StatementTokens {
  std::vector<std::string> texts;  // upper-cased copies of names written in lower case
  std::vector<Token> tokens;  // ends with TK_END
  std::vector<const pp::PPToken*> origin;
};

// An open codeblock while its body is compiled.
struct BlockScope {
  const Expression* node;
  bool usesOuter = false;
};

class Unit {
 public:
  Unit(pp::Preprocessor& pp, std::vector<CompileError>& errors, bool runtime);

  // Module mode: the whole file. Answers false when errors were found.
  bool CompileModule(std::vector<pp::Statement>& statements, const std::string& moduleName, ModuleImage& out);
  // Prompt mode: the statements of one line into `code`.
  // A line that is one expression (not written by a #command rule, not an
  // assignment) leaves its value on the stack and sets *value.
  bool CompilePrompt(std::vector<pp::Statement>& statements, Emitter& code, bool* value);

  // --- used by the expression compiler ---
  Resolved Resolve(const std::string& name);
  void OpSym(uint8_t op, const std::string& name);
  void Error(const std::string& message);
  bool runtime() const { return runtime_; }
  Emitter& out() { return *code_; }
  std::vector<BlockScope>& blocks() { return blocks_; }
  uint32_t statementLine() const { return line_; }
  // Warnings at `level` (CompileOptions::warnings) go to `into`.
  void SetWarnings(uint8_t level, std::vector<CompileError>* into);
  // The debug information lines of the module (CompileReport::debugInfo).
  const std::string& debugInfo() const { return debugInfo_; }

  struct Routine {
    std::string name;
    uint8_t scope = 0;
    uint16_t record = 0;
    uint32_t line = 0;
    Emitter code;
    std::vector<std::string> locals;  // parameters first; slot k is locals[k - 1]
    uint8_t params = 0;               // declared parameters (or PARAMETERS names)
    bool parametersStatement = false;
    bool usesStatics = false;
    std::map<std::string, Variable> names;  // routine STATIC, MEMVAR, FIELD, PRIVATE ...
    // For warnings: where each LOCAL was declared, which slots were read or
    // written after it, and the undeclared names already reported.
    struct Declared {
      size_t slot;  // 1-based frame slot
      uint16_t file;
      uint32_t line, column;
    };
    std::vector<Declared> declaredAt;
    std::vector<bool> used;
    std::set<std::string> undeclaredSeen;
  };
  struct Control {
    enum Kind { If, While, For, Case, Sequence } kind;
    uint16_t file = 0;
    uint32_t line = 0, column = 0;
    std::vector<uint32_t> ends;  // jumps to the end
    int64_t next = -1;           // If, Case: the jump to the next branch
    uint32_t top = 0;            // While: the condition; For: the increment
    bool elseSeen = false;       // ELSE, OTHERWISE
    bool recover = false;        // in the RECOVER part
    uint32_t seqBegin = 0;       // SEQBEGIN operand
  };

 private:

  void Statement(const pp::Statement& s);
  void StartRoutine(const std::string& name, uint8_t scope, bool function, std::vector<std::string> params,
                    const pp::Statement& s, size_t index);
  void EndRoutine();
  void StartImplicitRoutine();
  void CloseControls();
  void Declare(uint32_t& pos, VarKind kind, bool isStatic);
  void DeclareMemvars(uint32_t& pos, uint8_t op);
  void Parameters(uint32_t& pos);
  void FieldDeclaration(uint32_t& pos);
  void DoCommand(uint32_t& pos);
  void ExpressionStatement(uint32_t& pos);
  bool ControlStatement(const std::string& word, uint32_t& pos, bool& handled);
  void Exit(bool loop);
  void Return(uint32_t& pos);
  void EndOfStatement(uint32_t pos);
  void Line();
  bool Accept(uint32_t& pos, uint8_t kind);
  void PushResolved(const std::string& name);
  static std::string TextOf(const Expression* n);
  void IfStatement(uint32_t& pos);
  void ForStatement(uint32_t& pos);
  void WhileStatement(uint32_t& pos);
  void CloseStatement(int kind, uint32_t& pos);
  void Branch(bool condition, uint32_t& pos);
  Control* Innermost(int kind);

  OwnedExpression Parse(uint32_t& pos, const char* what);
  bool Word(uint32_t pos, const char* keyword, size_t minimum = 4) const;
  bool Kind(uint32_t pos, uint8_t kind) const { return tokens_.tokens[pos].kind == kind; }
  std::string TokenText(uint32_t pos) const {
    const Token& t = tokens_.tokens[pos];
    return std::string(t.text, t.length);
  }
  std::string ErrorAt(uint32_t pos) const;
  void ErrorAtToken(uint32_t pos, const std::string& message);

  // Warnings (warnings.cpp).
  void WarnAt(uint32_t pos, std::string message);
  bool WarnLoneName(uint32_t pos);
  void WarnCondition(const Expression* condition);
  void NoteLocalDeclared(uint32_t pos);
  void NoteUndeclared(const std::string& name);
  void WarnUnusedLocals();

  pp::Preprocessor& pp_;
  std::vector<CompileError>& errors_;
  bool runtime_;
  Records records_;
  std::vector<uint8_t> pcode_;  // every finished procedure
  std::unique_ptr<Routine> routine_;
  Emitter* code_ = nullptr;
  Emitter staticsCode_;  // the initialisers, run by STATICS$
  uint16_t staticCount_ = 0;
  std::map<std::string, Variable> fileNames_;  // file-wide STATIC, MEMVAR, FIELD
  std::vector<Control> controls_;
  std::vector<BlockScope> blocks_;
  StatementTokens tokens_;
  const pp::Statement* statement_ = nullptr;
  std::vector<pp::Statement>* all_ = nullptr;
  std::string moduleName_;
  uint32_t line_ = 0;
  uint32_t lastLine_ = 0;
  bool sawRoutine_ = false;
  std::unordered_set<std::string> routineNames_;  // every routine of the module, INIT and EXIT ones too
  bool inStaticInit_ = false;   // compiling a STATIC's value: no locals
  uint16_t staticsRecord_ = 0;  // record of STATICS$, once a static exists
  bool* promptValue_ = nullptr; // prompt: the line's value is left on the stack
  std::string debugInfo_;
  uint8_t warningLevel_ = 0;
  std::vector<CompileError>* warnings_ = nullptr;
};

// The candidate nearest to word (a typo's likely meaning), or "" when none
// is close enough.
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);

// Expression code: the value of node pushed; store: the value on top
// stored into node and popped; statement: the value discarded.
// Pushes a text as PUSHSTR pieces of at most 255 bytes joined by ADD.
void PushText(Emitter& c, const char* text, uint32_t length);
void PushNode(Unit& u, const Expression* node);
void StoreNode(Unit& u, const Expression* target);
void NodeStatement(Unit& u, const Expression* node);
bool Assignable(const Expression* target);
// [STATIC | INIT | EXIT] FUNCTION | PROCEDURE name: its name, scope and kind.
bool RoutineHeaderOf(const pp::Statement& s, std::string& name, uint8_t& scope, bool& function);

}  // namespace xrt::cc
