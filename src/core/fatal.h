#pragma once
// The paths that end the process. The value core and the layers above reach
// them here; the error system registers the fatal-error report and the host
// the exit sequence when the machine starts.
#include <cstdint>

namespace xrt {

struct FatalHooks {
  void (*fatalError)(uint16_t code) = nullptr;  // the error system's report
  void (*terminate)(uint16_t code) = nullptr;   // the host's exit sequence
};
inline FatalHooks fatalHooks;

// The unrecoverable path: writes "Error no recuperable", the code, its
// description and the location to the diagnostic output and ends the process
// with exit code 1.
[[noreturn]] void FatalError(uint16_t code);
// The exit sequence: EXIT procedures, release, then the process ends with the
// code. Never returns.
[[noreturn]] void Terminate(uint16_t code);

}  // namespace xrt
