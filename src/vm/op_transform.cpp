#include "vm/vm.h"

namespace xrt {

void InstallTransformOpcode() {}

}  // namespace xrt
