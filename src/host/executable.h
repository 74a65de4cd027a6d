#pragma once
// Executables made by the compiler: a copy of the runner with the program's
// module images appended, and the link check that runs before a program of
// several modules is written or started.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/functions.h"
#include "core/image.h"

namespace xrt {

// What an executable carries after the runner's own bytes.
struct AppendedProgram {
  std::vector<std::vector<uint8_t>> images;  // encoded module images, the application first
  std::vector<uint8_t> debugInfo;            // EncodeDebugInfo bytes, or empty
};

// The bytes to append to a copy of the runner.
std::vector<uint8_t> EncodeAppendedProgram(const AppendedProgram& program);

enum class AppendedStatus : uint8_t { None, Found, Damaged };
// Looks at the end of the file at `path` (the running executable) for an
// appended program. None when there is no trailer (a plain runner); Damaged
// with `error` set when the trailer is there but what it describes is
// truncated or fails its checksum. The images themselves are decoded (and
// verified) by the caller.
[[nodiscard]] AppendedStatus ReadAppendedProgram(const std::string& path, AppendedProgram& out,
                                                 std::string& error);

// One call of a function or procedure that no module defines and the
// runtime does not provide.
struct MissingFunction {
  size_t module = 0;   // index into the module list
  std::string name;
  uint32_t line = 0;   // the LINE in force at the call; 0 when none was set
};

// Walks the pcode of every module (procedures and the blocks nested in
// them) for the calls the link step would leave without a function: a
// record named by PUSHFUNC that its own module does not define, that no
// module defines as a public procedure and that no native routine in
// `natives` bears. Calls whose name is computed at run time (macros) are
// out of its reach. Each call appears once per line, in module and pcode
// order. The images must have passed DecodeImage or VerifyImage. Only
// the first `walked` modules are walked (the program's own; the system
// modules after them only define names: their calls are checked once, by
// a test, not at every start).
std::vector<MissingFunction> FindMissingFunctions(const std::vector<ModuleImage>& modules,
                                                  std::span<const NativeDef> natives,
                                                  size_t walked = SIZE_MAX);

}  // namespace xrt
