#pragma once
// Collectable values: strings, arrays and blocks are GcObjects, reclaimed by
// a mark-and-sweep collector when enough memory was taken since its last run.
//
// GcObject (36 bytes: 12-byte header, then the record that Items point at):
//   header  0  1  kind: 1 owned string, 2 string over foreign bytes,
//                 3 array, 4 block
//           1  1  mark
//           2  2  unused
//           4  4  newer object in the all-objects list (0 for the newest)
//           8  4  older object
//   record  0  4  flags: arrays, bit 1 = closed detached locals
//           4  4  count: string length or number of elements
//           8  4  capacity: arrays, element slots allocated
//           12 4  class handle of an object, else 0
//           16 4  data: string bytes (NUL-terminated), element vector or
//                 the BlockRecord
//           20 4  always 0
//
// Collector rules:
//  1. Every object is in exactly one list: the all-objects list between
//     collections; the candidates or the survivors during one.
//  2. New objects get the current mark value; a visit flips an object's mark
//     and moves it to the survivors, so the flip of the current value at the
//     end leaves every survivor unvisited for the next collection.
//  3. Kind-2 strings never free their bytes; they belong to pcode.
//  4. A kind-1 string may keep spare capacity behind its bytes; appending to
//     it then writes in place and the new, longer string takes over the
//     buffer. The old string becomes a borrower (kStringBorrowed): it keeps
//     its length, names the new owner in its capacity field (so the
//     collector keeps the owner alive and never frees the buffer for it),
//     and gets a private NUL-terminated copy the first time its bytes are
//     read. Bytes below an owner's length never change.
#include <cstdint>

#include "core/item.h"

namespace xrt {

enum GcKind : uint8_t { GC_STRING = 1, GC_FOREIGN_STRING = 2, GC_ARRAY = 3, GC_BLOCK = 4 };

struct GcHeader {
  uint8_t kind;
  uint8_t mark;
  uint16_t unused;
  uint32_t newer;  // header offset
  uint32_t older;
};

struct GcRecord {
  uint32_t flags;
  uint32_t count;
  uint32_t capacity;
  uint32_t classHandle;
  uint32_t data;
  uint32_t zero;

  GcHeader* Header() { return reinterpret_cast<GcHeader*>(reinterpret_cast<uint8_t*>(this) - sizeof(GcHeader)); }
  uint8_t Kind() { return Header()->kind; }
  // A string's NUL-terminated bytes (a borrower gets its own copy first).
  inline char* Chars();
  Item* Elements() const { return static_cast<Item*>(platform::CagePtr(data)); }
};
static_assert(sizeof(GcHeader) == 12 && sizeof(GcRecord) == 24);

inline constexpr uint32_t kArrayClosed = 0x2;
inline constexpr uint32_t kStringBorrowed = 0x1;  // rule 4

// Gives a borrower string its own copy of its bytes.
void MaterializeString(GcRecord* r);
inline char* GcRecord::Chars() {
  if (flags & kStringBorrowed) [[unlikely]]
    MaterializeString(this);
  return static_cast<char*>(platform::CagePtr(data));
}

// The data of a kind-4 object.
struct BlockRecord {
  uint32_t flags;           // 1 pcode inside its module, 4 owns a private copy
  uint32_t pcode;           // start of the block's pcode
  uint32_t module;          // module base for symbol operands
  uint32_t home;            // callee slot of the home frame
  uint32_t homeLocalCount;  // locals of the home frame when made
  uint32_t staticsBase;
  uint32_t function;        // DynSymbol of the procedure that made the block
  uint32_t unused;
  Item locals;              // NIL, or TY_ARRAY of the detached locals
};
static_assert(sizeof(BlockRecord) == 48);
inline constexpr uint32_t kBlockInModule = 1, kBlockOwnsPcode = 4;

struct CollectorState {
  uint32_t newest = 0;       // header offset of the newest object
  uint8_t mark = 0;          // current mark value
  uint32_t lastLevel = 0;    // bytes in use at the end of the last collection
  bool collectNow = false;
  uint32_t objectCount = 0;
  uint32_t collections = 0;  // collections run since start
  void (*markExtraRoots)() = nullptr;  // the memvar table, once it exists
};
inline CollectorState collector;

// A collection is due after kCollectThreshold bytes of growth, or after as
// many bytes as were in use at the end of the last one when that is more:
// marking costs time in proportion to the live heap, so the pause grows with
// it and building a large structure stays linear overall.
inline constexpr uint32_t kCollectThreshold = 4000000;
inline uint32_t CollectPace() {
  return collector.lastLevel > kCollectThreshold ? collector.lastLevel : kCollectThreshold;
}

// Runs CollectIfDue, then makes an object of `kind` and links it as the
// newest. The record's fields are zero; the caller fills them.
GcRecord* NewGcObject(uint8_t kind);
void CollectIfDue();
void ForceCollection();
// Marks one Item and everything reachable from it; for extra root walkers.
void MarkItem(const Item& item);
// Frees every object without marking (machine release).
void FreeAllObjects();
// Checks rule 1 and that every header's links agree both ways.
[[nodiscard]] bool GcVerify();

}  // namespace xrt
