// xc: compiles xBase source files into module images.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/image.h"
#include "core/memory.h"
#include "host/host.h"
#include "platform/codepage.h"

namespace {

constexpr const char* kUsage =
    "usage: xc [--help] [-I DIR ...] [-D NAME[=VALUE] ...] [--no-std] [-o OUT.xo] FILE.prg ...\n"
    "\n"
    "Compiles each FILE.prg into a module image FILE.xo (beside the source, or\n"
    "OUT.xo for a single file) that xrt runs: xrt FILE.xo. The source goes through\n"
    "the preprocessor first, with the built-in command header (std.ch) read\n"
    "before it unless --no-std is given.\n"
    "\n"
    "  -I DIR      also look for #include files in DIR\n"
    "  -D NAME     #define NAME (as NAME=VALUE, with that value)\n"
    "  -o OUT.xo   where the image goes (one source file only)\n"
    "  --no-std    do not read the standard command header\n"
    "  --std-header  write the built-in command header (std.ch) to standard\n"
    "              output, or to OUT with -o, and nothing else\n"
    "  --codepage N  the code page string literals are kept in (437, 850, 852,\n"
    "              858, 866, 1250, 1251, 1252; default XRT_CODEPAGE or 1252);\n"
    "              a UTF-8 source is converted to it, any other is taken as\n"
    "              bytes of it. Run the program with the same //CODEPAGE:N\n"
    "  -p          preprocess only: show each statement the compiler would read\n"
    "              (LINE: TOKENS) on standard output, and write nothing\n"
    "\n"
    "#include \"F\", 'F' and <F> look for F (\"\\\" or \"/\", any letter case) beside\n"
    "the including file, beside the main source, in the -I folders, in the\n"
    "folders of the XRT_INCLUDE and INCLUDE environment lists (\";\" or \":\"\n"
    "separated) and last in the headers shipped with the system (set.ch ...).\n"
    "A Ctrl-Z byte ends a source file.\n"
    "\n"
    "Errors are shown as FILE:LINE:COLUMN: error: MESSAGE with the source line;\n"
    "all of them are reported, nothing is written for a file with errors, and\n"
    "the exit code is then 1 (2 for a bad command line).\n";

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ImagePath(const std::string& source) {
  size_t slash = source.find_last_of("/\\");
  size_t dot = source.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return source + ".xo";
  return source.substr(0, dot) + ".xo";
}

}  // namespace

int main(int argc, char** argv) {
  xrt::CompileOptions options;
  std::vector<std::string> files;
  std::string output;
  bool preprocessOnly = false;
  bool stdHeader = false;
  std::string codePage;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-I" && i + 1 < argc) {
      options.includePaths.push_back(argv[++i]);
    } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
      options.includePaths.push_back(a.substr(2));
    } else if ((a == "-D" && i + 1 < argc) || (a.rfind("-D", 0) == 0 && a.size() > 2)) {
      std::string d = a == "-D" ? argv[++i] : a.substr(2);
      size_t eq = d.find('=');
      options.defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? "" : d.substr(eq + 1));
    } else if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "-p") {
      preprocessOnly = true;
    } else if (a == "--codepage" && i + 1 < argc) {
      codePage = argv[++i];
    } else if (a == "--std-header") {
      stdHeader = true;
    } else if (a == "--no-std") {
      options.standardHeader = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "xc: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  xrt::ApplyLanguageSwitches(codePage.empty() ? std::vector<std::string>{} : std::vector<std::string>{"//CODEPAGE:" + codePage});
  if (!codePage.empty() && xrt::platform::ProgramCodePage() != static_cast<uint16_t>(std::atoi(codePage.c_str())) &&
      codePage.find_first_not_of("0123456789") == std::string::npos) {
    return 2;
  }
  if (stdHeader) {
    const std::string_view text = xrt::StandardHeader();
    if (output.empty()) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 2;
    if (WriteFile(output, std::vector<uint8_t>(text.begin(), text.end()))) return 0;
    std::fprintf(stderr, "xc: %s: cannot write the file\n", output.c_str());
    return 2;
  }
  if (files.empty() || (!output.empty() && files.size() > 1)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!xrt::MemStart()) {
    std::fputs("xc: cannot reserve memory\n", stderr);
    return 2;
  }
  int status = 0;
  for (const std::string& f : files) {
    if (preprocessOnly) {
      std::ifstream in(f, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string out;
      std::vector<xrt::CompileError> errors;
      if (!in.good() && text.empty()) errors.push_back(xrt::CompileError{f, 0, 0, "cannot read the file", {}});
      else if (!xrt::PreprocessText(text, f, options, out, errors)) status = 1;
      std::fputs(out.c_str(), stdout);
      for (const xrt::CompileError& e : errors) std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
      if (!errors.empty()) status = 1;
      continue;
    }
    xrt::ModuleImage image;
    std::vector<xrt::CompileError> errors;
    if (!xrt::CompileFile(f, options, image, errors)) {
      for (const xrt::CompileError& e : errors) std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
      std::fprintf(stderr, "xc: %s: %zu error%s, nothing written\n", f.c_str(), errors.size(),
                   errors.size() == 1 ? "" : "s");
      status = 1;
      continue;
    }
    const std::string target = output.empty() ? ImagePath(f) : output;
    if (!WriteFile(target, xrt::EncodeImage(image))) {
      std::fprintf(stderr, "xc: %s: cannot write the file\n", target.c_str());
      status = 2;
    }
  }
  return status;
}
