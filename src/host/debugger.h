#pragma once
// The line debugger: stops at LINE events of the program's own modules,
// reads commands from standard input and writes to standard error (the
// screen layer may own standard output). docs/tools.md lists the commands.
#include <string>
#include <vector>

#include "core/image.h"

namespace xrt {

// Arms the debugger for the program about to start. `modules` are the
// program's own modules (the system modules are never stopped in), `files`
// their file names in the same order, `debugInfo` the compiler's debug
// lines (CompileReport::debugInfo; may be empty: then no local names). The
// program stops before its first line.
void AttachDebugger(const std::vector<ModuleImage>& modules, const std::vector<std::string>& files,
                    const std::string& debugInfo);

// ALTD(): stops in the debugger at the caller's line when one is attached;
// does nothing otherwise.
uint16_t ALTD();

}  // namespace xrt
