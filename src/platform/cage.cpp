#include "platform/cage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>

#if defined(XRT_ASAN)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace xrt::platform {
namespace {

constexpr uint64_t kCageSize = uint64_t{1} << 32;
constexpr uint32_t kHead = 16;
constexpr uint32_t kFirstBlock = 64 + kHead;  // offsets below 64 are never handed out
constexpr uint64_t kCommitStep = 2u << 20;
constexpr uint32_t kClasses = kSmallLimit / 16 + 1;

// Block header, 16 bytes before the payload.
struct Head {
  uint32_t capacity;  // payload bytes, multiple of 16
  uint32_t prevCap;   // capacity of the block just below; 0 for the first
  uint32_t state;     // kUsed | kSmall
  uint32_t link;      // next free block of the same class
};
constexpr uint32_t kUsed = 1, kSmall = 2;

struct CageState {
  uint32_t top = kFirstBlock;  // payload offset the next fresh block would get
  uint32_t lastCap = 0;        // capacity of the block just below top
  uint64_t committed = 0;      // bytes from the base that are readable
  uint32_t highWater = kFirstBlock;  // the highest top so far: the bytes above it read as zero
  uint32_t classHead[kClasses] = {};
  std::multimap<uint32_t, uint32_t> large;  // capacity -> payload offset
};
CageState cage;

Head* HeadOf(uint32_t off) { return reinterpret_cast<Head*>(g_cageBase + off - kHead); }

// Header access under ASan: headers stay poisoned except while we read them.
Head Load(uint32_t off) {
  Head* h = HeadOf(off);
  UNPOISON(h, kHead);
  Head v = *h;
  POISON(h, kHead);
  return v;
}
void Store(uint32_t off, const Head& v) {
  Head* h = HeadOf(off);
  UNPOISON(h, kHead);
  *h = v;
  POISON(h, kHead);
}
void SetPrevCap(uint32_t off, uint32_t prevCap) {
  if (off == cage.top) {
    cage.lastCap = prevCap;
    return;
  }
  Head h = Load(off);
  h.prevCap = prevCap;
  Store(off, h);
}

uint32_t RoundUp(uint32_t n) { return (n + 15u) & ~15u; }

bool Commit(uint64_t end) {
  if (end <= cage.committed) return true;
  uint64_t newEnd = (end + kCommitStep - 1) / kCommitStep * kCommitStep;
  if (newEnd > kCageSize) newEnd = kCageSize;
  if (mprotect(g_cageBase + cage.committed, newEnd - cage.committed, PROT_READ | PROT_WRITE) != 0)
    return false;
#if defined(XRT_ASAN)
  POISON(g_cageBase + cage.committed, newEnd - cage.committed);
#endif
  cage.committed = newEnd;
  return true;
}

void EraseLarge(uint32_t off, uint32_t cap) {
  auto [lo, hi] = cage.large.equal_range(cap);
  for (auto it = lo; it != hi; ++it)
    if (it->second == off) {
      cage.large.erase(it);
      return;
    }
}

// Marks a block used with the given request size and unpoisons the request.
uint32_t Hand(uint32_t off, Head h, uint32_t n) {
  h.state |= kUsed;
  h.link = 0;
  Store(off, h);
  UNPOISON(g_cageBase + off, n);
  return off;
}

uint32_t FromTop(uint32_t cap, uint32_t state) {
  uint64_t end = uint64_t{cage.top} + cap + kHead;
  if (end >= kCageSize || !Commit(end)) return 0;
  uint32_t off = cage.top;
  Store(off, Head{cap, cage.lastCap, state, 0});
  cage.top = static_cast<uint32_t>(end);
  cage.lastCap = cap;
  if (cage.top > cage.highWater) cage.highWater = cage.top;
  return off;
}

// Splits a large free block so that it keeps `cap` bytes; the rest becomes a
// free large block when it is big enough to be one.
void Split(uint32_t off, Head& h, uint32_t cap) {
  if (h.capacity - cap < kSmallLimit + 16 + kHead) return;
  uint32_t rest = off + cap + kHead;
  uint32_t restCap = h.capacity - cap - kHead;
  uint32_t after = rest + restCap + kHead;
  Store(rest, Head{restCap, cap, 0, 0});
  SetPrevCap(after, restCap);
  cage.large.emplace(restCap, rest);
  h.capacity = cap;
}

// The best-fitting free large block, split to `cap`. A piece of a small
// class's size joins that class when freed; a block too close in size to
// split stays large.
uint32_t FromLarge(uint32_t cap, uint32_t n) {
  auto it = cage.large.lower_bound(cap);
  if (it == cage.large.end()) return 0;
  uint32_t off = it->second;
  cage.large.erase(it);
  Head h = Load(off);
  Split(off, h, cap);
  if (h.capacity <= kSmallLimit) h.state |= kSmall;
  return Hand(off, h, n);
}

// Frees a large block, merging it with free large neighbours or with top.
void FreeLarge(uint32_t off, Head h) {
  POISON(g_cageBase + off, h.capacity);
  uint32_t next = off + h.capacity + kHead;
  if (next != cage.top) {
    Head nh = Load(next);
    if (!(nh.state & (kUsed | kSmall))) {
      EraseLarge(next, nh.capacity);
      h.capacity += nh.capacity + kHead;
      next = off + h.capacity + kHead;
    }
  }
  if (h.prevCap) {
    uint32_t prev = off - kHead - h.prevCap;
    Head ph = Load(prev);
    if (!(ph.state & (kUsed | kSmall))) {
      EraseLarge(prev, ph.capacity);
      ph.capacity += h.capacity + kHead;
      off = prev;
      h = ph;
    }
  }
  if (next == cage.top) {  // give the space back to top
    cage.top = off;
    cage.lastCap = h.prevCap;
    return;
  }
  h.state = 0;
  Store(off, h);
  SetPrevCap(next, h.capacity);
  cage.large.emplace(h.capacity, off);
}

}  // namespace

bool CageReserve() {
  if (!g_cageBase) {
    void* p = mmap(nullptr, kCageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    g_cageBase = static_cast<uint8_t*>(p);
  } else {
    CageReset();
  }
  return true;
}

void CageReset() {
  if (!g_cageBase) return;
  if (cage.committed) {
#if defined(XRT_ASAN)
    UNPOISON(g_cageBase, cage.committed);
#endif
    madvise(g_cageBase, cage.committed, MADV_DONTNEED);
    mprotect(g_cageBase, cage.committed, PROT_NONE);
  }
  cage.large.clear();
  cage = CageState{};
}

uint32_t CageAlloc(uint32_t n) {
  if (n == 0 || n > 0xFFFFFFE0u - 2 * kHead) return 0;
  uint32_t cap = RoundUp(n);
  if (cap <= kSmallLimit) {
    uint32_t cls = cap / 16;
    if (uint32_t off = cage.classHead[cls]) {
      Head h = Load(off);
      cage.classHead[cls] = h.link;
      return Hand(off, h, n);
    }
    if (uint32_t off = FromTop(cap, kSmall)) return Hand(off, Load(off), n);
    return FromLarge(cap, n);  // the top is spent: a free large block serves
  }
  if (uint32_t off = FromLarge(cap, n)) return off;
  uint32_t off = FromTop(cap, 0);
  return off ? Hand(off, Load(off), n) : 0;
}

uint32_t CageAllocZero(uint32_t n) {
  // Pages are zero when first touched after their commit or after a reset
  // gave them back; only the part of the block that lies below the highest
  // top so far can hold old bytes. A large zeroed table then costs a page
  // fault only for the pages the program reaches.
  const uint32_t clean = cage.highWater;
  uint32_t off = CageAlloc(n);
  if (off && off < clean) std::memset(g_cageBase + off, 0, std::min(n, clean - off));
  return off;
}

void CageFree(uint32_t off) {
  if (!off) return;
  Head h = Load(off);
  h.state &= ~kUsed;
  if (h.state & kSmall) {
    POISON(g_cageBase + off, h.capacity);
    uint32_t cls = h.capacity / 16;
    h.link = cage.classHead[cls];
    Store(off, h);
    cage.classHead[cls] = off;
    return;
  }
  FreeLarge(off, h);
}

uint32_t CageCapacity(uint32_t off) { return Load(off).capacity; }

uint32_t CageRealloc(uint32_t off, uint32_t n) {
  if (!off) return CageAlloc(n);
  if (n == 0) {
    CageFree(off);
    return 0;
  }
  Head h = Load(off);
  uint32_t cap = RoundUp(n);
  if (cap <= h.capacity && (!(h.state & kSmall) || cap == h.capacity)) {
    UNPOISON(g_cageBase + off, n);
    POISON(g_cageBase + off + n, h.capacity - n);
    return off;
  }
  // A large block just below top grows in place.
  if (!(h.state & kSmall) && off + h.capacity + kHead == cage.top && cap > kSmallLimit) {
    uint64_t end = uint64_t{off} + cap + kHead;
    if (end < kCageSize && Commit(end)) {
      h.capacity = cap;
      Store(off, h);
      cage.top = static_cast<uint32_t>(end);
      cage.lastCap = cap;
      if (cage.top > cage.highWater) cage.highWater = cage.top;
      UNPOISON(g_cageBase + off, n);
      return off;
    }
  }
  uint32_t fresh = CageAlloc(n);
  if (!fresh) return 0;
  uint32_t keep = h.capacity < n ? h.capacity : n;
  // The old block's tail beyond its request is poisoned; copy what is readable.
  UNPOISON(g_cageBase + off, keep);
  std::memcpy(g_cageBase + fresh, g_cageBase + off, keep);
  CageFree(off);
  return fresh;
}

bool CageVerify() {
  uint32_t off = kFirstBlock, prevCap = 0;
  size_t freeLarge = 0;
  while (off < cage.top) {
    Head h = Load(off);
    if (h.capacity == 0 || h.capacity % 16 || h.prevCap != prevCap) return false;
    if ((h.state & kSmall) && h.capacity > kSmallLimit) return false;
    if (!(h.state & (kUsed | kSmall))) ++freeLarge;
    prevCap = h.capacity;
    uint64_t next = uint64_t{off} + h.capacity + kHead;
    if (next > cage.top) return false;
    off = static_cast<uint32_t>(next);
  }
  if (off != cage.top || prevCap != cage.lastCap || freeLarge != cage.large.size()) return false;
  for (uint32_t cls = 1; cls < kClasses; ++cls)
    for (uint32_t f = cage.classHead[cls]; f; f = Load(f).link) {
      Head h = Load(f);
      if (h.capacity != cls * 16 || (h.state & kUsed)) return false;
    }
  return true;
}

#if defined(XRT_ASAN)
__attribute__((no_sanitize("address")))
#endif
void CagePeek(uint32_t offset, void* out, uint32_t n) {
  // A byte loop, not memcpy: the sanitizer checks memcpy's source even here,
  // and headers and free blocks are poisoned in its builds.
  const volatile uint8_t* from = g_cageBase + offset;
  auto* to = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < n && i < 8; ++i) to[i] = from[i];
}

uint64_t CageCommittedBytes() { return cage.committed; }

}  // namespace xrt::platform
