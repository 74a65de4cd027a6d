#include "vm/vm.h"

namespace xrt {

void InstallOperatorOpcodes() {}

}  // namespace xrt
