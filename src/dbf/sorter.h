#pragma once
// The record sorter: orders fixed-size items (whole records, or index keys
// followed by a record number) in memory by a list of key fields and hands
// them back in order. Used by the Sort slot and by the index drivers when
// they build an index. Everything is kept in memory; there is no spill.
//
// Use:
//   Sorter s;
//   if (!s.Start(expected, itemSize, keys)) ...   // out of memory
//   for each item: if (!s.Add(bytes)) ...          // out of memory
//   s.Walk([&](const uint8_t* item) { ...; return 0; });
//   // s.Finish() or the destructor frees everything.
// An out-of-memory answer is what the caller reports; SortOutOfMemory() is
// the report that ends the process.
//
// Rules:
//  1. Items whose keys all compare equal come back in the order they were
//     added, so no item is ever dropped and a sort of whole records by some
//     of their fields is stable.
//  2. Items are copied once into chunks and never moved; ordering works on
//     16-byte entries {8 bytes of the sort string, item number, group mark}.
//  3. The sort string of an item is its keys one after another, each mapped
//     to bytes that compare in key order (collation weights for text keys,
//     inverted for a descending key); it is read from the item when needed
//     and never stored.
#include <cstdint>
#include <span>

namespace xrt {

// Key flags.
inline constexpr uint16_t kSortAscending = 0x01;   // informational (index drivers pass it)
inline constexpr uint16_t kSortDescending = 0x04;  // reverse this key's result
inline constexpr uint16_t kSortBytes = 0x20;       // compare as unsigned bytes
inline constexpr uint16_t kSortInt32 = 0x80;       // 4 bytes, a signed 32-bit integer in machine order

struct SortKey {
  uint16_t offset;  // position of the key in the item
  uint16_t length;  // bytes (ignored for kSortInt32, which is 4)
  uint16_t flags;   // kSort*; neither kSortBytes nor kSortInt32: collation order
};

class Sorter {
 public:
  Sorter() = default;
  Sorter(const Sorter&) = delete;
  Sorter& operator=(const Sorter&) = delete;
  ~Sorter() { Finish(); }

  // Prepares for items of itemSize bytes ordered by keys (at most 16, each
  // inside the item). expectedCount sizes the first allocation; more items
  // may come. memoryLimit (0: none) caps the bytes the sorter may hold.
  // Answers false when the memory for the start cannot be had or the keys
  // are invalid.
  [[nodiscard]] bool Start(uint32_t expectedCount, uint16_t itemSize, std::span<const SortKey> keys,
                           uint64_t memoryLimit = 0);

  // Copies one item in. False when there is no memory for it (the sorter
  // keeps the items it had).
  [[nodiscard]] bool Add(const void* item);

  // Calls step(context, item) for each item in key order; a nonzero answer
  // stops the walk and is returned. The items stay valid until Finish.
  using Step = int (*)(void* context, const uint8_t* item);
  int Walk(Step step, void* context);
  template <class F>
  int Walk(F&& f) {
    return Walk([](void* c, const uint8_t* item) { return (*static_cast<F*>(c))(item); },
                static_cast<void*>(&f));
  }

  // Frees everything; the sorter may be started again.
  void Finish();

  uint32_t Count() const { return count_; }
  // Bytes held now (items, entries and chunk list).
  uint64_t BytesHeld() const;

  // Compares two items by the keys: negative, 0 or positive.
  int Compare(const uint8_t* x, const uint8_t* y) const;

 private:
  struct Entry {
    uint64_t prefix;  // 8 bytes of the sort string (big-endian), at the depth being ordered
    uint32_t item;    // arrival number
    uint32_t group;   // 1: the first entry of a group whose strings agree before that depth
  };
  bool Grow();
  bool GrowEntries();
  // 8 bytes of an item's sort string from byte `depth` on, zero-padded.
  uint64_t Chunk(const uint8_t* item, uint32_t depth) const;
  void Order();
  const uint8_t* ItemAt(uint32_t n) const;

  SortKey keys_[16]{};
  uint32_t keyStart_[17]{};  // offset of each key in the sort string; [keyCount_] is its length
  uint8_t map_[16][256]{};   // byte keys and collation keys: a key byte's sort-string byte
  uint16_t keyCount_ = 0;
  uint16_t itemSize_ = 0;
  uint32_t slotSize_ = 0;
  uint32_t itemsPerChunk_ = 0;
  uint32_t count_ = 0;
  bool sorted_ = false;
  bool deepened_ = false;  // some entries hold a chunk past depth 0
  uint64_t limit_ = 0;
  uint32_t* chunks_ = nullptr;  // cage offsets of the item chunks
  uint32_t chunkCount_ = 0, chunkCapacity_ = 0;
  Entry* entries_ = nullptr;
  uint32_t entryCapacity_ = 0;
};

// Writes "Swap no implementado." to the error output and ends the process
// through the fatal path with 4414: a sort that does not fit in memory.
[[noreturn]] void SortOutOfMemory();

}  // namespace xrt
