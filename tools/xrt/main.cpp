// xrt: runs a program made of module image files or sources, or, when a
// program is appended to its own file (an executable made by xc), that one.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"
#include "core/version.h"
#include "host/debugger.h"
#include "host/executable.h"
#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"

namespace {

// Runs one of two kinds of program, and looks at its own executable file before any argument to
// tell which. A program appended there takes the whole command line through RunAppended. Otherwise
// main sorts the arguments, LoadModules turns each file into a module, the system modules join
// them, ReportMissing checks the calls, and RunProgram gives the exit code. Both paths fill an
// xrt::Program in the same order: own modules, then the debugger if asked for, then the system
// modules, then folder and words.
constexpr const char* kUsage =
    "usage: xrt [--help] [--version] [--check] [--strict] [--debug]\n"
    "           APP.xo|APP.prg [MODULE.xo|MODULE.prg ...]\n"
    "           [-- WORD ...]\n"
    "\n"
    "Runs a program made of module images. A .prg source file is compiled in\n"
    "memory first (as xc would compile it; compile errors are shown and the\n"
    "exit code is 1). The application module\n"
    "comes first: its first procedure is the one the program starts with\n"
    "(unless a procedure _APPMAIN exists). The runtime's system modules are\n"
    "linked after the given ones. Words after \"--\" are the program's\n"
    "command-line words. \"Error.txt\" is written in the folder of the\n"
    "application module. The exit code is the program's error level, or 1\n"
    "after a fatal error; a module file that is missing, not a regular file,\n"
    "truncated or damaged, or whose pcode fails verification, is refused with\n"
    "exit code 1 before anything runs. A failed write to standard output ends\n"
    "the program with a message and exit code 1.\n"
    "\n"
    "Before it runs, the link check lists every call of a function or\n"
    "procedure that no module defines and the runtime does not provide, as\n"
    "FILE:LINE: warning: ..., and the program runs anyway (such a call fails\n"
    "only if it is reached). Names called through macros are not checked.\n"
    "\n"
    "  --check     only compile, link and check; exit 1 when a call is missing\n"
    "  --strict    refuse to run (exit 1) when a call is missing\n"
    "  --debug     run under the line debugger: it stops before the first line\n"
    "              and reads its commands from standard input (help lists them;\n"
    "              docs/tools.md); its output goes to standard error\n"
    "  --version   show the version\n"
    "\n"
    "Host switches among the words (they never reach the program):\n"
    "  //CODEPAGE:850  the program's code page (437, 850, 852, 858, 866, 1250,\n"
    "                  1251, 1252; 1252 by default; also XRT_CODEPAGE)\n"
    "  //LANG:EN       English messages (ES, the default: the system's own;\n"
    "                  also XRT_LANG)\n";

// Keeps files in command-line order, because the first one is the application module and also
// gives the program its folder and first word.
struct Options {
  std::vector<std::string> files, words;
  bool check = false, strict = false, debug = false;
};

// Reads or compiles each file into program.modules; false after a message.
bool LoadModules(const Options& o, xrt::Program& program, std::string& debugInfo) {
  // Turns true at the first source, so that later sources share the memory started for it; a
  // program made only of images starts none here.
  bool compiling = false;
  for (const std::string& f : o.files) {
    // The ending must be exactly .prg or .PRG with something before it: "a.prg" is compiled, while
    // "a.Prg" is read as a module image.
    if (f.size() > 4 && (f.compare(f.size() - 4, 4, ".prg") == 0 || f.compare(f.size() - 4, 4, ".PRG") == 0)) {
      // The compiler's parse trees live in the memory manager; start-up
      // starts it afresh afterwards.
      if (!compiling && !xrt::MemStart()) {
        std::fputs("xrt: cannot reserve memory\n", stderr);
        return false;
      }
      compiling = true;
      xrt::ModuleImage image;
      std::vector<xrt::CompileError> errors;
      xrt::CompileReport report;
      if (!xrt::CompileFile(f, xrt::CompileOptions{}, image, errors, &report)) {
        for (const xrt::CompileError& e : errors) std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
        return false;
      }
      // modules and moduleFiles grow together here and in the image branch, so that the same index
      // means the same file in both.
      program.modules.push_back(std::move(image));
      program.moduleFiles.push_back(f);
      // Text from several sources is joined in file order; module images add nothing to it.
      debugInfo += report.debugInfo;
      continue;
    }
    std::vector<uint8_t> bytes;
    xrt::ModuleImage image;
    std::string error;
    // Decoding is tried only when the read succeeded, so error holds the reason of whichever step
    // failed.
    if (!xrt::ReadImageFile(f, bytes, error) || !xrt::DecodeImage(bytes.data(), bytes.size(), image, error)) {
      std::fprintf(stderr, "xrt: %s: not a valid module image: %s\n", f.c_str(), error.c_str());
      return false;
    }
    program.modules.push_back(std::move(image));
    program.moduleFiles.push_back(f);
  }
  return true;
}

// Lists the missing calls; answers how many there are.
size_t ReportMissing(const xrt::Program& program, const std::vector<std::string>& names, bool errors) {
  std::vector<xrt::MissingFunction> missing =
      xrt::FindMissingFunctions(program.modules, xrt::RuntimeNatives(), names.size());
  for (const xrt::MissingFunction& m : missing) {
    // The given files come first in program.modules, so an index below names.size() is also an
    // index into names. With two files, index 1 is the second file and index 2 is a system module,
    // which goes by the name in its image.
    const std::string& file = m.module < names.size() ? names[m.module] : program.modules[m.module].name;
    std::string where = m.line ? file + ":" + std::to_string(m.line) : file;
    std::fprintf(stderr, "%s: %s: %s() is called but no module defines it and the runtime has no such function\n",
                 where.c_str(), errors ? "error" : "warning", m.name.c_str());
  }
  return missing.size();
}

// Decodes the appended images in their stored order and stops with 1 at the first that fails,
// before anything has run. No link check is made on this path.
int RunAppended(int argc, char** argv, const std::string& self, xrt::AppendedProgram& appended) {
  xrt::Program program;
  for (const std::vector<uint8_t>& bytes : appended.images) {
    xrt::ModuleImage image;
    std::string error;
    if (!xrt::DecodeImage(bytes.data(), bytes.size(), image, error)) {
      std::fprintf(stderr, "%s: a module of the program is damaged: %s\n", self.c_str(), error.c_str());
      return 1;
    }
    program.modules.push_back(std::move(image));
  }
  // The host switch //DEBUG (never seen by the program) runs it under the
  // debugger, with local names when it was built with xc -g.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "//DEBUG") == 0 || std::strcmp(argv[i], "//debug") == 0) {
      std::string info(appended.debugInfo.begin(), appended.debugInfo.end());
      std::vector<std::string> names;
      std::istringstream lines(info);
      // Takes what follows the second space as the name, so a name may itself hold spaces: in
      // "module 0 my app.prg" the search from position 7 finds the space at 8, and "my app.prg" is
      // kept.
      for (std::string l; std::getline(lines, l);)
        if (l.rfind("module ", 0) == 0) names.push_back(l.substr(l.find(' ', 7) + 1));
      xrt::AttachDebugger(program.modules, names, info);
      // One attachment is enough, even if the switch is repeated.
      break;
    }
  if (!xrt::AppendSystemModules(program.modules)) {
    std::fprintf(stderr, "%s: a system module is damaged\n", self.c_str());
    return 1;
  }
  program.folder = xrt::platform::FolderOf(self);
  std::vector<std::string> line(argv, argv + argc);
  program.words = xrt::SplitCommandLine(xrt::JoinCommandLine(line));
  return xrt::RunProgram(program);
}

}  // namespace

int main(int argc, char** argv) {
  // An executable made by xc is this runner with its program appended: its
  // command line belongs to the program.
  const std::string self = xrt::platform::ExecutablePath();
  xrt::AppendedProgram appended;
  std::string appendedError;
  switch (xrt::ReadAppendedProgram(self, appended, appendedError)) {
    case xrt::AppendedStatus::Found: return RunAppended(argc, argv, self, appended);
    // A damaged program ends here; going on would read the program's own arguments as options and
    // files of xrt.
    case xrt::AppendedStatus::Damaged:
      std::fprintf(stderr, "%s: %s\n", self.c_str(), appendedError.c_str());
      return 1;
    case xrt::AppendedStatus::None: break;
  }

  Options o;
  bool afterDashes = false;
  // The first "--" is dropped and everything after it is kept as it stands, even another "--".
  // From "app.xo --debug -- --check a" come one file, the debug option and the words "--check" and
  // "a".
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (afterDashes) o.words.push_back(a);
    else if (a == "--") afterDashes = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("xrt " XRT_VERSION);
      return 0;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--strict") {
      o.strict = true;
    } else if (a == "--debug") {
      o.debug = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "xrt: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 1;
    } else {
      // Files and options may be mixed, and a word with a single dash other than -h counts as a
      // file name.
      o.files.push_back(a);
    }
  }
  if (o.files.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  xrt::Program program;
  // The code page and language hold for compiling sources too.
  xrt::ApplyLanguageSwitches(o.words);
  std::string debugInfo;
  if (!LoadModules(o, program, debugInfo)) return 1;
  // Must come before the system modules are added: at this point o.files names program.modules one
  // for one.
  if (o.debug) xrt::AttachDebugger(program.modules, o.files, debugInfo);
  if (!xrt::AppendSystemModules(program.modules)) {
    std::fputs("xrt: a system module is damaged\n", stderr);
    return 1;
  }
  // Runs after the system modules are linked, so that calls to procedures they define are not
  // listed.
  const size_t missing = ReportMissing(program, o.files, o.check || o.strict);
  // With --check the program never runs, whatever the count.
  if (o.check) return missing ? 1 : 0;
  if (missing && o.strict) {
    std::fprintf(stderr, "xrt: %zu missing function%s: not run\n", missing, missing == 1 ? "" : "s");
    return 1;
  }
  program.folder = xrt::platform::FolderOf(o.files[0]);
  // The program sees the command line a native executable would see.
  std::vector<std::string> line{o.files[0]};
  // "xrt app.xo -- a b" gives the line app.xo, a, b, which is then joined and split again by the
  // runtime's own rules.
  line.insert(line.end(), o.words.begin(), o.words.end());
  program.words = xrt::SplitCommandLine(xrt::JoinCommandLine(line));
  return xrt::RunProgram(program);
}
