#include "core/fatal.h"

#include <cstdlib>

namespace xrt {

// Without a registered routine (a machine that never started) the process
// still ends with the code the routine would have given it.
void FatalError(uint16_t code) {
  if (fatalHooks.fatalError) fatalHooks.fatalError(code);
  std::_Exit(1);
}

void Terminate(uint16_t code) {
  if (fatalHooks.terminate) fatalHooks.terminate(code);
  std::_Exit(code);
}

}  // namespace xrt
