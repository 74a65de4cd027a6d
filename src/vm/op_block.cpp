#include "vm/vm.h"

namespace xrt {

void InstallBlockOpcodes() {}

}  // namespace xrt
