// xc: compiles xBase source files into module images or an executable.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiler.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/version.h"
#include "host/executable.h"
#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"
#include "platform/codepage.h"
#include "project.h"

namespace {

// Turns xBase sources into module images or one executable, or hands a project file to the project
// builder. ParseArgs fills one Options record, and main picks a single path from it: header,
// preprocess, project, program or separate images. CompileOne is the shared step of the last two,
// and it shows the diagnostics itself, so its callers only carry the failure on to the exit code.
// Command-line parsing comes first because it also sets the code page the compiler works under,
// and MemStart must succeed before anything is preprocessed, compiled or linked.
constexpr const char* kUsage =
    "usage: xc [--help] [--version] [-I DIR ...] [-D NAME[=VALUE] ...] [--no-std] [-p]\n"
    "          [-w | -w2] [-W] [-g] [-o OUT.xo | -o APP | --exe APP] [--check] [--runner XRT]\n"
    "          FILE.prg ...\n"
    "       xc --project APP.xp [-j N] [-W] [--runner XRT]\n"
    "       xc -o OUT.xo --deps FILE [--deps-options HASH] FILE.prg\n"
    "       xc --std-header [-o OUT]\n"
    "\n"
    "Compiles each FILE.prg into a module image FILE.xo (beside the source, or\n"
    "OUT.xo for a single file) that xrt runs: xrt FILE.xo. The source goes through\n"
    "the preprocessor first, with the built-in command header (std.ch) read\n"
    "before it unless --no-std is given.\n"
    "\n"
    "With -o APP (a name not ending in .xo) or --exe APP, the files are the\n"
    "modules of one program, the first the application module: they are\n"
    "compiled, linked with the system modules and the link check, and written\n"
    "as the executable APP, a copy of the runner with the images appended.\n"
    "APP runs on its own (no xrt, no .xo files); its command-line words are\n"
    "the program's.\n"
    "\n"
    "  -I DIR        also look for #include files in DIR\n"
    "  -D NAME       #define NAME (as NAME=VALUE, with that value)\n"
    "  -o OUT.xo     where the image goes (one source file only)\n"
    "  -o APP, --exe APP\n"
    "                make the executable APP from all the files\n"
    "  --check       compile all the files as one program and list every call\n"
    "                of a function that no module defines and the runtime does\n"
    "                not provide (FILE:LINE each); write nothing\n"
    "  --runner XRT  the runner to copy (default: xrt beside xc)\n"
    "  -g            keep debug information (local and static names, the source\n"
    "                files) in the executable: APP //DEBUG runs it under the\n"
    "                line debugger\n"
    "  --project APP.xp\n"
    "                build the project: compile the sources whose text or\n"
    "                included files changed since the last build (content\n"
    "                hashes kept in APP.xcobj beside the executable), in\n"
    "                parallel, and link the executable (docs/tools.md)\n"
    "  -j N          child compilers at a time for --project (default: cores)\n"
    "  --deps FILE   also write the record of the files it read, with -o OUT.xo\n"
    "                (used by --project); --deps-options HASH is the hash of the\n"
    "                compile options it records\n"
    "  -w            warn of statements that are only a name (an unknown command,\n"
    "                with the nearest command), assignments in conditions and\n"
    "                locals never used\n"
    "  -w2           also warn of variables that are not declared (a field or a\n"
    "                memvar looked for at run time)\n"
    "  -W            make warnings errors: nothing is written for a file with any\n"
    "  --no-std      do not read the standard command header\n"
    "  --std-header  write the built-in command header (std.ch) to standard\n"
    "                output, or to OUT with -o, and nothing else\n"
    "  -p            preprocess only: show each statement the compiler would read\n"
    "                (LINE: TOKENS) on standard output, and write nothing\n"
    "  --codepage N  the code page string literals are kept in (437, 850, 852,\n"
    "                858, 866, 1250, 1251, 1252; default XRT_CODEPAGE or 1252);\n"
    "                a UTF-8 source is converted to it, any other is taken as\n"
    "                bytes of it; run the program with the same //CODEPAGE:N\n"
    "  --version     show the version\n"
    "\n"
    "#include \"F\", 'F' and <F> look for F (\"\\\" or \"/\", any letter case) beside\n"
    "the including file, beside the main source, in the -I folders, in the\n"
    "folders of the XRT_INCLUDE and INCLUDE environment lists (\";\" or \":\"\n"
    "separated) and last in the headers shipped with the system (set.ch ...).\n"
    "A Ctrl-Z byte ends a source file.\n"
    "\n"
    "Errors are shown as FILE:LINE:COLUMN: error: MESSAGE with the source line;\n"
    "all of them are reported, nothing is written for a file with errors, and\n"
    "the exit code is then 1 (2 for a bad command line or a file that cannot\n"
    "be written). A missing function is an error for an executable and for\n"
    "--check; calls through macros are not checked.\n";

// Filled by ParseArgs and passed on as const afterwards. An empty string or a zero means the
// option was not given, and the code that uses the field then picks the default.
struct Options {
  xrt::CompileOptions compile;
  std::vector<std::string> files;
  // Either an image or an executable, told apart by exe; empty makes CompileEach derive a name
  // from each source.
  std::string output;
  // Empty means that DefaultRunner looks for one beside this compiler.
  std::string runner;
  // Set together with output, so when -o and --exe are both given the last one decides both
  // fields.
  bool exe = false;
  bool check = false;
  bool preprocessOnly = false;
  bool warningsAreErrors = false;
  bool stdHeader = false;
  std::string codePage;  // --codepage: the program's code page while compiling
  std::string project;
  // Both are normally given by BuildProject when it starts this program as a child; depsOptions is
  // copied unread into the record, where UpToDate later compares it.
  std::string deps, depsOptions;
  // 0 stands for the number of cores, which main fills in.
  size_t jobs = 0;
  bool debugInfo = false;
};

// A failed open leaves the stream in a failed state and the write then does nothing, so the single
// test at the end covers that case too. An existing file is truncated as soon as it is opened,
// which is why BuildProgram gives this a temporary name.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// An empty file is a success with no bytes, so a caller that needs content must test for that as
// well. The stream buffer iterators take the bytes as they are, with no whitespace skipped.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The length is tested first because s.size() - n would wrap around for a string shorter than the
// tail. The comparison is case-sensitive: OUT.XO does not end with .xo and so names an executable.
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Replaces the last extension, or adds one when there is none. A dot counts only after the last
// slash: src/app.prg gives src/app.xo and a.b.prg gives a.b.xo, but in src.d/app the dot at 5 - 2
// = 3 lies before the slash at 5, so the result is src.d/app.xo.
std::string ImagePath(const std::string& source) {
  size_t slash = source.find_last_of("/\\");
  size_t dot = source.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return source + ".xo";
  return source.substr(0, dot) + ".xo";
}

// The runner beside this compiler: PREFIX/bin/xrt in an installed tree,
// tools/xrt/xrt in the build tree.
std::string DefaultRunner() {
  // The candidates are joined on without a separator, so the folder has to end with one.
  const std::string folder = xrt::platform::FolderOf(xrt::platform::ExecutablePath());
  for (const char* candidate : {"xrt", "../xrt/xrt"}) {
    std::string path = folder + candidate;
    std::ifstream probe(path, std::ios::binary);
    if (probe) return path;
  }
  // Nothing could be opened; the installed place is still returned, so that the later read fails
  // and its message names a path.
  return folder + "xrt";
}

// 0 parsed, else the exit code (help and version answer 0 through `done`).
int ParseArgs(int argc, char** argv, Options& o, bool& done) {
  // Options that take a value match only when another word follows. A trailing -o or -I therefore
  // falls through to the unknown option branch instead of reading past the arguments.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      done = true;
      return 0;
    } else if (a == "--version") {
      std::puts("xc " XRT_VERSION);
      done = true;
      return 0;
    } else if (a == "-I" && i + 1 < argc) {
      o.compile.includePaths.push_back(argv[++i]);
    } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
      // The joined form, -IDIR; the test above has already taken the form with a separate word.
      o.compile.includePaths.push_back(a.substr(2));
    } else if ((a == "-D" && i + 1 < argc) || (a.rfind("-D", 0) == 0 && a.size() > 2)) {
      std::string d = a == "-D" ? argv[++i] : a.substr(2);
      // Only the first equals sign splits: A=1=2 defines A as 1=2. Without one, eq is npos, the
      // first substr takes the whole word and the value is empty.
      size_t eq = d.find('=');
      o.compile.defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? "" : d.substr(eq + 1));
    } else if (a == "-o" && i + 1 < argc) {
      o.output = argv[++i];
      // The name alone decides what is built: app.xo is an image, app or app.exe an executable.
      o.exe = !EndsWith(o.output, ".xo");
    } else if (a == "--exe" && i + 1 < argc) {
      o.output = argv[++i];
      o.exe = true;
    } else if (a == "--runner" && i + 1 < argc) {
      o.runner = argv[++i];
    } else if (a == "--project" && i + 1 < argc) {
      o.project = argv[++i];
    } else if (a == "-j" && i + 1 < argc) {
      // A word that is not a number gives 0, which main treats like a missing -j.
      o.jobs = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--deps" && i + 1 < argc) {
      o.deps = argv[++i];
    } else if (a == "--deps-options" && i + 1 < argc) {
      o.depsOptions = argv[++i];
    } else if (a == "-g") {
      o.debugInfo = true;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "-w" || a == "-w1") {
      o.compile.warnings = 1;
    } else if (a == "-w2") {
      o.compile.warnings = 2;
    } else if (a == "-W") {
      o.warningsAreErrors = true;
      // Without a warning level there would be nothing to turn into errors; a level already
      // chosen, such as 2 from -w2, is kept.
      if (o.compile.warnings == 0) o.compile.warnings = 1;
    } else if (a == "-p") {
      o.preprocessOnly = true;
    } else if (a == "--codepage" && i + 1 < argc) {
      o.codePage = argv[++i];
    } else if (a == "--std-header") {
      o.stdHeader = true;
    } else if (a == "--no-std") {
      o.compile.standardHeader = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "xc: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      o.files.push_back(a);
    }
  }
  // Called even without --codepage, then with an empty list. It has to come before any compiling,
  // since string literals are kept in the program's code page.
  xrt::ApplyLanguageSwitches(o.codePage.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{"//CODEPAGE:" + o.codePage});
  // The page now in force is compared with the request as text, so a page that was not taken up
  // ends the run. Spelling matters too: 0850 sets at best page 850, whose text is 850, and is
  // refused.
  if (!o.codePage.empty() && std::to_string(xrt::platform::ProgramCodePage()) != o.codePage) return 2;
  // Leaves before the checks below, because writing the header needs no source file.
  if (o.stdHeader) return 0;
  // The project file names the sources, so source files on the command line are refused.
  if (!o.project.empty()) return o.files.empty() ? 0 : (std::fputs(kUsage, stderr), 2);
  // One image name cannot serve several sources: -o all.xo a.prg b.prg is refused, while -o all
  // a.prg b.prg is a program of two modules. A dependency record describes one image, so it needs
  // exactly one source and no executable.
  if (o.files.empty() || (!o.exe && !o.output.empty() && o.files.size() > 1) ||
      (!o.deps.empty() && (o.exe || o.files.size() != 1))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return 0;
}

// Also used for warnings, which have the same type as errors.
void ShowErrors(const std::vector<xrt::CompileError>& errors) {
  for (const xrt::CompileError& e : errors) std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
}

int Preprocess(const Options& o) {
  int status = 0;
  for (const std::string& f : o.files) {
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    std::vector<xrt::CompileError> errors;
    // The iterators read past the stream object and do not set its end flag, so an empty file that
    // opened is still good and goes to the preprocessor. A failed open gives a stream that is not
    // good and no text.
    if (!in.good() && text.empty()) errors.push_back(xrt::CompileError{f, 0, 0, "cannot read the file", {}});
    else if (!xrt::PreprocessText(text, f, o.compile, out, errors)) status = 1;
    // Whatever was produced is printed even when there were errors; those go to standard error, so
    // the two can be redirected apart.
    std::fputs(out.c_str(), stdout);
    ShowErrors(errors);
    if (!errors.empty()) status = 1;
  }
  return status;
}

// Compiles one file; false after its errors are shown.
bool CompileOne(const std::string& f, const Options& o, xrt::ModuleImage& image, std::string* debugInfo = nullptr) {
  std::vector<xrt::CompileError> errors;
  xrt::CompileReport report;
  const bool ok = xrt::CompileFile(f, o.compile, image, errors, &report);
  // Shown before the outcome is looked at, so a file that fails still lists its warnings.
  ShowErrors(report.warnings);
  if (ok && (report.warnings.empty() || !o.warningsAreErrors)) {
    // Appended, so the text of all modules collects in one string in the order of the files.
    if (debugInfo) *debugInfo += report.debugInfo;
    // Reached only when the compile counts as a success. BuildProject removes the old record
    // before it starts this compiler, so a source that fails here has no record and is compiled
    // again in the next build.
    if (!o.deps.empty() && !xrt::xc::WriteDeps(o.deps, o.depsOptions, report.files)) {
      std::fprintf(stderr, "xc: %s: cannot write the file\n", o.deps.c_str());
      return false;
    }
    return true;
  }
  // The source compiled, but -W turns its warnings into a failure; the caller must not write the
  // image although it is filled.
  if (ok) {
    std::fprintf(stderr, "xc: %s: %zu warning%s made errors by -W, nothing written\n", f.c_str(),
                 report.warnings.size(), report.warnings.size() == 1 ? "" : "s");
    return false;
  }
  ShowErrors(errors);
  std::fprintf(stderr, "xc: %s: %zu error%s, nothing written\n", f.c_str(), errors.size(),
               errors.size() == 1 ? "" : "s");
  return false;
}

// Each file to its own image.
int CompileEach(const Options& o) {
  int status = 0;
  for (const std::string& f : o.files) {
    xrt::ModuleImage image;
    if (!CompileOne(f, o, image)) {
      status = 1;
      // One bad file does not stop the others, which still get their images.
      continue;
    }
    // ParseArgs allows a given image name with one source only, so no second file can overwrite
    // it.
    const std::string target = o.output.empty() ? ImagePath(f) : o.output;
    if (!WriteFile(target, xrt::EncodeImage(image))) {
      std::fprintf(stderr, "xc: %s: cannot write the file\n", target.c_str());
      status = 2;
    }
  }
  return status;
}

// All files as one program: compiled, checked, and (unless --check only)
// written as an executable.
int BuildProgram(const Options& o) {
  std::vector<xrt::ModuleImage> modules;
  std::string debugInfo;
  bool failed = false;
  for (const std::string& f : o.files) {
    xrt::ModuleImage image;
    // The loop goes on after a failure so that one run reports the errors of all the files.
    if (!CompileOne(f, o, image, &debugInfo)) failed = true;
    modules.push_back(std::move(image));
  }
  if (failed) return 1;
  std::vector<std::vector<uint8_t>> images;
  // Encoded before the system modules are added to the list, so the executable carries only the
  // images of the given files.
  for (const xrt::ModuleImage& m : modules) images.push_back(xrt::EncodeImage(m));
  // The system modules go behind the given ones. An index below o.files.size() therefore still
  // names a source file, which the report below relies on.
  if (!xrt::AppendSystemModules(modules)) {
    std::fputs("xc: a system module is damaged\n", stderr);
    return 2;
  }
  const std::vector<xrt::MissingFunction> missing =
      xrt::FindMissingFunctions(modules, xrt::RuntimeNatives(), o.files.size());
  for (const xrt::MissingFunction& m : missing) {
    // With two sources, module 1 is reported under the second file's path and module 2, a system
    // module, under its own name.
    const std::string& file = m.module < o.files.size() ? o.files[m.module] : modules[m.module].name;
    std::string where = m.line ? file + ":" + std::to_string(m.line) : file;
    std::fprintf(stderr, "%s: error: %s() is called but no module defines it and the runtime has no such function\n",
                 where.c_str(), m.name.c_str());
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "xc: %zu missing function%s%s\n", missing.size(), missing.size() == 1 ? "" : "s",
                 o.exe ? ", nothing written" : "");
    return 1;
  }
  if (!o.exe) return 0;
  const std::string runner = o.runner.empty() ? DefaultRunner() : o.runner;
  std::vector<uint8_t> bytes;
  // An empty runner reads without error but would give an executable with nothing to run, so it is
  // refused as well.
  if (!ReadWholeFile(runner, bytes) || bytes.empty()) {
    std::fprintf(stderr, "xc: cannot read the runner %s (--runner names another)\n", runner.c_str());
    return 2;
  }
  xrt::AppendedProgram already;
  std::string why;
  // Only a file with no program behind it will do as the runner; otherwise the new program would
  // be added after an older one.
  if (xrt::ReadAppendedProgram(runner, already, why) != xrt::AppendedStatus::None) {
    std::fprintf(stderr, "xc: %s is an executable made by xc, not the runner (--runner names the runner)\n",
                 runner.c_str());
    return 2;
  }
  xrt::AppendedProgram program;
  program.images = std::move(images);
  if (o.debugInfo) program.debugInfo.assign(debugInfo.begin(), debugInfo.end());
  const std::vector<uint8_t> tail = xrt::EncodeAppendedProgram(program);
  // The program goes after the runner's last byte, so the runner's own bytes keep their offsets.
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  // Written under a temporary name and renamed, so that a failed write never
  // leaves a half executable under the name asked for.
  const std::string temporary = o.output + ".tmp-xc";
  // The permission is set before the rename, so the final name never shows a file that cannot be
  // run yet. The temporary lies in the same folder as the target, which keeps the rename within
  // one file system.
  if (!WriteFile(temporary, bytes) || !xrt::platform::FileMakeExecutable(temporary.c_str())) {
    (void)xrt::platform::FileDelete(temporary.c_str());
    std::fprintf(stderr, "xc: %s: cannot write the file\n", o.output.c_str());
    return 2;
  }
  if (std::rename(temporary.c_str(), o.output.c_str()) != 0) {
    (void)xrt::platform::FileDelete(temporary.c_str());
    std::fprintf(stderr, "xc: %s: cannot write the file\n", o.output.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool done = false;
  // A zero code alone does not mean go on: --help and --version also answer 0 and set done.
  if (int code = ParseArgs(argc, argv, o, done); code != 0 || done) return code;
  if (o.stdHeader) {
    const std::string_view text = xrt::StandardHeader();
    // A short count, as from a full disk or a closed pipe, gives exit code 2.
    if (o.output.empty()) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 2;
    if (WriteFile(o.output, std::vector<uint8_t>(text.begin(), text.end()))) return 0;
    std::fprintf(stderr, "xc: %s: cannot write the file\n", o.output.c_str());
    return 2;
  }
  if (!xrt::MemStart()) {
    std::fputs("xc: cannot reserve memory\n", stderr);
    return 2;
  }
  // Tested before the other modes, so -p wins over -o, --exe and --check and no file is written.
  if (o.preprocessOnly) return Preprocess(o);
  if (!o.project.empty()) {
    xrt::xc::Project project;
    std::string error;
    if (!xrt::xc::ReadProject(o.project, project, error)) {
      std::fprintf(stderr, "xc: %s\n", error.c_str());
      return 2;
    }
    xrt::xc::BuildSettings settings;
    // The project builder starts this same program once for each source that is out of date.
    settings.compiler = xrt::platform::ExecutablePath();
    settings.runner = o.runner.empty() ? DefaultRunner() : o.runner;
    // hardware_concurrency may answer 0 when the count is unknown, hence the minimum of 1.
    // BuildProject lowers the number to the sources it has to compile: 8 jobs for 3 of them start
    // 3 threads.
    settings.jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    settings.warningsAreErrors = o.warningsAreErrors;
    return xrt::xc::BuildProject(project, settings);
  }
  // A check needs all modules together even though it writes nothing, so it shares the path of the
  // executable.
  if (o.exe || o.check) return BuildProgram(o);
  return CompileEach(o);
}
