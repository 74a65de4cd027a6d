// xc-boot: the compiler alone, for building the system modules written in
// the language (the full xc links those modules for its link check).
//   xc-boot -I DIR -o OUT.xo FILE.prg
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/version.h"

int main(int argc, char** argv) {
  xrt::CompileOptions options;
  std::string source, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-I" && i + 1 < argc) {
      options.includePaths.push_back(argv[++i]);
    } else if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--help") {
      std::puts("usage: xc-boot [--help] [--version] [-I DIR ...] -o OUT.xo FILE.prg");
      return 0;
    } else if (a == "--version") {
      std::puts("xc-boot " XRT_VERSION);
      return 0;
    } else {
      source = a;
    }
  }
  if (source.empty() || output.empty()) {
    std::fputs("usage: xc-boot [-I DIR ...] -o OUT.xo FILE.prg\n", stderr);
    return 2;
  }
  if (!xrt::MemStart()) return 2;
  xrt::ModuleImage image;
  std::vector<xrt::CompileError> errors;
  if (!xrt::CompileFile(source, options, image, errors)) {
    for (const xrt::CompileError& e : errors) std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
    return 1;
  }
  const std::vector<uint8_t> bytes = xrt::EncodeImage(image);
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 2;
}
