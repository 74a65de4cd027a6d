/*
 * Each allocation is made 16 bytes larger than asked, and that prefix joins the block to a doubly
 * linked list of cage offsets in which 0 marks the end. New and resized blocks enter at the head,
 * and a block leaves the list before the cage frees or resizes it. MemStart must come first, since
 * it clears the list and reserves the cage.
 */
#include "core/memory.h"

#include <cstring>

#include "platform/cage.h"
#include "core/fatal.h"

namespace xrt {
namespace {

constexpr uint32_t kPrefix = 16;

struct Prefix {
  uint32_t size;
  uint32_t next;
  uint32_t prev;
  uint32_t unused;
};

Prefix* PrefixAt(uint32_t off) { return static_cast<Prefix*>(platform::CagePtr(off)); }
Prefix* PrefixOf(const void* p) {
  return reinterpret_cast<Prefix*>(static_cast<uint8_t*>(const_cast<void*>(p)) - kPrefix);
}

void Link(uint32_t off, uint32_t size) {
  Prefix* b = PrefixAt(off);
  *b = Prefix{size, memory.head, 0, 0};
  if (memory.head) PrefixAt(memory.head)->prev = off;
  memory.head = off;
  memory.bytesInUse += size;
  ++memory.blockCount;
}

// Needs the prefix intact, as both links and the size are read from it.
void Unlink(Prefix* b) {
  if (b->prev) PrefixAt(b->prev)->next = b->next;
  else memory.head = b->next;
  if (b->next) PrefixAt(b->next)->prev = b->prev;
  memory.bytesInUse -= b->size;
  --memory.blockCount;
}

}  // namespace

bool MemStart() {
  memory = MemoryState{};
  return platform::CageReserve();
}

void* MemAlloc(uint32_t n) {
  // The bound keeps the sum from wrapping: the largest n let through, 0xFFFFFFD0, gives
  // 0xFFFFFFE0.
  uint32_t off = (n == 0 || n > 0xFFFFFFE0u - kPrefix) ? 0 : platform::CageAlloc(n + kPrefix);
  if (!off) FatalError(5304);
  Link(off, n);
  return platform::CagePtr(off + kPrefix);
}

void* MemAllocZero(uint32_t n) {
  // The prefix is part of the zeroed block and is written over at once.
  uint32_t off = (n == 0 || n > 0xFFFFFFE0u - kPrefix) ? 0 : platform::CageAllocZero(n + kPrefix);
  if (!off) FatalError(5304);
  Link(off, n);
  return platform::CagePtr(off + kPrefix);
}

void* MemRealloc(void* p, uint32_t n) {
  if (!p) return MemAlloc(n);
  if (n == 0) {
    MemFree(p);
    return nullptr;
  }
  Prefix* b = PrefixOf(p);
  uint32_t off = platform::CageOffset(b);
  // Unlinked first, because a move would leave the neighbours holding the old offset.
  Unlink(b);
  uint32_t moved = n > 0xFFFFFFE0u - kPrefix ? 0 : platform::CageRealloc(off, n + kPrefix);
  if (!moved) FatalError(5304);
  Link(moved, n);
  return platform::CagePtr(moved + kPrefix);
}

void MemFree(void* p) {
  if (!p) return;
  Prefix* b = PrefixOf(p);
  Unlink(b);
  platform::CageFree(platform::CageOffset(b));
}

uint32_t MemSize(const void* p) { return PrefixOf(p)->size; }

void MemShutdown() {
  // Unlink moves the head on to the next block, which is what ends the loop.
  while (memory.head) {
    Prefix* b = PrefixAt(memory.head);
    uint32_t off = memory.head;
    Unlink(b);
    platform::CageFree(off);
  }
  platform::CageReset();
}

bool MemVerify() {
  uint32_t prev = 0, count = 0;
  // 64 bits wide, so a sum past 32 bits cannot wrap round to a matching total.
  uint64_t bytes = 0;
  for (uint32_t off = memory.head; off; off = PrefixAt(off)->next) {
    Prefix* b = PrefixAt(off);
    if (b->prev != prev || ++count > memory.blockCount) return false;
    bytes += b->size;
    prev = off;
  }
  return count == memory.blockCount && bytes == memory.bytesInUse && platform::CageVerify();
}

}  // namespace xrt
