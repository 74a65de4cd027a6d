#pragma once
// The keys of an index build in key order: items of key length + 4 bytes
// (the key, then the record number), ordered by key (collation, reversed
// for a descending order) and then by record number.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ntx/internal.h"

namespace xrt {

class SortedKeys {
 public:
  SortedKeys(uint16_t keyLength, bool descending, uint32_t expected)
      : keyLength_(keyLength), itemSize_(keyLength + 4u), descending_(descending) {
    bytes_.reserve(size_t{expected} * itemSize_);
  }
  void Add(const uint8_t* item) { bytes_.insert(bytes_.end(), item, item + itemSize_); }
  uint32_t Count() const { return static_cast<uint32_t>(bytes_.size() / itemSize_); }
  // Calls step(item) in order; a nonzero answer stops the walk and is answered.
  template <typename Step>
  uint16_t Walk(Step step) {
    std::vector<uint32_t> order(Count());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const uint8_t* base = bytes_.data();
    std::stable_sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) {
      const uint8_t* a = base + size_t{l} * itemSize_;
      const uint8_t* b = base + size_t{r} * itemSize_;
      const int c = CompareKeys(a, b, keyLength_, descending_);
      if (c) return c < 0;
      uint32_t ra, rb;
      std::memcpy(&ra, a + keyLength_, 4);
      std::memcpy(&rb, b + keyLength_, 4);
      return ra < rb;
    });
    for (uint32_t i : order)
      if (uint16_t status = step(base + size_t{i} * itemSize_)) return status;
    return 0;
  }

 private:
  uint16_t keyLength_;
  uint32_t itemSize_;
  bool descending_;
  std::vector<uint8_t> bytes_;
};

}  // namespace xrt
