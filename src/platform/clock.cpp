/*
 * Wraps the POSIX clocks without shared state: wall time becomes local calendar fields, while
 * intervals use a separate clock that setting the date cannot move.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace xrt::platform {

LocalTime GetLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm parts{};
  localtime_r(&seconds, &parts);
  LocalTime t{};
  t.year = static_cast<uint16_t>(parts.tm_year + 1900);
  t.month = static_cast<uint16_t>(parts.tm_mon + 1);
  t.day = static_cast<uint16_t>(parts.tm_mday);
  t.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  t.hour = static_cast<uint16_t>(parts.tm_hour);
  t.minute = static_cast<uint16_t>(parts.tm_min);
  t.second = static_cast<uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);  // no leap second
  // Comes from the same reading as the seconds, so the two cannot straddle a tick.
  t.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return t;
}

void SleepMs(uint32_t milliseconds) {
  // tv_nsec must stay below one billion, so 2500 ms becomes 2 s and 500000000 ns.
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupting signal leaves the unslept time in left, so the loop resumes with the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace xrt::platform
