#pragma once
// The memory manager: every dynamic block of the system, kept in one list
// with the bytes in use counted. Blocks live in the cage.
//
// Block prefix (16 bytes, in front of every block handed out):
//   0  4  size asked for by the caller
//   4  4  next block (towards older blocks), cage reference
//   8  4  previous block (towards the head), cage reference; 0 for the head
//   12 4  unused, keeps the caller's bytes 16-byte aligned
#include <cstdint>

namespace xrt {

struct MemoryState {
  uint32_t head = 0;        // most recently allocated block (prefix offset)
  uint32_t bytesInUse = 0;  // sum of the sizes of all live blocks
  uint32_t blockCount = 0;
};
inline MemoryState memory;

// Creates the heap (reserves the cage). False when it cannot be reserved.
[[nodiscard]] bool MemStart();
// n + header bytes from the heap; a refusal is the fatal error 5304. n of 0
// or above 0xFFFFFFE0 is refused the same way.
void* MemAlloc(uint32_t n);
void* MemAllocZero(uint32_t n);
// Resizes (null allocates; n = 0 frees and answers null).
void* MemRealloc(void* p, uint32_t n);
void MemFree(void* p);
uint32_t MemSize(const void* p);
// Frees every block still listed and gives the heap back.
void MemShutdown();
// Walks the list from the head: links agree both ways, sizes add up to
// bytes in use, and the cage is consistent.
[[nodiscard]] bool MemVerify();

}  // namespace xrt
