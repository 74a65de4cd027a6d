#pragma once
#include <cstdint>

namespace xrt {

// The unrecoverable path: writes "Error no recuperable", the code, its
// description and the location to the diagnostic output and ends the process
// with exit code 1. Implemented by the error system; declared here so that
// the value core can reach it.
[[noreturn]] void FatalError(uint16_t code);

}  // namespace xrt
