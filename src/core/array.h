#pragma once
// Arrays: kind-3 objects with a count, a capacity and a vector of Items.
// A new array of n elements has capacity n + 64; growing past the capacity
// makes it the new count + the old capacity + 64.
#include <cstdint>
#include <span>

#include "core/gc.h"
#include "core/item.h"

namespace xrt {

// The largest count whose element vector (with its 64 spare slots) one
// allocation can hold; sizes beyond it are refused like an exhausted heap.
inline constexpr uint32_t kArrayMaxCount = 0xFFFFFFE0u / sizeof(Item) - 64;

// A new array of n NILs in the return slot.
void NewArray(uint32_t n);
// Nested arrays in the return slot: dims[0] elements, each of them (when
// there is a further dimension) a distinct array of dims[1] elements, and so
// on. No dimensions give an empty array.
void NewNestedArray(std::span<const uint32_t> dims);
// A dimension operand: an integer, a double truncated, anything else (and a
// negative number) 0.
uint32_t DimensionOf(const Item& item);
// Grows by d NIL elements (never fails for a count that ArrayCanGrow allows).
void ArrayGrow(const Item& array, uint32_t d);
[[nodiscard]] inline bool ArrayCanGrow(const Item& array, uint32_t d) {
  return uint64_t{array.Record()->count} + d <= kArrayMaxCount;
}
// 1-based access; index 0 or above the count fails and changes nothing.
[[nodiscard]] bool ArrayGet(const Item& array, uint32_t i, Item& out);
// Stores a memo as a plain string.
[[nodiscard]] bool ArraySet(const Item& array, uint32_t i, const Item& value);
inline uint32_t ArrayLength(const Item& array) { return array.Record()->count; }
inline Item* ArrayAt(const Item& array, uint32_t i) { return array.Record()->Elements() + (i - 1); }
// An element as stored: a memo becomes a plain string.
inline void StoreElement(Item& element, const Item& value) {
  element = value;
  if (element.type == TY_MEMO) element.type = TY_STRING;
}

// ARRAY(d1, ...) and AADD(a, v) as functions.
uint16_t ARRAY();
uint16_t AADD();

}  // namespace xrt
