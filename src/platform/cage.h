#pragma once
// The cage: one 4 GiB reservation of address space holding every value that a
// 32-bit reference can name. A reference is the offset of its target from the
// cage base; offset 0 is null.
//
// Allocator rules:
//  1. Every block starts 16-byte aligned behind a 16-byte header; its capacity
//     (the payload size) is a multiple of 16.
//  2. Capacities up to kSmallLimit belong to a size class and are reused only
//     by that class; larger free blocks coalesce with free large neighbours
//     and are kept in a best-fit store.
//  3. The area above `top` is never handed out; a large free block that ends
//     at `top` is given back to it.
//  4. Under AddressSanitizer headers, unused tails and free blocks are
//     poisoned, so an overrun into a neighbour is reported.
#include <cstddef>
#include <cstdint>

namespace xrt::platform {

inline uint8_t* g_cageBase = nullptr;  // set by CageReserve, fixed until release

inline constexpr uint32_t kSmallLimit = 1024;

// Reserves the cage once per process (later calls only reset it). Answers
// false when the address space cannot be reserved.
[[nodiscard]] bool CageReserve();
// Frees every block at once and gives the committed pages back.
void CageReset();

// Answers the offset of a new block of at least n bytes, or 0 when n is 0 or
// the cage is full. The contents are not zeroed.
[[nodiscard]] uint32_t CageAlloc(uint32_t n);
// CageAlloc with the n bytes zeroed; the pages never handed out before are
// left untouched (they read as zero), so they cost nothing until used.
[[nodiscard]] uint32_t CageAllocZero(uint32_t n);
// Resizes a block (0 allocates); answers the possibly moved offset, or 0 when
// the cage is full (the old block is then unchanged). n = 0 frees it.
[[nodiscard]] uint32_t CageRealloc(uint32_t offset, uint32_t n);
void CageFree(uint32_t offset);
// The capacity of a live block.
uint32_t CageCapacity(uint32_t offset);

// Walks every block from the bottom to `top` and checks rule 1-3 and the
// free lists. Answers true when consistent.
[[nodiscard]] bool CageVerify();
uint64_t CageCommittedBytes();
// Reads n bytes (n <= 8) at any offset of committed cage memory, aligned or
// not, block headers and free blocks included: for probing a number handed
// in from outside (a DLL symbol handle) that may name anything. The caller
// checks offset + n <= CageCommittedBytes().
void CagePeek(uint32_t offset, void* out, uint32_t n);

inline void* CagePtr(uint32_t offset) { return offset ? g_cageBase + offset : nullptr; }
// The address of a reference that is never 0 (a block's record and pcode):
// CagePtr without its test, for the paths that run at every evaluation.
inline void* CageAt(uint32_t offset) { return g_cageBase + offset; }
inline uint32_t CageOffset(const void* p) {
  return p ? static_cast<uint32_t>(static_cast<const uint8_t*>(p) - g_cageBase) : 0;
}
inline bool InCage(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return b >= g_cageBase && b < g_cageBase + (uint64_t{1} << 32);
}

}  // namespace xrt::platform

namespace xrt {

// The cage reference of a pointer into the cage (0 for null).
inline uint32_t RefOf(const void* p) { return platform::CageOffset(p); }

// A 32-bit reference into the cage.
template <class T>
struct Ref {
  uint32_t offset = 0;

  Ref() = default;
  explicit Ref(uint32_t o) : offset(o) {}
  Ref(T* p) : offset(platform::CageOffset(p)) {}  // NOLINT: implicit by design
  T* get() const { return static_cast<T*>(platform::CagePtr(offset)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return offset != 0; }
  bool operator==(const Ref&) const = default;
};

}  // namespace xrt
