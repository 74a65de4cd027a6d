// Scratch regions (see scratch.h).
#include "platform/scratch.h"

#include <sys/mman.h>

namespace xrt::platform {

void* MapScratchRegion(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  (void)madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
  return p;
}

}  // namespace xrt::platform
