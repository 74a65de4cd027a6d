// xrt: runs a program made of module image files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"
#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"

namespace {

constexpr const char* kUsage =
    "usage: xrt [--help] APP.xo|APP.prg [MODULE.xo|MODULE.prg ...] [-- WORD ...]\n"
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
    "Host switches among the words (they never reach the program):\n"
    "  //CODEPAGE:850  the program's code page (437, 850, 852, 858, 866, 1250,\n"
    "                  1251, 1252; 1252 by default; also XRT_CODEPAGE)\n"
    "  //LANG:EN       English messages (ES, the default: the system's own;\n"
    "                  also XRT_LANG)\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files, words;
  bool afterDashes = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (afterDashes) words.push_back(a);
    else if (a == "--") afterDashes = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else files.push_back(a);
  }
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // The code page and language hold for compiling sources too.
  xrt::ApplyLanguageSwitches(words);
  xrt::Program program;
  bool compiling = false;
  for (const std::string& f : files) {
    if (f.size() > 4 && (f.compare(f.size() - 4, 4, ".prg") == 0 || f.compare(f.size() - 4, 4, ".PRG") == 0)) {
      // The compiler's parse trees live in the memory manager; start-up
      // starts it afresh afterwards.
      if (!compiling && !xrt::MemStart()) {
        std::fputs("xrt: cannot reserve memory\n", stderr);
        return 1;
      }
      compiling = true;
      xrt::ModuleImage image;
      std::vector<xrt::CompileError> errors;
      if (!xrt::CompileFile(f, xrt::CompileOptions{}, image, errors)) {
        for (const xrt::CompileError& e : errors) std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
        return 1;
      }
      program.modules.push_back(std::move(image));
      continue;
    }
    std::vector<uint8_t> bytes;
    xrt::ModuleImage image;
    std::string error;
    if (!xrt::ReadImageFile(f, bytes, error) || !xrt::DecodeImage(bytes.data(), bytes.size(), image, error)) {
      std::fprintf(stderr, "xrt: %s: not a valid module image: %s\n", f.c_str(), error.c_str());
      return 1;
    }
    program.modules.push_back(std::move(image));
  }
  if (!xrt::AppendSystemModules(program.modules)) {
    std::fputs("xrt: a system module is damaged\n", stderr);
    return 1;
  }
  program.folder = xrt::platform::FolderOf(files[0]);
  // The program sees the command line a native executable would see.
  std::vector<std::string> line{files[0]};
  line.insert(line.end(), words.begin(), words.end());
  program.words = xrt::SplitCommandLine(xrt::JoinCommandLine(line));
  return xrt::RunProgram(program);
}
