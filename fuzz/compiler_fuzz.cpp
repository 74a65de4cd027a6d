// Arbitrary bytes as a source file: preprocessed and compiled with the
// standard header. A compile that succeeds must give an image that verifies
// (the compiler checks that itself and reports an internal error if not;
// here that is a finding), and every compile must give back all the memory
// the parse trees took. Warnings at the highest level are collected on the
// way, and an image that compiles goes through the link check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"
#include "host/executable.h"
#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = xrt::MemStart();
  if (!started) std::abort();
  const uint32_t before = xrt::memory.bytesInUse;
  xrt::ModuleImage image;
  std::vector<xrt::CompileError> errors;
  const std::string text(reinterpret_cast<const char*>(data), size);
  xrt::CompileOptions options;
  options.warnings = 2;
  xrt::CompileReport report;
  const bool ok = xrt::CompileText(text, "fuzz.prg", options, image, errors, &report);
  for (const xrt::CompileError& w : report.warnings)
    if (!w.warning) std::abort();
  if (ok) (void)xrt::FindMissingFunctions({image}, xrt::RuntimeNatives());
  for (const xrt::CompileError& e : errors) {
    if (e.message.rfind("internal error", 0) == 0) {
      std::fputs(xrt::FormatCompileError(e).c_str(), stderr);
      std::abort();
    }
  }
  if (ok != errors.empty()) std::abort();
  if (xrt::memory.bytesInUse != before) {
    std::fprintf(stderr, "compile kept %u bytes\n", xrt::memory.bytesInUse - before);
    std::abort();
  }
  return 0;
}
