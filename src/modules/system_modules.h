#pragma once
#include <vector>

#include "core/image.h"

namespace xrt {

// Appends the runtime's system modules, in link order, after the given
// ones. False when an embedded image does not decode.
[[nodiscard]] bool AppendSystemModules(std::vector<ModuleImage>& modules);

}  // namespace xrt
