// Compile entries: a source file to a module image, a prompt line to pcode.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/compiler.h"
#include "platform/codepage.h"
#include "compiler/pp.h"
#include "compiler/unit.h"
#include "core/memory.h"

namespace xrt {
namespace cc {

namespace {

// Source text or a typed line goes through a preprocessor into statements, and a cc::Unit turns
// those into pcode. The module path runs CompileFile, CompileText, then Unit::CompileModule, and
// the caller's image is replaced only when no error was recorded and VerifyImage accepted the
// result. The prompt path keeps one preprocessor in a PromptSession, so ClassifyPromptLine and
// CompilePromptLine see the rules of earlier lines. Preprocessor and unit write to one shared
// error list; its growth, not a return value from Run, is what shows a preprocessing failure.
bool IsDeclaration(const pp::Statement& s) {
  if (s.tokens.empty() || s.tokens[0].kind != TK_IDENT) return false;
  const std::string w = pp::Upper(s.tokens[0].text);
  // A keyword may be cut to four letters or more: STAT and STATI match STATIC, but STA is too
  // short and STATICS is no prefix of it.
  auto is = [&](const char* k) { return w.size() >= 4 && std::string(k).compare(0, w.size(), w) == 0; };
  return is("STATIC") || is("MEMVAR") || is("FIELD") || is("REQUEST") || is("ANNOUNCE") || is("EXTERNAL");
}

}  // namespace

bool Unit::CompileModule(std::vector<pp::Statement>& statements, const std::string& moduleName, ModuleImage& out) {
  // Counts from here, so errors the preprocessor left earlier do not fail this call; CompileText
  // checks for those itself.
  const size_t errorsBefore = errors_.size();
  all_ = &statements;
  moduleName_ = moduleName;
  // Record 1 is the routine the module starts with: the first one written,
  // or the module's own when statements come before any routine.
  bool inRoutine = false;
  // This pass only reserves record 1, before compiling any statement can add other names. With
  // "STATIC n" and then a routine, the declaration is skipped and the routine gets the record;
  // with "n := 1" first, the module name gets it. After a scope 2 or 4 header, body statements are
  // passed over until another header comes.
  for (const pp::Statement& s : statements) {
    std::string name;
    uint8_t scope;
    bool function;
    if (RoutineHeaderOf(s, name, scope, function)) {
      inRoutine = true;
      if (scope == 2 || scope == 4) continue;  // start-up runs those by themselves
      records_.Define(name, scope, 0);
      break;
    }
    if (inRoutine || IsDeclaration(s)) continue;
    records_.Define(moduleName, 0, 0);
    break;
  }
  for (const pp::Statement& s : statements) Statement(s);
  statement_ = statements.empty() ? nullptr : &statements.back();
  EndRoutine();
  // Built last because the operand of PUSHUSHORT is the final number of statics. The collected
  // initializers run after MAKESTATICS and SELSTATICS, and can be copied behind them unchanged
  // because Emitter's jumps are relative.
  if (staticsRecord_) {
    const uint32_t entry = static_cast<uint32_t>(pcode_.size());
    Emitter e;
    e.OpU16(OP_PUSHUSHORT, staticCount_);
    e.OpU16(OP_MAKESTATICS, staticsRecord_);
    e.OpU16(OP_SELSTATICS, staticsRecord_);
    e.code.insert(e.code.end(), staticsCode_.code.begin(), staticsCode_.code.end());
    e.Op(OP_ENDPROC);
    pcode_.insert(pcode_.end(), e.code.begin(), e.code.end());
    // Record numbers start at 1, hence the index minus one. The entry is stored as offset plus
    // one, so code at offset 0 gives 1 and differs from the 0 that Define was given above.
    records_.All()[staticsRecord_ - 1].entry = entry + 1;
  }
  if (!sawRoutine_) pp_.Error(pp_.MainFile(), 0, 0, "the file has no routine and no statement to run");
  if (records_.full) pp_.Error(pp_.MainFile(), 0, 0, "the module uses more than 65535 names");
  // Must come before the move of pcode_ below, which empties the unit: one Unit compiles one
  // module.
  if (errors_.size() != errorsBefore) return false;
  ModuleImage image;
  image.name = moduleName;
  image.records = records_.All();
  image.pcode = std::move(pcode_);
  std::string why;
  if (!VerifyImage(image, why)) {
    pp_.Error(pp_.MainFile(), 0, 0, std::string("internal error: the module image does not verify: ") + why);
    return false;
  }
  out = std::move(image);
  return true;
}

// Writes into the caller's emitter rather than pcode_. *value starts false and is handed on
// through promptValue_, so that compiling the statements can set it.
bool Unit::CompilePrompt(std::vector<pp::Statement>& statements, Emitter& code, bool* value) {
  const size_t errorsBefore = errors_.size();
  all_ = &statements;
  code_ = &code;
  promptValue_ = value;
  if (value) *value = false;
  for (const pp::Statement& s : statements) Statement(s);
  CloseControls();
  code.Op(OP_ENDPROC);
  // Tested after the last patch, since any patch can set tooFar when a distance falls outside
  // -32768 to 32767.
  if (code.tooFar) pp_.Error(pp_.MainFile(), 0, 0, "the line is too long to compile");
  return errors_.size() == errorsBefore;
}

}  // namespace cc

namespace {

// The module name from a file name: its stem, upper case, other characters
// than letters, digits and "_" made "_".
std::string ModuleNameOf(const std::string& file) {
  std::string stem = std::filesystem::path(file).stem().string();
  std::string name;
  for (char c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += ok ? c : '_';
  }
  // Done before the cut to 58, so the added underscore counts towards the limit: "2-col.prg"
  // becomes "_2_COL".
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
  if (name.size() > 58) name.resize(58);
  return name;
}

}  // namespace

std::string FormatCompileError(const CompileError& e) {
  std::string s = e.file;
  if (e.line) s.append(":").append(std::to_string(e.line));
  if (e.line && e.column) s.append(":").append(std::to_string(e.column));
  // The message and the line are text of the program's code page; the
  // report is UTF-8, as everything the tools show.
  s.append(e.warning ? ": warning: " : ": error: ").append(platform::ProgramToUtf8(e.message)).append("\n");
  if (!e.text.empty()) {
    s.append("  ").append(platform::ProgramToUtf8(e.text)).append("\n");
    if (e.column) {
      s.append("  ");
      // Column 5 gives four padding characters. Tabs are copied so that the caret lines up, and
      // the index goes into the unconverted text because a character may take several bytes in
      // UTF-8. A column past the end puts the caret right after the text.
      for (uint32_t i = 1; i < e.column && i <= e.text.size(); ++i) s += e.text[i - 1] == '\t' ? '\t' : ' ';
      s.append("^\n");
    }
  }
  return s;
}

bool CompileText(std::string_view text, const std::string& file, const CompileOptions& options, ModuleImage& out,
                 std::vector<CompileError>& errors, CompileReport* report) {
  const size_t before = errors.size();
  pp::Preprocessor pp(options, errors);
  std::vector<pp::Statement> statements;
  // Has to precede Run, so that the header's rules are known when the source is read.
  if (options.standardHeader) pp.UseStandardHeader();
  pp.Run(text, file, statements);
  // The unit runs even after preprocessor errors, so one call reports the errors of both stages.
  cc::Unit unit(pp, errors, false);
  if (report) unit.SetWarnings(options.warnings, &report->warnings);
  const std::string name = options.moduleName.empty() ? ModuleNameOf(file) : options.moduleName;
  ModuleImage image;
  const bool ok = unit.CompileModule(statements, name, image);
  if (report) {
    std::stable_sort(report->warnings.begin(), report->warnings.end(), [&file](const CompileError& a, const CompileError& b) {
      if (a.file != b.file) return a.file == file;  // the source's own first, then its headers
      return a.line < b.line || (a.line == b.line && a.column < b.column);
    });
  }
  if (report && ok) report->debugInfo += "module " + image.name + " " + file + "\n" + unit.debugInfo();
  if (report)
    for (uint16_t k = 0; k < pp.FileCount(); ++k)
      if (!pp.File(k).name.empty()) report->files.push_back(pp.File(k).name);
  // The flag covers only what CompileModule counted; the size comparison adds the preprocessor's
  // errors.
  if (!ok || errors.size() != before) return false;
  out = std::move(image);
  return true;
}

bool PreprocessText(std::string_view text, const std::string& file, const CompileOptions& options, std::string& out,
                    std::vector<CompileError>& errors) {
  const size_t before = errors.size();
  pp::Preprocessor pp(options, errors);
  if (options.standardHeader) pp.UseStandardHeader();
  std::vector<pp::Statement> statements;
  pp.Run(text, file, statements);
  for (const pp::Statement& s : statements) {
    out += std::to_string(s.line);
    out += ':';
    for (const pp::PPToken& t : s.tokens) {
      out += ' ';
      out += t.text;
    }
    out += '\n';
  }
  return errors.size() == before;
}

bool CompileFile(const std::string& path, const CompileOptions& options, ModuleImage& out,
                 std::vector<CompileError>& errors, CompileReport* report) {
  // Opened at the end so that tellg gives the size, and in binary so that this size equals the
  // bytes read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    errors.push_back(CompileError{path, 0, 0, "cannot read the file", {}});
    return false;
  }
  // One read of the whole file (its size first), not a character at a time.
  const std::streamoff size = in.tellg();
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  in.seekg(0);
  // A size of -1 means tellg failed. An empty file skips the read and goes on to CompileText as
  // empty text.
  if (size < 0 || (size > 0 && !in.read(text.data(), size))) {
    errors.push_back(CompileError{path, 0, 0, "cannot read the file", {}});
    return false;
  }
  return CompileText(text, path, options, out, errors, report);
}

// --- The prompt -----------------------------------------------------------------

struct PromptSession {
  explicit PromptSession(const CompileOptions& o) : pp(o, errors) {}
  // Declared before pp, which is constructed with it and reports into it; members are built in
  // this order and destroyed in reverse.
  std::vector<CompileError> errors;
  pp::Preprocessor pp;
};

PromptSession* NewPromptSession(const CompileOptions& options) {
  auto* s = new PromptSession(options);
  // Read once per session, not once per line.
  if (options.standardHeader) s->pp.UseStandardHeader();
  return s;
}

void FreePromptSession(PromptSession* session) { delete session; }

PromptLine ClassifyPromptLine(PromptSession* session, std::string_view line) {
  static constexpr const char* kWords[] = {"IF", "FOR", "DO", "WHILE", "PRIVATE", "PUBLIC", "PARAMETERS",
                                           "RETURN", "BEGIN", "BREAK", "LOCAL", "STATIC", "MEMVAR", "FIELD"};
  const size_t lead = line.find_first_not_of(" \t");
  // Answered before Run, so the directive takes effect once, when CompilePromptLine processes it.
  if (lead != std::string_view::npos && line[lead] == '#') return PromptLine::Command;  // a directive
  session->errors.clear();
  const uint64_t before = session->pp.Rewrites();
  std::vector<pp::Statement> statements;
  session->pp.Run(line, "prompt", statements);
  // Errors of this trial run are dropped; CompilePromptLine preprocesses the line again and
  // reports them.
  session->errors.clear();
  if (session->pp.Rewrites() != before || statements.size() > 1) return PromptLine::Command;
  if (statements.empty() || statements[0].tokens.empty()) return PromptLine::Expression;
  const pp::PPToken& first = statements[0].tokens[0];
  if (first.kind != TK_IDENT) return first.kind == pp::TK_OTHER ? PromptLine::Command : PromptLine::Expression;
  // Tested before the word list, so "field := 3" is an expression although FIELD is in it. The
  // range test needs the assignment tokens to have consecutive kinds.
  if (statements[0].tokens.size() > 1 && statements[0].tokens[1].kind >= TK_ASSIGN &&
      statements[0].tokens[1].kind <= TK_POWASSIGN)
    return PromptLine::Expression;
  for (const char* w : kWords)
    if (pp::SameWord(first.text, w)) return PromptLine::StatementWord;
  return PromptLine::Expression;
}

uint8_t* CompilePromptLine(PromptSession* session, std::string_view line, std::vector<CompileError>& errors,
                           uint32_t* codeLength, bool* value) {
  if (codeLength) *codeLength = 0;
  session->errors.clear();
  std::vector<pp::Statement> statements;
  session->pp.Run(line, "prompt", statements);
  cc::Emitter code;
  bool ok = session->errors.empty();
  if (ok && !statements.empty()) {
    cc::Unit unit(session->pp, session->errors, true);
    ok = unit.CompilePrompt(statements, code, value);
  } else if (ok) {
    // A line such as "#define X 1" leaves no statements; it still yields a one-byte program,
    // because null means failure. After a preprocessor error *value is not touched at all.
    if (value) *value = false;
    code.Op(OP_ENDPROC);
  }
  errors.insert(errors.end(), session->errors.begin(), session->errors.end());
  if (!ok || !session->errors.empty()) return nullptr;
  // Both successful paths end with ENDPROC, so the size is never zero.
  auto* buffer = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(code.code.size())));
  std::memcpy(buffer, code.code.data(), code.code.size());
  if (codeLength) *codeLength = static_cast<uint32_t>(code.code.size());
  return buffer;
}

}  // namespace xrt
