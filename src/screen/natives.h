#pragma once
// The natives of each group of this folder.
#include <span>

#include "core/functions.h"

namespace xrt::screen {

std::span<const NativeDef> DrawingNatives();
std::span<const NativeDef> KeyNatives();
std::span<const NativeDef> ConsoleNatives();
std::span<const NativeDef> DeviceNatives();

}  // namespace xrt::screen
