#pragma once
// Scratch memory for short-lived tools: one private region, backed by huge
// pages where the system allows them (fewer page faults for a process that
// touches tens of megabytes once and ends).
#include <cstddef>

namespace xrt::platform {

// Maps `bytes` of zeroed read-write memory, asking for huge pages; null on
// failure. Never unmapped: the region lives until the process ends.
void* MapScratchRegion(size_t bytes);

}  // namespace xrt::platform
