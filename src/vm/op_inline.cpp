#include "vm/vm.h"

namespace xrt {

void InstallInlineOpcodes() {}

}  // namespace xrt
