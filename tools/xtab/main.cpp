// xtab: the table tool. Looks into, checks and repairs tables through the
// drivers: info, list/export, import, verify, reindex, pack. Every command runs
// inside a started machine, opening tables with DBUSEAREA as a
// program would, so that sharing, locks and errors are the drivers' own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "core/block.h"
#include "core/call.h"
#include "core/stack.h"
#include "core/version.h"
#include "dbf/dbf.h"
#include "error/error.h"
#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/text.h"
#include "rtl/collate.h"
#include "rdd/rdd.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "vm/vm.h"
#include "xtab.h"
#include "platform/codepage.h"
#include "rtl/collate.h"

namespace xrt::xtab {

namespace {

constexpr const char* kUsage =
    "usage: xtab COMMAND [OPTIONS] TABLE ...\n"
    "       xtab --help | --version\n"
    "\n"
    "Looks into, checks and repairs tables (.dbf with .dbt or .fpt memo files).\n"
    "\n"
    "commands:\n"
    "  info TABLE [INDEX..]    header, fields, memo file and indexes\n"
    "  list TABLE              the records as text\n"
    "  export TABLE            the records as CSV (or JSON)\n"
    "  import CSV --into TABLE append the rows of a CSV file (creating the table)\n"
    "  verify TABLE [INDEX..]  check the table, its memo file and its indexes;\n"
    "                          never writes\n"
    "  reindex TABLE [INDEX..] rebuild the indexes (needs the table to itself)\n"
    "  pack TABLE              remove deleted records (needs the table to itself)\n"
    "  copy SOURCE DEST        copy a table with its memos and orders, to or\n"
    "                          from a server table named pg:NAME\n"
    "  browse TABLE            the records on the screen, read-only\n"
    "\n"
    "Run 'xtab COMMAND --help' for a command's options. Output is UTF-8; the\n"
    "tables' text is taken as Windows-1252 (a table that records another code\n"
    "page in its header is translated from it), or, with --codepage N (437, 850,\n"
    "852, 858, 866, 1250, 1251, 1252), as stored in code page N. Exit codes: 0 done, 1 failed (verify: problems\n"
    "found), 2 the file cannot be read at all or the command line is wrong.\n";

// The application module is just a call of XTAB without arguments. Entry ties that symbol to the
// native function Xtab, which runs the chosen command.
constexpr const char* kAppSource =
    "proc __XTABMAIN\n"
    "    pushfunc XTAB\n"
    "    do 0\n"
    "    endproc\n"
    "end\n";

struct Command {
  const char* name;
  const char* help;
  int (*run)(const Args&);
  bool machine;  // runs inside a started machine
};

// main searches this table by name, and prints the help text of the entry when its command line is
// wrong. A new command needs only a row here, with its function and help declared in xtab.h.
const Command kCommands[] = {
    {"info", kInfoHelp, Info, true},     {"list", kListHelp, List, true},
    {"export", kExportHelp, Export, true}, {"import", kImportHelp, Import, true},
    {"verify", kVerifyHelp, Verify, true}, {"pack", kPackHelp, Pack, true},
    {"reindex", kReindexHelp, Reindex, true},
#ifdef XTAB_SERVER
    {"copy", kCopyHelp, Copy, true},
#endif
    {"browse", kBrowseHelp, Browse, true},
};

// Xtab is called by the machine without arguments, so the command and its parsed options reach it
// through these globals, and exitCode carries the result back to Entry.
const Command* chosen = nullptr;
Args args;
int exitCode = 0;
// The block that was installed when Xtab started. ToolErrorBlock compares against it to tell the
// default handler from one set later.
Item* defaultBlock = nullptr;
// The evaluator that was in place before ToolErrorBlock; blocks other than the default one are
// still passed to it.
uint16_t (*blockEvaluator)(const Item&, const Item&) = nullptr;
std::string lastError;
uint32_t lastOsCode = 0;

// --- The error block -----------------------------------------------------

Item Send(const Item& object, const char* message) {
  // The call frame is built in this order: the message symbol first, then the receiver, with no
  // arguments after it.
  PushSymbol(FindOrCreateSymbol(message));
  PushItem(object);
  Item value{};
  // The result is copied off the stack before Pop removes it. When the call fails the value stays
  // an empty item, which SendText turns into "" and SendNumber into 0.
  if (CallProtocol(0, CallKind::Send) == 0) value = *stack.top;
  Pop();
  return value;
}
std::string SendText(const Item& object, const char* message) {
  Item v = Send(object, message);
  return v.IsString() ? std::string(StringBytes(v), v.StringLength()) : std::string();
}
long SendNumber(const Item& object, const char* message) {
  Item v = Send(object, message);
  // A double is cut to a whole number, other numerics are read as integers, and a value that is no
  // number gives 0.
  return v.type == TY_DOUBLE ? static_cast<long>(v.v.d) : v.IsNumeric() ? v.v.i : 0;
}

// Every error of the default block is recorded and breaks out of the
// expression; the command reports it. A lock timeout is retried.
uint16_t ToolErrorBlock(const Item& block, const Item& object) {
  // An error block set by running code keeps its usual behaviour; only errors that would reach the
  // default block are recorded here.
  if (!defaultBlock || block.v.ref != defaultBlock->v.ref) return blockEvaluator(block, object);
  HeldItem e(&object);
  const long gen = SendNumber(*e.get(), "GENCODE");
  // Answering true with status 0 asks for another try. Nothing is recorded, so lastError stays
  // empty if the retry succeeds.
  if (gen == 41 || gen == 680) {
    SetReturnLogical(1);
    return 0;
  }
  lastOsCode = static_cast<uint32_t>(SendNumber(*e.get(), "OSCODE"));
  // The pieces make one line, for example "DBFNTX/1001 Open error: cust.dbf (DOS Error 2)". The
  // operation stands in when the file name is blank, and the DOS part is left out when the code is
  // 0.
  std::string m = SendText(*e.get(), "SUBSYSTEM") + "/" + std::to_string(SendNumber(*e.get(), "SUBCODE")) + " " +
                  SendText(*e.get(), "DESCRIPTION");
  std::string where = SendText(*e.get(), "FILENAME");
  if (where.find_first_not_of(' ') == std::string::npos) where = SendText(*e.get(), "OPERATION");
  if (where.find_first_not_of(' ') != std::string::npos) m += ": " + where;
  if (lastOsCode) m += " (DOS Error " + std::to_string(lastOsCode) + ")";
  // The message is built from the machine's own text, so it is translated once, when complete, to
  // suit the tool's UTF-8 output.
  lastError = platform::ProgramToUtf8(m);
  // The error object becomes the value of the break, and kUnwind ends the running expression, so
  // that PcodeRun in Evaluate returns nonzero.
  ReturnSlot() = *e.get();
  return kUnwind;
}

// Compiles and runs the string on top of the stack as an expression and leaves its value there.
// Evaluate pushes the text just before running this.
constexpr uint8_t kEvaluate[] = {OP_MACROPUSH, OP_ENDPROC};

// The handler has to be in place before the command runs, since Evaluate depends on it to turn a
// driver error into lastError and a false result.
uint16_t Xtab() {
  if (errors.errorBlock) defaultBlock = HoldItem(errors.errorBlock);
  blockEvaluator = errors.evalErrorBlock ? errors.evalErrorBlock : EvalErrorBlock;
  errors.evalErrorBlock = ToolErrorBlock;
  exitCode = chosen->run(args);
  return 0;
}

// Body of the thread of control that runs on the large stack. Both ways out go through Terminate,
// so nothing is returned to RunInMachine from here.
int Entry(void* arg) {
  auto& program = *static_cast<Program*>(arg);
  platform::InstallFaultHandler(ReportFault);
  platform::PrepareFaultStack();
  if (!Startup(program)) {
    ErrorOutput("\r\n\r\nInitialization errors\r\n");
    Terminate(2);
  }
  // The symbol needs its function before RunApplication, because the assembled module calls XTAB
  // by name.
  FindOrCreateSymbol("XTAB")->function = AddNativeFunction(Xtab);
  // Keys and conditions of the files inspected never call anything with an
  // effect, not even on files this run rebuilds.
  storedKeys.restrictAll = true;
  // The tool reports on standard error; the user's folder gets no Error.txt
  // (verify and info never write).
  SetErrorOutputFile(false);
  RunApplication();
  lifecycle.words.clear();
  // The machine ends with its error level (a nonzero termination code
  // would read as 1).
  lifecycle.errorLevel = static_cast<uint16_t>(exitCode);
  Terminate(0);
}

// Builds the program from the small assembled module, placed first, and the system modules. The
// program object lives in this frame while Entry uses it through the plain pointer. The stack
// asked for is 2^30 bytes, or 1 GiB.
int RunInMachine() {
  Program program;
  ModuleImage app;
  std::vector<xasm::AsmError> asmErrors;
  if (!xasm::Assemble(kAppSource, app, asmErrors) || !AppendSystemModules(program.modules)) {
    std::fputs("xtab: a system module is damaged\n", stderr);
    return 2;
  }
  program.modules.insert(program.modules.begin(), std::move(app));
  program.folder = "./";
  program.words = {"xtab"};
  return platform::RunOnLargeStack(Entry, &program, size_t{1} << 30);
}

}  // namespace

// --- Shared helpers ------------------------------------------------------

bool Evaluate(const std::string& text, Item* out) {
  // The stack height is remembered so that both outcomes restore it, whatever an interrupted
  // expression left behind. Both error fields are cleared first, so they describe this expression
  // and not an earlier one.
  Item* base = stack.top;
  lastError.clear();
  lastOsCode = 0;
  PushStringCopy(text.data(), static_cast<uint32_t>(text.size()));
  if (PcodeRun(kEvaluate, registry.areaStart) != 0) {
    // The unwind status is cleared, so that the next expression does not start in the middle of a
    // break.
    vm.callStatus = 0;
    stack.top = base;
    // A run can fail without passing through ToolErrorBlock; callers print LastError() and still
    // need some text.
    if (lastError.empty()) lastError = "the expression failed";
    return false;
  }
  // The value is copied out before the stack drops below it. On failure the caller's item is left
  // untouched.
  if (out) *out = *stack.top;
  stack.top = base;
  return true;
}

const std::string& LastError() { return lastError; }
uint32_t LastOsCode() { return lastOsCode; }

// Turns any text into an expression that yields it, so names can be put into the strings given to
// Evaluate. The text a"b becomes "a" + '"b', and x, tab, y becomes "x" + CHR(9) + "y".
std::string Literal(const std::string& text) {
  // Pieces in a quote that does not occur in them, control bytes as CHR().
  std::string out, piece;
  char quote = 0;
  auto close = [&] {
    if (!quote) return;
    if (!out.empty()) out += " + ";
    out += quote + piece + quote;
    piece.clear();
    quote = 0;
  };
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20) {
      close();
      out += (out.empty() ? "CHR(" : " + CHR(") + std::to_string(byte) + ")";
      continue;
    }
    // The current quote cannot appear inside its own piece, so the piece ends here and the next
    // line picks the other quote for the character.
    if (quote && c == quote) close();
    if (!quote) quote = c == '"' ? '\'' : '"';
    piece += c;
  }
  close();
  // Empty text produces no pieces, yet the expression around it still needs an operand.
  return out.empty() ? "\"\"" : out;
}

// The target is the program's current code page, which --codepage may have changed, so it need not
// be 1252. The answer tells whether the translation worked; the count in bad is dropped.
bool ToCp1252(const std::string& utf8, std::string& out) {
  size_t bad = 0;
  return platform::Utf8ToProgram(utf8, out, bad);
}

void Progress::Step(uint64_t done, uint64_t total) {
  // Nothing is drawn when standard error goes to a file or pipe, and a zero total would divide by
  // zero.
  if (!isatty(2) || total == 0) return;
  const int percent = static_cast<int>(done * 100 / total);
  // Step may be called very often; the line is redrawn only when the whole percentage changes.
  if (percent == shown_) return;
  shown_ = percent;
  char bar[41];
  // Forty cells stand for 100 percent, rounded down: 57 percent fills 57 * 40 / 100 = 22.
  const int filled = percent * 40 / 100;
  for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : ' ';
  bar[40] = 0;
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_, bar, percent);
  std::fflush(stderr);
}

Progress::~Progress() {
  // Wipes the line only if one was drawn. The bar takes 48 columns plus its label, so 60 blanks
  // cover labels of up to 12 characters; "verify" needs 54.
  if (shown_ >= 0) std::fprintf(stderr, "\r%*s\r", 60, "");
}

// An explicit --driver wins over everything, which callers also use to force a driver by setting
// it in a copy of the options. Next comes the pg: prefix, tested before any attempt to read a
// file, and last the version byte of the table.
std::string DriverFor(const Args& a, const std::string& table) {
  if (!a.driver.empty()) return a.driver;
  if (table.rfind("pg:", 0) == 0) return "PGSQL";
  TableFacts facts;
  (void)DbfVerifyFiles(table.c_str(), facts, false);
  // 0xF5 marks a FoxPro table with an .fpt memo file, which DBFCDX handles; other versions go to
  // DBFNTX.
  if (facts.version == 0xF5) return "DBFCDX";
  return "DBFNTX";
}

}  // namespace xrt::xtab

namespace {

using xrt::xtab::Args;

// Parses the command line after the command: options and positional words.
// Answers false (reported) on a wrong line.
bool ParseArgs(int argc, char** argv, Args& a) {
  // Parsing begins at 2 because argv[1] is the command, which main has already looked up.
  for (int i = 2; i < argc; ++i) {
    std::string w = argv[i];
    // Takes the following word as the option's value and moves i past it, so the loop does not see
    // it again. The word is taken even when it starts with a dash.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "xtab: %s needs a value\n", w.c_str());
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (w == "--help" || w == "-h") a.help = true;
    else if (w == "--csv") a.format = "csv";
    else if (w == "--json") a.format = "json";
    else if (w == "--quiet" || w == "-q") a.quiet = true;
    else if (w == "--fields") { if (!value(a.fields)) return false; }
    else if (w == "--for") { if (!value(a.forExpr)) return false; }
    else if (w == "--into") { if (!value(a.into)) return false; }
    else if (w == "--driver") { if (!value(a.driver)) return false; }
    else if (w == "--codepage") {
      if (!value(a.codePage)) return false;
      const int cp = std::atoi(a.codePage.c_str());
      if (a.codePage.find_first_not_of("0123456789") != std::string::npos ||
          !xrt::platform::SetProgramCodePage(static_cast<uint16_t>(cp))) {
        std::fprintf(stderr, "xtab: --codepage takes 437, 850, 852, 858, 866, 1250, 1251 or 1252, not '%s'\n",
                     a.codePage.c_str());
        return false;
      }
      // The code page settings take effect during parsing, before the machine starts. Translation
      // by the table's header is switched off, and the collation follows the chosen page.
      xrt::platform::SetTableTranslation(false);  // the bytes as stored, shown from that code page
      xrt::UseCodePageCollation(xrt::platform::ProgramCodePage());
    }
    else if (w == "--deleted") {
      if (!value(a.deleted)) return false;
      if (a.deleted != "mark" && a.deleted != "skip" && a.deleted != "only") {
        std::fprintf(stderr, "xtab: --deleted takes mark, skip or only, not '%s'\n", a.deleted.c_str());
        return false;
      }
    } else if (w.size() > 1 && w[0] == '-') {
      std::fprintf(stderr, "xtab: unknown option '%s'\n", w.c_str());
      return false;
    } else {
      a.words.push_back(w);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace xrt::xtab;
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    // Help that was asked for goes to standard output with code 0; a bare "xtab" is a mistake and
    // gets the same text on standard error with code 2.
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::puts("xtab " XRT_VERSION);
    return 0;
  }
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) chosen = &c;
  if (!chosen) {
    std::fprintf(stderr, "xtab: unknown command '%s' (try xtab --help)\n", argv[1]);
    return 2;
  }
  if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr, "%s", chosen->help);
    return 2;
  }
  // Tested after parsing but before the check for file names, so "xtab info --help" works without
  // a table.
  if (args.help) {
    std::fputs(chosen->help, stdout);
    return 0;
  }
  if (args.words.empty()) {
    std::fprintf(stderr, "xtab %s: no file named\n%s", chosen->name, chosen->help);
    return 2;
  }
  // Tables named without an extension are ".dbf" files, as DBUSEAREA takes them.
  auto withExtension = [](std::string& name) {
    const size_t slash = name.find_last_of('/');
    // The search starts at the last slash, so dots in folder names do not count: "../data/cust"
    // becomes "../data/cust.dbf", while "cust.ntx" stays as it is.
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".dbf";
  };
  // The positional words of import are CSV files and keep their names; its table is the one given
  // with --into.
  if (!std::strcmp(chosen->name, "import")) {
    if (!args.into.empty()) withExtension(args.into);
  } else {
    for (std::string& w : args.words) withExtension(w);
  }
  // A fifo, device or folder is no table or index: reading one could wait
  // for ever, and its size means nothing.
  std::vector<std::string> named = args.words;
  if (!args.into.empty()) named.push_back(args.into);
  for (const std::string& w : named)
    if (xrt::platform::FileExists(w.c_str()) && !xrt::platform::FileIsRegular(w.c_str())) {
      // Names that do not exist pass this test, since import may create its table and the other
      // commands report such names themselves.
      std::fprintf(stderr, "xtab %s: %s is not a regular file\n", chosen->name, w.c_str());
      return 2;
    }
  return chosen->machine ? RunInMachine() : chosen->run(args);
}
