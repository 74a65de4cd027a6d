#include "vm/vm.h"

namespace xrt {

void InstallArrayOpcodes() {}

}  // namespace xrt
