// The record sorter. Items are copied into chunks of the cage (about 1 MiB
// each) as they arrive; Walk orders an array of 16-byte entries, one per
// item, and then visits the items through it.
//
// Ordering is by the items' sort strings (their keys mapped to bytes that
// compare in key order, one after another), then by arrival number, 8 bytes
// at a time: the entries are sorted by the first 8 bytes, held in the entry
// as an unsigned big-endian number; each run of entries whose 8 bytes agree
// then loads the next 8 bytes from its items and is sorted again, and so on
// until no run is left or the strings end. Each item is read once per depth
// its run reaches rather than once per comparison, and the comparisons work
// on the entries alone, which lie together in memory.
//
// Mapping: text keys by collation weight (the collation compares byte by
// byte by weight), byte keys as they are, 32-bit keys big-endian with the
// sign bit flipped; every byte inverted for a descending key.
#include "dbf/sorter.h"

#include <algorithm>
#include <cstring>

#include "core/fatal.h"
#include "core/raise.h"
#include "platform/cage.h"
#include "rtl/collate.h"  // SpanishWeight: the collation compares byte by byte by weight

namespace xrt {

namespace {

constexpr uint32_t kChunkBytes = 1u << 20;
constexpr uint32_t kMaxKeys = 16;

int32_t LoadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool Sorter::Start(uint32_t expectedCount, uint16_t itemSize, std::span<const SortKey> keys, uint64_t memoryLimit) {
  Finish();
  if (itemSize == 0 || keys.empty() || keys.size() > kMaxKeys) return false;
  for (const SortKey& k : keys) {
    const uint32_t length = (k.flags & kSortInt32) ? 4u : k.length;
    if (length == 0 || uint32_t{k.offset} + length > itemSize) return false;
  }
  std::copy(keys.begin(), keys.end(), keys_);
  keyCount_ = static_cast<uint16_t>(keys.size());
  itemSize_ = itemSize;
  slotSize_ = itemSize;
  keyStart_[0] = 0;
  for (uint16_t i = 0; i < keyCount_; ++i) {
    const SortKey& k = keys_[i];
    keyStart_[i + 1] = keyStart_[i] + ((k.flags & kSortInt32) ? 4u : k.length);
    const uint8_t invert = (k.flags & kSortDescending) ? 0xFF : 0;
    const bool bytes = k.flags & kSortBytes;
    for (uint32_t b = 0; b < 256; ++b) {
      const uint8_t c = static_cast<uint8_t>(b);
      map_[i][b] = static_cast<uint8_t>((bytes ? c : SpanishWeight(c)) ^ invert);
    }
  }
  itemsPerChunk_ = std::max<uint32_t>(1, kChunkBytes / slotSize_);
  limit_ = memoryLimit;
  const uint64_t wanted = std::min<uint64_t>(std::max<uint32_t>(expectedCount, 64), 0x0FFFFFFFu);
  entryCapacity_ = 0;
  const uint32_t offset = platform::CageAlloc(static_cast<uint32_t>(wanted * sizeof(Entry)));
  if (!offset) {
    // A large announced count that does not fit: start small and grow.
    return GrowEntries();
  }
  entries_ = static_cast<Entry*>(platform::CagePtr(offset));
  entryCapacity_ = static_cast<uint32_t>(wanted);
  if (limit_ && BytesHeld() > limit_) {
    Finish();
    return false;
  }
  return true;
}
uint64_t Sorter::BytesHeld() const {
  return uint64_t{entryCapacity_} * sizeof(Entry) + uint64_t{chunkCount_} * itemsPerChunk_ * slotSize_ +
         uint64_t{chunkCapacity_} * 4u;
}

bool Sorter::GrowEntries() {
  const uint64_t next = entryCapacity_ ? uint64_t{entryCapacity_} * 2 : 64;
  if (next > 0x0FFFFFFFu) return false;  // 16-byte entries within one 4 GiB block
  if (limit_ && BytesHeld() + (next - entryCapacity_) * sizeof(Entry) > limit_) return false;
  const uint32_t old = entries_ ? platform::CageOffset(entries_) : 0;
  const uint32_t offset = platform::CageRealloc(old, static_cast<uint32_t>(next * sizeof(Entry)));
  if (!offset) return false;
  entries_ = static_cast<Entry*>(platform::CagePtr(offset));
  entryCapacity_ = static_cast<uint32_t>(next);
  return true;
}

bool Sorter::Grow() {
  if (limit_ && BytesHeld() + uint64_t{itemsPerChunk_} * slotSize_ + 4 > limit_) return false;
  if (chunkCount_ == chunkCapacity_) {
    const uint32_t capacity = chunkCapacity_ ? chunkCapacity_ * 2 : 64;
    const uint32_t old = chunks_ ? platform::CageOffset(chunks_) : 0;
    const uint32_t offset = platform::CageRealloc(old, capacity * 4u);
    if (!offset) return false;
    chunks_ = static_cast<uint32_t*>(platform::CagePtr(offset));
    chunkCapacity_ = capacity;
  }
  const uint32_t chunk = platform::CageAlloc(itemsPerChunk_ * slotSize_);
  if (!chunk) return false;
  chunks_[chunkCount_++] = chunk;
  return true;
}

const uint8_t* Sorter::ItemAt(uint32_t n) const {
  return static_cast<const uint8_t*>(platform::CagePtr(chunks_[n / itemsPerChunk_])) +
         uint64_t{n % itemsPerChunk_} * slotSize_;
}

uint64_t Sorter::Chunk(const uint8_t* item, uint32_t depth) const {
  uint16_t k = 0;
  while (k + 1 < keyCount_ && keyStart_[k + 1] <= depth) ++k;
  if (depth + 8 <= keyStart_[k + 1] && !(keys_[k].flags & kSortInt32)) {  // 8 bytes of one text or byte key
    const uint8_t* p = item + keys_[k].offset + (depth - keyStart_[k]);
    const uint8_t* m = map_[k];
    uint64_t v = 0;
    for (uint32_t i = 0; i < 8; ++i) v = v << 8 | m[p[i]];
    return v;
  }
  uint64_t v = 0;
  uint32_t got = 0;
  for (; k < keyCount_ && got < 8; ++k) {
    const SortKey& key = keys_[k];
    const uint8_t* p = item + key.offset;
    uint32_t pos = depth + got - keyStart_[k];
    if (key.flags & kSortInt32) {
      uint32_t u = static_cast<uint32_t>(LoadInt32(p)) ^ 0x80000000u;
      if (key.flags & kSortDescending) u = ~u;
      for (; pos < 4 && got < 8; ++pos, ++got) v = v << 8 | ((u >> (24 - 8 * pos)) & 0xFF);
    } else {
      const uint8_t* m = map_[k];
      const uint32_t length = key.length;
      for (; pos < length && got < 8; ++pos, ++got) v = v << 8 | m[p[pos]];
    }
  }
  return got == 0 ? 0 : got == 8 ? v : v << (8 * (8 - got));
}

bool Sorter::Add(const void* item) {
  if (itemSize_ == 0) return false;
  if (count_ == entryCapacity_ && !GrowEntries()) return false;
  if (count_ == uint64_t{chunkCount_} * itemsPerChunk_ && !Grow()) return false;
  auto* slot = const_cast<uint8_t*>(ItemAt(count_));
  std::memcpy(slot, item, itemSize_);
  entries_[count_] = Entry{Chunk(slot, 0), count_, 0};
  ++count_;
  sorted_ = false;
  return true;
}

int Sorter::Compare(const uint8_t* x, const uint8_t* y) const {
  for (uint32_t depth = 0; depth < keyStart_[keyCount_]; depth += 8) {
    const uint64_t a = Chunk(x, depth), b = Chunk(y, depth);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Entries are kept in groups: a group starts at an entry marked 1 and holds
// the entries up to the next mark; the sort strings of one group agree on
// every byte before the depth being ordered. At each depth every group of
// more than one entry is sorted by {its 8 bytes there, arrival} and split
// where the 8 bytes change; the groups still larger than one load their next
// 8 bytes. Equal strings end as one group in arrival order.
void Sorter::Order() {
  if (count_ == 0) return;
  Entry* const e = entries_;
  const uint32_t n = count_;
  if (deepened_)  // items were added after an earlier walk: back to depth 0
    for (uint32_t i = 0; i < n; ++i) e[i].prefix = Chunk(ItemAt(e[i].item), 0);
  deepened_ = false;
  for (uint32_t i = 0; i < n; ++i) e[i].group = 0;
  e[0].group = 1;
  const uint32_t length = keyStart_[keyCount_];
  auto less = [](const Entry& a, const Entry& b) { return a.prefix != b.prefix ? a.prefix < b.prefix : a.item < b.item; };
  auto groupEnd = [&](uint32_t i) {
    uint32_t j = i + 1;
    while (j < n && !e[j].group) ++j;
    return j;
  };
  for (uint32_t depth = 0;;) {
    bool tied = false;
    for (uint32_t i = 0; i < n;) {
      const uint32_t j = groupEnd(i);
      if (j - i > 1) {
        std::sort(e + i, e + j, less);  // moves the group's mark with its entry: set the marks anew
        e[i].group = 1;
        for (uint32_t k = i + 1; k < j; ++k) {
          e[k].group = e[k].prefix != e[k - 1].prefix;
          tied |= !e[k].group;
        }
      }
      i = j;
    }
    depth += 8;
    if (!tied || depth >= length) break;
    deepened_ = true;
    uint16_t key = 0;
    while (key + 1 < keyCount_ && keyStart_[key + 1] <= depth) ++key;
    const uint32_t at = keys_[key].offset + ((keys_[key].flags & kSortInt32) ? 0 : depth - keyStart_[key]);
    constexpr uint32_t kAhead = 16;
    for (uint32_t i = 0; i < n;) {
      const uint32_t j = groupEnd(i);
      if (j - i > 1) {
        for (uint32_t k = i; k < j; ++k) {
          if (k + kAhead < j) __builtin_prefetch(ItemAt(e[k + kAhead].item) + at);
          e[k].prefix = Chunk(ItemAt(e[k].item), depth);
        }
      }
      i = j;
    }
  }
}

int Sorter::Walk(Step step, void* context) {
  if (!sorted_) {
    Order();
    sorted_ = true;
  }
  constexpr uint32_t kAhead = 16;
  for (uint32_t i = 0; i < count_; ++i) {
    if (i + kAhead < count_) {
      const uint8_t* ahead = ItemAt(entries_[i + kAhead].item);
      __builtin_prefetch(ahead);
      if (slotSize_ > 64) __builtin_prefetch(ahead + 64);
    }
    if (const int answer = step(context, ItemAt(entries_[i].item))) return answer;
  }
  return 0;
}

void Sorter::Finish() {
  for (uint32_t i = 0; i < chunkCount_; ++i) platform::CageFree(chunks_[i]);
  if (chunks_) platform::CageFree(platform::CageOffset(chunks_));
  if (entries_) platform::CageFree(platform::CageOffset(entries_));
  chunks_ = nullptr;
  entries_ = nullptr;
  chunkCount_ = chunkCapacity_ = entryCapacity_ = count_ = 0;
  itemSize_ = keyCount_ = 0;
  sorted_ = deepened_ = false;
}

void SortOutOfMemory() {
  ErrorOutput("Swap no implementado.");
  FatalError(4414);
}

}  // namespace xrt
