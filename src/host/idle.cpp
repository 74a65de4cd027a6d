// Idle tasks, the poll point and the host service entry.
#include <vector>

#include "host/host.h"

namespace xrt {
namespace {

struct IdleRegistry {
  std::vector<IdleTask> tasks;
  void (*polls[4])() = {};  // host poll routines; this system registers none
};
IdleRegistry idle;

}  // namespace

uint32_t RegisterIdleTask(IdleRoutine routine, uint16_t mask) {
  // Room grows 16 entries at a time: with 16 of 16 used, even a null routine reserves for 32 and
  // still answers 16.
  if (idle.tasks.size() == idle.tasks.capacity()) idle.tasks.reserve(idle.tasks.size() + 16);
  if (routine) idle.tasks.push_back(IdleTask{routine, mask});
  return static_cast<uint32_t>(idle.tasks.size());
}

void RunIdleTasks(uint16_t mask) {
  for (size_t i = 0; i < idle.tasks.size(); ++i) {
    // `self` points into the vector, so a routine must not use it after registering another task,
    // which may move the entries; the indexed loop itself survives that.
    IdleTask& t = idle.tasks[i];
    if ((t.mask & mask) && t.routine) t.routine(&t);
  }
}

void Poll() {
  for (auto* p : idle.polls)
    if (p) p();
  RunIdleTasks(0x2000);
}

void ReleaseIdleTasks() { idle = IdleRegistry{}; }

uint16_t HostService(uint16_t service, void (*routine)(), uintptr_t argument) {
  (void)routine;
  (void)argument;
  switch (service) {
    case 4:
      Poll();
      return 0;
    // Accepted but not kept: the routine passed in is dropped, so it is never called.
    case 7: case 8: case 9:
      return 0;
    default:
      return 0xFFFF;
  }
}

}  // namespace xrt
