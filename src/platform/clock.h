#pragma once
#include <cstdint>

namespace xrt::platform {

struct LocalTime {
  uint16_t year, month, day;  // month 1-12, day 1-31
  uint16_t dayOfWeek;         // 0 Sunday
  uint16_t hour, minute, second, millisecond;
};

LocalTime GetLocalTime();
void SleepMs(uint32_t milliseconds);
// Monotonic nanoseconds, for measuring.
uint64_t MonotonicNs();

}  // namespace xrt::platform
