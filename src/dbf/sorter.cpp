// The record sorter. Items are copied into chunks of the cage (about 1 MiB
// each) as they arrive; Walk orders an array of 16-byte entries, one per
// item, by {an order-preserving prefix of the first key, the full keys, the
// arrival number} and then visits the items through it.
//
// The prefix is the first key's leading 8 bytes as an unsigned big-endian
// number: raw bytes for byte keys, collation weights for text keys (the
// collation compares byte by byte by weight), the integer with its sign bit
// flipped for 32-bit keys; inverted for a descending key. Equal prefixes fall
// back to comparing the items, so the prefix only ever saves work.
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
  for (uint16_t i = 0; i < keyCount_; ++i) {
    if (keys_[i].flags & (kSortInt32 | kSortBytes)) continue;
    weightAt_[i] = static_cast<uint16_t>(slotSize_ - itemSize);
    slotSize_ += keys_[i].length;
  }
  if (slotSize_ - itemSize > 0xFFFF) {
    Finish();
    return false;
  }
  itemsPerChunk_ = std::max<uint32_t>(1, kChunkBytes / slotSize_);
  limit_ = memoryLimit;
  const SortKey& first = keys_[0];
  prefixDecides_ = keyCount_ == 1 && ((first.flags & kSortInt32) || first.length <= 8);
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

uint64_t Sorter::Prefix(const uint8_t* item) const {
  const SortKey& k = keys_[0];
  const uint8_t* p = item + k.offset;
  uint64_t v = 0;
  if (k.flags & kSortInt32) {
    v = uint64_t{static_cast<uint32_t>(LoadInt32(p)) ^ 0x80000000u} << 32;
  } else {
    const uint32_t n = std::min<uint32_t>(k.length, 8);
    const bool bytes = k.flags & kSortBytes;
    const uint8_t* w = bytes ? p : item + itemSize_ + weightAt_[0];
    for (uint32_t i = 0; i < n; ++i) v = v << 8 | w[i];
    v <<= 8 * (8 - n);
  }
  return (k.flags & kSortDescending) ? ~v : v;
}

bool Sorter::Add(const void* item) {
  if (itemSize_ == 0) return false;
  if (count_ == entryCapacity_ && !GrowEntries()) return false;
  if (count_ == uint64_t{chunkCount_} * itemsPerChunk_ && !Grow()) return false;
  auto* slot = const_cast<uint8_t*>(ItemAt(count_));
  std::memcpy(slot, item, itemSize_);
  for (uint16_t i = 0; i < keyCount_; ++i) {
    if (keys_[i].flags & (kSortInt32 | kSortBytes)) continue;
    uint8_t* w = slot + itemSize_ + weightAt_[i];
    const uint8_t* p = slot + keys_[i].offset;
    for (uint16_t j = 0; j < keys_[i].length; ++j) w[j] = SpanishWeight(p[j]);
  }
  entries_[count_] = Entry{Prefix(slot), count_, 0};
  ++count_;
  sorted_ = false;
  return true;
}

int Sorter::Compare(const uint8_t* x, const uint8_t* y) const {
  for (uint16_t i = 0; i < keyCount_; ++i) {
    const SortKey& k = keys_[i];
    const uint8_t* a = x + k.offset;
    const uint8_t* b = y + k.offset;
    int c;
    if (k.flags & kSortInt32) {
      const int32_t va = LoadInt32(a), vb = LoadInt32(b);
      c = va < vb ? -1 : va > vb ? 1 : 0;
    } else if (k.flags & kSortBytes) {
      c = std::memcmp(a, b, k.length);
    } else {
      c = std::memcmp(x + itemSize_ + weightAt_[i], y + itemSize_ + weightAt_[i], k.length);
    }
    if (c) return (k.flags & kSortDescending) ? -c : c;
  }
  return 0;
}

int Sorter::Walk(Step step, void* context) {
  if (!sorted_) {
    std::sort(entries_, entries_ + count_, [this](const Entry& a, const Entry& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      if (!prefixDecides_) {
        const int c = Compare(ItemAt(a.item), ItemAt(b.item));
        if (c) return c < 0;
      }
      return a.item < b.item;
    });
    sorted_ = true;
  }
  for (uint32_t i = 0; i < count_; ++i)
    if (const int answer = step(context, ItemAt(entries_[i].item))) return answer;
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
  sorted_ = false;
}

void SortOutOfMemory() {
  ErrorOutput("Swap no implementado.");
  FatalError(4414);
}

}  // namespace xrt
