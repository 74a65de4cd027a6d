// xdot: the expression prompt. Each line is compiled by the macro compiler
// and evaluated inside a running program, memvars kept from line to line.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "assembler.h"
#include "compiler/compiler.h"
#include "error/error.h"
#include "host/host.h"
#include "macro/macro.h"
#include "modules/system_modules.h"
#include "platform/file.h"
#include "screen/screen.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/call.h"
#include "core/link.h"
#include "core/memory.h"
#include "core/version.h"
#include "vm/vm.h"

namespace {

using namespace xrt;

constexpr const char* kUsage =
    "usage: xdot [--help] [--version] [--typed] [-e LINE ...]\n"
    "\n"
    "The dot prompt: runs commands and statements and evaluates expressions\n"
    "inside a running program. With -e, each LINE is run in turn; otherwise one\n"
    "line at a time is read from standard input (with a \". \" prompt, line\n"
    "editing and history when it is a terminal). Memvars keep their values from\n"
    "line to line; tables stay open.\n"
    "\n"
    "  USE customers SHARED, LIST NAME FOR BALANCE > 100, SEEK \"SMITH\" ...\n"
    "              the commands of the standard header, compiled as a program's\n"
    "              are; statements too (IF ... ; ... ; ENDIF on one line, FOR,\n"
    "              PRIVATE, PUBLIC), and #define and #command lines\n"
    "  ? a, b      shows the values as QOUT does\n"
    "  DO prog     compiles prog.prg of the current folder (DO prog.prg also) and\n"
    "              runs it with the prompt's memvars\n"
    "  HELP        a page of commands;  QUIT leaves\n"
    "  expression  shows its value; an assignment (x := 5) is accepted as if\n"
    "              it were written in parentheses\n"
    "  --typed     shows each value with its type letter and, for numbers,\n"
    "              width and decimals: N 10 0 5, C \"abc\", L .T., D 20241105,\n"
    "              U NIL, A {N 10 0 1, C \"x\"}, B {||...}\n"
    "\n"
    "An error is reported as the default error handler reports it (standard\n"
    "error, and \"Error.txt\" in the current folder) and the prompt goes on.\n"
    "Input is UTF-8; a character with no Windows-1252 form is reported and its\n"
    "line skipped. HELP shows a page of commands; QUIT leaves. With -e or lines\n"
    "piped in, the exit code is 1 when any line failed; at a terminal a failed\n"
    "line only reports, and QUIT ends with 0 (or the ERRORLEVEL() set). It is\n"
    "also 1 when standard input cannot be read or standard output cannot be\n"
    "written.\n";

// The application module: one procedure that calls XDOT with no arguments. XDOT has no body here;
// Entry binds the symbol to Prompt, so the two spellings must stay the same.
constexpr const char* kAppSource =
    "proc __XDOTMAIN\n"
    "    pushfunc XDOT\n"
    "    do 0\n"
    "    endproc\n"
    "end\n";

// Filled by main before the program starts and only read afterwards. The first -e sets useArgs,
// and Prompt then does not touch standard input.
struct Options {
  bool typed = false;
  bool useArgs = false;
  std::vector<std::string> expressions;
};
Options options;

constexpr const char* kHelpPage =
    "Type a command, a statement or an expression; its value is shown.\n"
    "  ? a, b / ?? a          show values (?? stays on the line)\n"
    "  x := 5, PRIVATE p      memvars, kept from line to line\n"
    "  USE people [SHARED]    open a table; SELECT, CLOSE, CLOSE ALL\n"
    "  LIST [fields] [FOR c]  the records; DISPLAY, COUNT, SUM, AVERAGE\n"
    "  GO TOP, SKIP n, SEEK k, LOCATE FOR c, CONTINUE\n"
    "  APPEND BLANK, REPLACE f WITH v, DELETE, RECALL, PACK, ZAP\n"
    "  INDEX ON key TO file, SET INDEX TO file, SET ORDER TO n, REINDEX\n"
    "  SET DELETED ON, SET FILTER TO c, SET RELATION TO key INTO alias\n"
    "  IF ... ; ... ; ENDIF    statements on one line, joined by ';'\n"
    "  DO prog [WITH a, b]    compile and run prog.prg of this folder\n"
    "  #define, #command      rules for the lines that follow\n"
    "  HELP                   this page\n"
    "  QUIT                   leave (Ctrl-D too)\n"
    "Line editing: arrows, Home, End, Ctrl-A/E/K/U; Up and Down walk the history.\n";

bool interactive = false;        // lines come from a terminal
Item* promptFrame = nullptr;     // the frame the lines run in
PromptSession* session = nullptr;  // the rules and defines typed so far
Item* defaultBlock = nullptr;    // held copy of the block the INIT installed
// The evaluator that was in force before Prompt put PromptErrorBlock in its place; errors for
// blocks other than the default one are passed on to it.
uint16_t (*blockEvaluator)(const Item&, const Item&) = nullptr;

// --- Output ------------------------------------------------------------

// A line failed: the exit code becomes 1 for -e and piped input; at a
// terminal the session goes on and QUIT ends it with 0.
void NoteFailure() {
  if (!interactive) lifecycle.errorLevel = 1;
}

void ShowLine(const std::string& text) {
  platform::ShowNotice("QOUT", text.data(), text.size(), platform::kStyleOk);
}

// Numbers come padded on the left to their width. For a text of blanks only, the search answers
// npos and erase removes everything.
std::string TrimLeft(const Text& t) {
  std::string s(t.text, t.length);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// Arrays recurse with depth + 1. Elements of an array at depth 8 are shown as "...", which also
// ends the recursion for an array that contains itself. An array whose record has a class handle
// is an object and gets the letter O.
std::string TypedText(const Item& it, int depth) {
  char head[40];
  switch (it.type) {
    case TY_WORD:
    case TY_INTEGER:
    case TY_DOUBLE:
      std::snprintf(head, sizeof head, "N %u %u ", it.width, it.decimals);
      return head + TrimLeft(ItemToText(it, true));
    case TY_DATE: {
      // Eight date digits and the terminating NUL.
      char key[9] = {};
      DateToKey(it.v.i, key);
      return std::string("D ") + key;
    }
    case TY_LOGICAL: return it.v.i ? "L .T." : "L .F.";
    case TY_STRING:
    case TY_MEMO:
      return std::string(it.type == TY_MEMO ? "M \"" : "C \"") +
             std::string(StringBytes(it), it.StringLength()) + "\"";
    case TY_BLOCK: return "B {||...}";
    case TY_ARRAY: {
      std::string s = it.Record()->classHandle ? "O {" : "A {";
      uint32_t n = ArrayLength(it);
      for (uint32_t i = 1; i <= n; ++i) {
        if (i > 1) s += ", ";
        s += depth < 8 ? TypedText(*ArrayAt(it, i), depth + 1) : "...";
      }
      return s + "}";
    }
    default: return "U NIL";
  }
}

// Shows a value as QOUT does.
void ShowValue(const Item& value) {
  // The call layout is symbol, receiver, arguments. A plain call puts NIL where Send puts the
  // object.
  PushSymbol(FindOrCreateSymbol("QOUT"));
  PushNil();
  PushItem(value);
  (void)CallWithArgs(1);
}

// --- The prompt's error block --------------------------------------------

// The value of a message sent to the error object, as text or number.
Item Send(const Item& object, const char* message) {
  PushSymbol(FindOrCreateSymbol(message));
  PushItem(object);
  Item value{};
  // The result is copied before Pop takes it off the stack. A failed send leaves value
  // zero-initialised, and Pop runs on both paths to keep the stack level.
  if (CallProtocol(0, CallKind::Send) == 0) value = *stack.top;
  Pop();
  return value;
}
std::string SendText(const Item& object, const char* message) {
  Item v = Send(object, message);
  return v.IsString() ? std::string(StringBytes(v), v.StringLength()) : std::string();
}
bool SendIsText(const Item& object, const char* message) { return Send(object, message).IsString(); }
// A double is cut toward zero, and a value that is not numeric gives 0. Callers that must tell
// "missing" from 0 have to look at the item itself, as ErrorMessage does for SUBCODE.
long SendNumber(const Item& object, const char* message) {
  Item v = Send(object, message);
  return v.type == TY_DOUBLE ? static_cast<long>(v.v.d) : v.IsNumeric() ? v.v.i : 0;
}
bool SendLogical(const Item& object, const char* message) {
  Item v = Send(object, message);
  return v.type == TY_LOGICAL && v.v.i;
}

// The default handler's report line: severity, subsystem/subCode,
// description, file or operation, and the DOS error.
std::string ErrorMessage(const Item& e) {
  std::string m = SendNumber(e, "SEVERITY") > 1 ? "Error " : "Warning ";
  m += SendIsText(e, "SUBSYSTEM") ? SendText(e, "SUBSYSTEM") : "???";
  Item sub = Send(e, "SUBCODE");
  if (sub.IsNumeric()) {
    m += "/";
    m += std::to_string(SendNumber(e, "SUBCODE"));
  } else {
    m += "/???";
  }
  if (SendIsText(e, "DESCRIPTION")) m += "  " + SendText(e, "DESCRIPTION");
  std::string file = SendText(e, "FILENAME"), operation = SendText(e, "OPERATION");
  // The file name wins over the operation, and a blank one counts as absent. With severity 2,
  // subsystem "BASE", subcode 7, description "Bad value" and operation "+", the line reads "Error
  // BASE/7  Bad value: +".
  if (file.find_first_not_of(" \t") != std::string::npos) m += ": " + file;
  else if (operation.find_first_not_of(" \t") != std::string::npos) m += ": " + operation;
  if (long os = SendNumber(e, "OSCODE")) {
    m += " (DOS Error ";
    m += std::to_string(os);
    m += ") ";
  }
  return m + "\r\n";
}

// The answers of the default block (the lock-retry wrapper around the
// default handler), except that a reported error BREAKs back to the prompt
// (the error object is the BREAK value) instead of QUITting. A block the
// user installed runs as usual.
uint16_t PromptErrorBlock(const Item& block, const Item& object) {
  if (!defaultBlock || block.v.ref != defaultBlock->v.ref) return blockEvaluator(block, object);
  HeldItem e(&object);
  long gen = SendNumber(*e.get(), "GENCODE");
  if (gen == 41) {  // the lock-retry wrapper: try again
    SetReturnLogical(1);
    return 0;
  }
  if (gen == 5) {  // division by zero gives 0
    Item zero{};
    zero.type = TY_INTEGER;
    zero.width = 10;
    ReturnSlot() = zero;
    return 0;
  }
  bool netCase = (gen == 21 && SendNumber(*e.get(), "OSCODE") == 32) || gen == 40;
  if (netCase && SendLogical(*e.get(), "CANDEFAULT")) {
    errors.netError = true;
    SetReturnLogical(0);
    return 0;
  }
  std::string text = ErrorMessage(*e.get());
  char name[kFrameNameSize];
  for (int level = 0;; ++level) {
    Item* f = FrameAt(level);
    if (!f || f == promptFrame) break;
    FrameName(f, name, sizeof name);
    if (!name[0]) break;
    text += "\r\n- Llamado desde " + std::string(name) + "(" + std::to_string(FrameLine(f)) + ")  ";
  }
  ErrorOutput(text.data(), text.size());
  NoteFailure();
  ReturnSlot() = *e.get();
  return kUnwind;
}

// --- Lines ---------------------------------------------------------------

bool Compiles(const std::string& text) {
  uint32_t n = 0;
  // A trial run whose code is thrown away; only success matters. EvaluateLine has the text
  // compiled again when it really evaluates it.
  uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), false, &n);
  MemFree(code);
  return code != nullptr;
}

// A command or statement line: compiled by the compiler and run in the
// prompt's frame.
void RunCommand(const std::string& line) {
  std::vector<CompileError> errors;
  uint32_t n = 0;
  bool value = false;
  uint8_t* code = CompilePromptLine(session, line, errors, &n, &value);
  if (!code) {
    for (const CompileError& e : errors) {
      std::string text = "xdot: ";
      if (e.column) text += "column " + std::to_string(e.column) + ": ";
      text += e.message + "\n";
      std::fputs(platform::Cp1252ToUtf8(text).c_str(), stderr);
    }
    NoteFailure();
    return;
  }
  Item* base = stack.top;
  const uint16_t saved = vm.flags;
  vm.flags |= VF_RUNTIME;
  const uint16_t status = PcodeRun(code, registry.areaStart);
  vm.flags = static_cast<uint16_t>((vm.flags & ~VF_RUNTIME) | (saved & VF_RUNTIME));
  MemFree(code);
  if (status != 0) {
    vm.callStatus = 0;
  } else if (value && stack.top > base) {
    Item shown = *stack.top;
    if (options.typed) ShowLine(TypedText(shown, 0));
    else ShowValue(shown);
  }
  stack.top = base;
}

// DO NAME or DO NAME.prg [WITH ...] of a program file in the current
// folder: the file is compiled, its module linked into the running
// program (a routine of the same name is replaced), its INIT procedures
// run, and then the DO runs as typed, in the prompt's frame, so that the
// prompt's memvars are visible to it. Answers false when the line is no
// such DO (NAME without .prg names a routine that exists, or no file).
bool DoProgramFile(const std::string& line) {
  auto upper = [](std::string t) {
    for (char& c : t)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return t;
  };
  if (line.size() < 4 || upper(line.substr(0, 3)) != "DO ") return false;
  size_t at = line.find_first_not_of(" \t", 3), end = at;
  while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
  if (at == std::string::npos || end == at) return false;
  std::string name = line.substr(at, end - at), rest = line.substr(end);
  const bool withExtension = upper(rest.substr(0, 4)) == ".PRG";
  if (withExtension) rest.erase(0, 4);
  const std::string word = upper(rest.substr(rest.find_first_not_of(" \t") == std::string::npos ? rest.size() : rest.find_first_not_of(" \t"), 5));
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return false;
  if (!word.empty() && word.rfind("WITH", 0) != 0) return false;
  if (upper(name) == "WHILE" || upper(name) == "CASE") return false;
  DynSymbol* existing = FindSymbol(name.c_str());
  if (!withExtension && existing && existing->function) return false;
  std::string file;
  if (!platform::FindRegularFile((name + ".prg").c_str(), file)) {
    if (!withExtension) return false;
    std::fprintf(stderr, "xdot: there is no program file %s.prg in this folder\n", name.c_str());
    NoteFailure();
    return true;
  }
  ModuleImage image;
  std::vector<CompileError> errors;
  if (!CompileFile(file, CompileOptions{}, image, errors)) {
    for (const CompileError& e : errors) std::fputs(platform::Cp1252ToUtf8(FormatCompileError(e)).c_str(), stderr);
    NoteFailure();
    return true;
  }
  std::vector<DynSymbol*> inits;
  std::vector<DynSymbol*> symbols = LinkLateModule(image, inits);
  for (DynSymbol* init : inits) {
    PushSymbol(init);
    PushNil();
    if (CallWithArgs(0) != 0) vm.callStatus = 0;
  }
  // The routine the module starts with is its first record.
  RunCommand("DO " + std::string(symbols.front()->Name()) + rest);
  return true;
}

// The line HELP (any case), which shows the help page unless the program
// has a procedure of that name.
bool IsHelpWord(const std::string& line) {
  if (line.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if ((line[i] & ~0x20) != "HELP"[i]) return false;
  return true;
}

// MACROPUSH of the text on top, then the end of the run.
constexpr uint8_t kEvaluate[] = {OP_MACROPUSH, OP_ENDPROC};

void EvaluateLine(std::string line) {
  line.erase(0, line.find_first_not_of(" \t"));
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line.empty()) return;
  if (DoProgramFile(line)) return;
  if (IsHelpWord(line) && !(FindSymbol("HELP") && FindSymbol("HELP")->function)) {
    std::fputs(kHelpPage, stdout);
    std::fflush(stdout);
    return;
  }
  bool show = true;
  const PromptLine kind = ClassifyPromptLine(session, line);
  if (kind == PromptLine::Command || (kind == PromptLine::StatementWord && !Compiles(line))) {
    RunCommand(line);
    return;
  }
  if (!Compiles(line)) {
    if (!Compiles("(" + line + ")")) {
      RunCommand(line);  // reports why it does not compile
      return;
    }
    line = "(" + line + ")";
  }
  Item* base = stack.top;
  PushStringCopy(line.data(), static_cast<uint32_t>(line.size()));
  if (PcodeRun(kEvaluate, registry.areaStart) != 0) {
    vm.callStatus = 0;
    stack.top = base;
    return;
  }
  Item value = *stack.top;
  if (show) {
    if (options.typed) ShowLine(TypedText(value, 0));
    else ShowValue(value);
  }
  stack.top = base;
}

// A line from outside as Windows-1252; false (reported) when it cannot be.
bool FromUtf8(const std::string& in, std::string& out) {
  size_t bad = 0;
  if (platform::Utf8ToCp1252(in, out, bad)) return true;
  std::fprintf(stderr, "xdot: the character at byte %zu has no Windows-1252 form; line skipped\n", bad + 1);
  NoteFailure();
  return false;
}

uint16_t Prompt() {
  promptFrame = vm.frame;
  if (errors.errorBlock) defaultBlock = HoldItem(errors.errorBlock);
  blockEvaluator = errors.evalErrorBlock ? errors.evalErrorBlock : EvalErrorBlock;
  session = NewPromptSession(CompileOptions{});
  errors.evalErrorBlock = PromptErrorBlock;
  std::string text;
  if (options.useArgs) {
    for (const std::string& e : options.expressions)
      if (FromUtf8(e, text)) EvaluateLine(text);
    FreePromptSession(session);
    return 0;
  }
  interactive = platform::InputIsTerminal();
  if (interactive) {
    std::fputs("xdot " XRT_VERSION " - HELP shows the commands, QUIT (or Ctrl-D) leaves\n", stdout);
    std::fflush(stdout);
  }
  std::vector<std::string> history;
  for (std::string line;;) {
    // The prompt starts on a line of its own: ?? output stays visible.
    if (interactive && platform::ConsoleLineOpen()) platform::EndConsoleLine();
    errno = 0;
    if (!platform::ReadEditedLine(interactive ? ". " : "", line, history)) {
      if (errno != 0 && !interactive) {  // a read error, not the end of the input
        std::fprintf(stderr, "xdot: cannot read standard input: %s\n", std::strerror(errno));
        lifecycle.errorLevel = 1;
      }
      break;
    }
    if (interactive && !line.empty() && (history.empty() || history.back() != line)) history.push_back(line);
    if (FromUtf8(line, text)) EvaluateLine(text);
  }
  FreePromptSession(session);
  return 0;
}

int Entry(void* arg) {
  auto& program = *static_cast<Program*>(arg);
  platform::InstallFaultHandler(ReportFault);
  platform::PrepareFaultStack();
  if (!Startup(program)) {
    ErrorOutput("\r\n\r\nInitialization errors\r\n");
    Terminate(1);
  }
  FindOrCreateSymbol("XDOT")->function = AddNativeFunction(Prompt);
  screen::SetLineAtOnce(true);  // each shown value is a whole line at once
  RunApplication();
  lifecycle.words.clear();
  Terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("xdot " XRT_VERSION);
      return 0;
    } else if (a == "--typed") {
      options.typed = true;
    } else if (a == "-e" && i + 1 < argc) {
      options.useArgs = true;
      options.expressions.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "xdot: unknown argument '%s'\n", a.c_str());
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  xrt::Program program;
  xrt::ModuleImage app;
  std::vector<xrt::xasm::AsmError> asmErrors;
  if (!xrt::xasm::Assemble(kAppSource, app, asmErrors)) {
    std::fputs("xdot: the prompt module does not assemble\n", stderr);
    return 1;
  }
  program.modules.push_back(std::move(app));
  if (!xrt::AppendSystemModules(program.modules)) {
    std::fputs("xdot: a system module is damaged\n", stderr);
    return 1;
  }
  // The current folder, as for the runner: a shared temporary folder would
  // let another user plant a file or link named Error.txt there.
  program.folder = "./";
  program.words = {"xdot"};
  return xrt::platform::RunOnLargeStack(Entry, &program, size_t{1} << 30);
}
