#include "vm/vm.h"

namespace xrt {

void InstallMemvarOpcodes() {}

}  // namespace xrt
