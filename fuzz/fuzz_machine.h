#pragma once
// What the database fuzz targets share: a started program with the drivers
// registered, working in a folder of the fuzzer's own under /tmp, and the
// running of expressions over its tables. Errors go to an error block that
// abandons the expression, so a damaged file ends the input without ending
// the process.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "assembler.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "core/stack.h"
#include "error/error.h"
#include "host/host.h"
#include "macro/macro.h"
#include "modules/system_modules.h"
#include "vm/vm.h"

namespace xrt::fuzzing {

inline std::string folder;  // ends in '/'

inline uint16_t Abandon(const Item&, const Item&) { return kUnwind; }

// Starts the machine in /tmp/xrt-NAME-fuzz-PID/; false when it cannot.
inline bool StartMachine(const char* name) {
  folder = "/tmp/xrt-" + std::string(name) + "-fuzz-" + std::to_string(getpid()) + "/";
  if (std::system(("mkdir -p " + folder).c_str()) != 0) return false;
  static Program program;
  ModuleImage app;
  std::vector<xasm::AsmError> asmErrors;
  if (!xasm::Assemble("proc FUZZ\n    endproc\nend\n", app, asmErrors)) return false;
  program.modules.push_back(std::move(app));
  if (!AppendSystemModules(program.modules)) return false;
  program.folder = folder;
  program.words = {"fuzz"};
  if (!StartMachineForTest(program)) return false;
  RunApplication();
  return true;
}

// A public memvar holding a text.
inline void SetText(const char* memvar, const std::string& value) {
  DynSymbol* name = FindOrCreateSymbol(memvar);
  DeclarePublic(name);
  Item text{};
  MakeString(text, value.data(), static_cast<uint32_t>(value.size()));
  *MemvarOf(name) = text;
}

inline void WriteFile(const std::string& path, const void* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// Runs compiled macro code as the macro opcodes do, leaving the stack as it
// was; true when it ran to its end (a failure's status is cleared).
inline bool RunCode(const uint8_t* code) {
  Item* base = stack.top;
  const uint16_t saved = vm.flags;
  vm.flags |= VF_RUNTIME;
  const bool ok = PcodeRun(code, registry.areaStart) == 0;
  if (!ok) vm.callStatus = 0;
  vm.flags = saved;
  stack.top = base;
  return ok;
}

inline bool RunText(const std::string& text) {
  uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), false, nullptr);
  if (!code) return false;
  const bool ok = RunCode(code);
  MemFree(code);
  return ok;
}

}  // namespace xrt::fuzzing
