#pragma once
#include <string>
#include <vector>

#include "core/image.h"

namespace xrt {

// Appends the runtime's system modules, in link order, after the given
// ones. False when an embedded image does not decode.
// They are built into the executable and decoded without the flow analysis
// of their pcode; VerifySystemModules decodes them in full and answers the
// first error ("" when every one passes), for the tests.
[[nodiscard]] bool AppendSystemModules(std::vector<ModuleImage>& modules);
std::string VerifySystemModules();

}  // namespace xrt
