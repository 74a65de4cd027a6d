// The compiler's heap: one scratch region on huge pages, carved in turn,
// with a free list per size class (xc makes and drops many small tokens and
// strings, and vectors that double, and ends soon after). It saves most of
// the page faults of a compile. Blocks over 64 MiB, blocks past the region
// and every block when the region cannot be mapped come from malloc.
// Sanitizer builds keep the ordinary heap, so that they check xc's memory.
#if !defined(XRT_ASAN)
#include <cstdlib>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/scratch.h"

namespace {

constexpr size_t kArenaBytes = size_t{1} << 32;  // address space only; touched as used
constexpr size_t kGrain = 16;                    // small sizes are multiples of this
constexpr size_t kSmall = 2048;                  // larger sizes are powers of two
constexpr size_t kLargest = size_t{1} << 26;     // larger blocks come from malloc
constexpr size_t kHeader = 16;                   // the block's size class, before it
constexpr size_t kClasses = kSmall / kGrain + 27;

// Blocks are carved in turn from the region and kept on a free list per
// size class when deleted; every block starts with its class.
struct Arena {
  char* base = nullptr;
  size_t used = 0;
  bool tried = false;
  void* free[kClasses] = {};
};
Arena arena;

// The class of a size and the bytes a block of it holds.
size_t ClassOf(size_t size, size_t& bytes) {
  if (size <= kSmall) {
    bytes = (size + kGrain - 1) / kGrain * kGrain;
    return bytes / kGrain;
  }
  size_t shift = 12;
  while ((size_t{1} << shift) < size) ++shift;
  bytes = size_t{1} << shift;
  return kSmall / kGrain + (shift - 11);
}

std::atomic_flag busy = ATOMIC_FLAG_INIT;  // project builds allocate from several threads

// Holds the arena for one allocation or release.
struct Hold {
  Hold() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Hold() { busy.clear(std::memory_order_release); }
};

bool InArena(const void* p) {
  return arena.base && static_cast<const char*>(p) >= arena.base && static_cast<const char*>(p) < arena.base + kArenaBytes;
}

void* Allocate(size_t size, size_t align) {
  Hold hold;
  if (!arena.tried) {
    arena.tried = true;
    arena.base = static_cast<char*>(xrt::platform::MapScratchRegion(kArenaBytes));
  }
  if (size == 0) size = 1;
  if (arena.base && size <= kLargest && align <= kHeader) {
    size_t bytes = 0;
    const size_t cls = ClassOf(size, bytes);
    if (void* p = arena.free[cls]) {
      arena.free[cls] = *static_cast<void**>(p);
      return p;
    }
    if (arena.used + kHeader + bytes <= kArenaBytes) {
      char* block = arena.base + arena.used + kHeader;
      *reinterpret_cast<size_t*>(block - kHeader) = cls;
      arena.used += kHeader + bytes;
      return block;
    }
  }
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align) : std::malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void Release(void* p) {
  if (!p) return;
  if (!InArena(p)) return std::free(p);
  Hold hold;
  const size_t cls = *reinterpret_cast<size_t*>(static_cast<char*>(p) - kHeader);
  *static_cast<void**>(p) = arena.free[cls];
  arena.free[cls] = p;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new[](size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new(size_t size, std::align_val_t a) { return Allocate(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return Allocate(size, static_cast<size_t>(a)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

#endif  // !XRT_ASAN
