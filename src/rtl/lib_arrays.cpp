// The array functions of the standard library. Ranges are given as a start
// (from 1; absent, 0 or less means 1) and a count (absent means to the end;
// cut at the end; 0 or less means none).
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/collate.h"
#include "rtl/library.h"
#include "core/array.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {
namespace {

struct Range {
  uint32_t first = 0, end = 0;  // 0-based, [first, end)
};

Range RangeOf(uint32_t length, int startParam, int countParam) {
  const int32_t start = IntParam(startParam, 1);
  Range r;
  r.first = start > 1 ? static_cast<uint32_t>(start - 1) : 0;
  if (r.first >= length) return Range{length, length};
  const uint32_t rest = length - r.first;
  const int32_t count = IntParam(countParam, static_cast<int32_t>(rest > INT32_MAX ? INT32_MAX : rest));
  r.end = count <= 0 ? r.first : r.first + (static_cast<uint32_t>(count) < rest ? static_cast<uint32_t>(count) : rest);
  return r;
}

// Rank of a type in the order ASORT gives values of different types.
int TypeRank(const Item& it) {
  switch (it.type) {
    case TY_NIL: return 0;
    case TY_LOGICAL: return 1;
    case TY_INTEGER: case TY_DOUBLE: return 2;
    case TY_DATE: return 3;
    case TY_STRING: case TY_MEMO: return 4;
    case TY_ARRAY: return 5;
    case TY_BLOCK: return 6;
    default: return 7;
  }
}

// ASORT's order: by type rank, then numbers by value, dates and logicals by
// value, strings by collation weight and then length. Answers a < b.
inline bool Before(const Item& a, const Item& b) {
  if (a.type == TY_INTEGER && b.type == TY_INTEGER) return a.v.i < b.v.i;
  const int ra = TypeRank(a), rb = TypeRank(b);
  if (ra != rb) return ra < rb;
  switch (ra) {
    case 1: case 3: return a.v.i < b.v.i;
    case 2: return NumberOf(&a) < NumberOf(&b);
    case 4: {
      const uint32_t la = a.StringLength(), lb = b.StringLength();
      const int c = CollateCompare(StringBytes(a), StringBytes(b), la, lb);
      return c < 0 || (c == 0 && la < lb);
    }
    default: return false;
  }
}

// A stable merge sort that stays inside its buffers whatever `less`
// answers (a block may answer anything, or stop answering).
template <typename T, typename Less>
void MergeSort(std::vector<T>& v, Less less) {
  const size_t n = v.size();
  constexpr size_t kRun = 16;
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = lo + kRun < n ? lo + kRun : n;
    for (size_t i = lo + 1; i < hi; ++i) {
      T x = v[i];
      size_t j = i;
      while (j > lo && less(x, v[j - 1])) {
        v[j] = v[j - 1];
        --j;
      }
      v[j] = x;
    }
  }
  std::vector<T> other(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &other;
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = lo + width < n ? lo + width : n;
      const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      T* in = from->data();
      T* out = to->data();
      if (mid < hi && !less(in[mid], in[mid - 1])) {  // already in order
        std::memcpy(static_cast<void*>(out + lo), in + lo, (hi - lo) * sizeof(T));
        continue;
      }
      while (i < mid && j < hi) out[k++] = less(in[j], in[i]) ? in[j++] : in[i++];
      while (i < mid) out[k++] = in[i++];
      while (j < hi) out[k++] = in[j++];
    }
    std::swap(from, to);
  }
  if (from != &v) v.swap(other);
}

// Equality as ASCAN tests it: the "=" of the language for strings (SET
// EXACT decides whether a longer element that starts with the value
// matches; an empty value matches every string), numbers, dates and
// logicals; NIL matches NIL; arrays and blocks match the same one.
bool Matches(const Item& e, const Item& x) {
  if (IsNumberItem(&e) && IsNumberItem(&x)) return NumberOf(&e) == NumberOf(&x);
  const uint16_t te = e.type & ~MEMO_BIT, tx = x.type & ~MEMO_BIT;
  if (te != tx) return false;
  switch (te) {
    case TY_NIL: return true;
    case TY_DATE: case TY_LOGICAL: return e.v.i == x.v.i;
    case TY_ARRAY: case TY_BLOCK: return e.v.ref == x.v.ref;
    case TY_STRING: {
      const uint32_t l = e.StringLength(), r = x.StringLength();
      if (r == 0) return l == 0 || !SetExact();
      if (l < r || (SetExact() && l != r)) return false;
      return CollateCompare(StringBytes(e), StringBytes(x), l, r) == 0;
    }
    default: return false;
  }
}

bool IsTrue(const Item& it) { return it.type == TY_LOGICAL && it.v.i != 0; }

uint16_t ASIZE() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY || !IsNumberItem(ParamValue(2))) return ArgError(kSubAsize);
  const int32_t n = IntParam(2, 0);
  const uint32_t want = n > 0 ? static_cast<uint32_t>(n) : 0;
  const uint32_t have = ArrayLength(*a);
  if (want > have) {
    if (!ArrayCanGrow(*a, want - have)) return TooLongError(kSubAsize);
    ArrayGrow(*a, want - have);
  } else if (want < have) {
    GcRecord* r = a->Record();
    for (uint32_t i = want; i < have; ++i) r->Elements()[i].type = TY_NIL;
    r->count = want;
  }
  ReturnItem(*a);
  return 0;
}

// ACLONE(a): a copy of a and of every array inside it, to any depth; an
// array met twice (or inside itself) is copied once, so shared parts stay
// shared and cycles stay cycles. Objects are not copied.
uint16_t ACLONE() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY) return ArgError(kSubAclone);
  std::unordered_map<uint32_t, Item> copies;  // source record -> its copy
  std::vector<std::pair<Item, Item>> work;    // (source, copy) to fill
  auto copyOf = [&](const Item& src) -> Item {
    NewArray(ArrayLength(src));  // reachable through its parent, or held below
    Item c = ReturnSlot();
    c.v.a.selfView = src.v.a.selfView;
    c.v.a.classView = 0;
    copies.emplace(src.v.ref, c);
    work.emplace_back(src, c);
    return c;
  };
  const Item top = copyOf(*a);
  HeldItem keep(&top);
  while (!work.empty()) {
    const auto [src, copy] = work.back();
    work.pop_back();
    for (uint32_t i = 1; i <= ArrayLength(src) && i <= ArrayLength(copy); ++i) {
      const Item e = *ArrayAt(src, i);
      Item value = e;
      if (e.type == TY_ARRAY && e.Record()->classHandle == 0) {
        auto found = copies.find(e.v.ref);
        value = found != copies.end() ? found->second : copyOf(e);
      }
      *ArrayAt(copy, i) = value;
    }
  }
  ReturnItem(*keep.get());
  return 0;
}

// ASCAN(a, value [, start [, count]]): the position of the first element
// that matches value, or for which a block value answers .T. (evaluated
// with the element and its position); 0 when none does.
uint16_t ASCAN() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY) return ArgError(kSubAscan);
  const Item target = *ParamValue(2);
  const Range r = RangeOf(ArrayLength(*a), 3, 4);
  for (uint32_t i = r.first; i < r.end && i < ArrayLength(*a); ++i) {
    if (target.type == TY_BLOCK) {
      Item args[2] = {*ArrayAt(*a, i + 1), Item{}};
      args[1].type = TY_INTEGER;
      args[1].width = 10;
      args[1].v.i = static_cast<int32_t>(i + 1);
      if (EvalItem(target, args, 2) != 0) return 0xFFFF;
      if (IsTrue(ReturnSlot())) {
        ReturnInteger(static_cast<int32_t>(i + 1));
        return 0;
      }
    } else if (Matches(*ArrayAt(*a, i + 1), target)) {
      ReturnInteger(static_cast<int32_t>(i + 1));
      return 0;
    }
  }
  ReturnInteger(0);
  return 0;
}

// Sorts elements [first, end) of `array` with the order block: the block
// is evaluated with two elements and answers .T. when the first goes
// before the second. The elements are sorted as a copy held for the
// collector (the block may change the array meanwhile) and written back.
uint16_t SortWithBlock(const Item& array, Range r, const Item& block) {
  const uint32_t n = r.end - r.first;
  NewArray(n);
  HeldItem copy(&ReturnSlot());
  for (uint32_t i = 0; i < n; ++i) *ArrayAt(*copy.get(), i + 1) = *ArrayAt(array, r.first + i + 1);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i + 1;
  bool failed = false;
  MergeSort(order, [&](uint32_t x, uint32_t y) {
    if (failed) return false;
    Item args[2] = {*ArrayAt(*copy.get(), x), *ArrayAt(*copy.get(), y)};
    if (EvalItem(block, args, 2) != 0) {
      failed = true;
      return false;
    }
    return IsTrue(ReturnSlot());
  });
  if (failed) return 0xFFFF;
  for (uint32_t i = 0; i < n && r.first + i < ArrayLength(array); ++i)
    *ArrayAt(array, r.first + i + 1) = *ArrayAt(*copy.get(), order[i]);
  return 0;
}

bool AllStrings(const Item& array, Range r) {
  for (uint32_t i = r.first; i < r.end; ++i)
    if (!IsTextItem(ArrayAt(array, i + 1))) return false;
  return true;
}

// Strings alone sort on keys of their collation weights, made once per
// element: the same order as Before, without weighing bytes at every
// comparison.
void SortStrings(const Item& array, Range r) {
  static const auto weights = [] {
    std::array<char, 256> w{};
    for (int c = 0; c < 256; ++c) w[static_cast<size_t>(c)] = static_cast<char>(SpanishWeight(static_cast<uint8_t>(c)));
    return w;
  }();
  const uint32_t n = r.end - r.first;
  Item* e = ArrayAt(array, r.first + 1);
  std::vector<std::string> keys(n);
  for (uint32_t i = 0; i < n; ++i) {
    const char* b = StringBytes(e[i]);
    std::string& k = keys[i];
    k.resize(e[i].StringLength());
    for (size_t j = 0; j < k.size(); ++j) k[j] = weights[static_cast<uint8_t>(b[j])];
  }
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  MergeSort(order, [&](uint32_t x, uint32_t y) { return keys[x] < keys[y]; });
  std::vector<Item> sorted(n);
  for (uint32_t i = 0; i < n; ++i) sorted[i] = e[order[i]];
  std::memcpy(static_cast<void*>(e), sorted.data(), n * sizeof(Item));
}

// ASORT(a [, start [, count [, block]]]): sorts in place, stably; answers a.
uint16_t ASORT() {
  Item* a = ParamValue(1);
  const Item* block = ParamValue(4);
  if (a->type != TY_ARRAY || (block->type != TY_NIL && block->type != TY_BLOCK)) return ArgError(kSubAsort);
  const Item array = *a;
  const Range r = RangeOf(ArrayLength(array), 2, 3);
  if (r.end - r.first > 1) {
    if (block->type == TY_BLOCK) {
      const Item b = *block;
      if (SortWithBlock(array, r, b) != 0) return 0xFFFF;
    } else if (AllStrings(array, r)) {
      SortStrings(array, r);
    } else {
      // No evaluation and no allocation from the cage: nothing collects.
      Item* e = ArrayAt(array, r.first + 1);
      std::vector<Item> v(e, e + (r.end - r.first));
      MergeSort(v, [](const Item& x, const Item& y) { return Before(x, y); });
      std::memcpy(static_cast<void*>(e), v.data(), v.size() * sizeof(Item));
    }
  }
  ReturnItem(array);
  return 0;
}

// AEVAL(a, block [, start [, count]]): evaluates the block with each
// element and its position; answers a.
uint16_t AEVAL() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY || ParamValue(2)->type != TY_BLOCK) return ArgError(kSubAeval);
  const Item array = *a;
  const Item block = *ParamValue(2);
  const Range r = RangeOf(ArrayLength(array), 3, 4);
  for (uint32_t i = r.first; i < r.end && i < ArrayLength(array); ++i) {
    Item args[2] = {*ArrayAt(array, i + 1), Item{}};
    args[1].type = TY_INTEGER;
    args[1].width = 10;
    args[1].v.i = static_cast<int32_t>(i + 1);
    if (EvalItem(block, args, 2) != 0) return 0xFFFF;
  }
  ReturnItem(array);
  return 0;
}

// ADEL(a, n): removes element n, moving the rest up; the last becomes NIL.
// AINS(a, n): moves elements n.. down (the last is lost); n becomes NIL.
// A position outside 1 .. length changes nothing.
template <bool Insert>
uint16_t Shift() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY || !IsNumberItem(ParamValue(2))) return ArgError(Insert ? kSubAins : kSubAdel);
  const uint32_t len = ArrayLength(*a);
  const int32_t pos = IntParam(2, 0);
  if (pos >= 1 && static_cast<uint32_t>(pos) <= len) {
    Item* e = ArrayAt(*a, 1);
    const uint32_t p = static_cast<uint32_t>(pos - 1);
    if (Insert) {
      std::memmove(static_cast<void*>(e + p + 1), e + p, (len - p - 1) * sizeof(Item));
      e[p] = Item{};
    } else {
      std::memmove(static_cast<void*>(e + p), e + p + 1, (len - p - 1) * sizeof(Item));
      e[len - 1] = Item{};
    }
  }
  ReturnItem(*a);
  return 0;
}

// ACOPY(src, dst [, start [, count [, target]]]): copies elements of src
// into dst from position target (1 when absent) on, as many as both hold;
// answers dst.
uint16_t ACOPY() {
  Item* src = ParamValue(1);
  Item* dst = ParamValue(2);
  if (src->type != TY_ARRAY || dst->type != TY_ARRAY) return ArgError(kSubAcopy);
  const Range r = RangeOf(ArrayLength(*src), 3, 4);
  const int32_t target = IntParam(5, 1);
  uint32_t to = target > 1 ? static_cast<uint32_t>(target - 1) : 0;
  const uint32_t dlen = ArrayLength(*dst);
  std::vector<Item> part;  // src and dst may be one array
  for (uint32_t i = r.first; i < r.end; ++i) part.push_back(*ArrayAt(*src, i + 1));
  for (const Item& e : part) {
    if (to >= dlen) break;
    *ArrayAt(*dst, ++to) = e;
  }
  ReturnItem(*dst);
  return 0;
}

// AFILL(a, value [, start [, count]]): answers a.
uint16_t AFILL() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY) return ArgError(kSubAfill);
  Item value = *ParamValue(2);
  if (value.type == TY_MEMO) value.type = TY_STRING;
  const Range r = RangeOf(ArrayLength(*a), 3, 4);
  for (uint32_t i = r.first; i < r.end; ++i) *ArrayAt(*a, i + 1) = value;
  ReturnItem(*a);
  return 0;
}

// ATAIL(a): the last element; NIL for an empty array.
uint16_t ATAIL() {
  Item* a = ParamValue(1);
  if (a->type != TY_ARRAY) return ArgError(kSubAtail);
  const uint32_t len = ArrayLength(*a);
  if (len) ReturnItem(*ArrayAt(*a, len));
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"ASIZE", ASIZE},   {"ACLONE", ACLONE},        {"ASCAN", ASCAN},         {"ASORT", ASORT},
    {"AEVAL", AEVAL},   {"ADEL", Shift<false>},    {"AINS", Shift<true>},    {"ACOPY", ACOPY},
    {"AFILL", AFILL},   {"ATAIL", ATAIL},
};

}  // namespace

std::span<const NativeDef> ArrayNatives() { return kNatives; }

}  // namespace xrt
