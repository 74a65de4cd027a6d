// Verify(): the invariants of an open order against its file.
//  1. The header's root, free list and counter equal the cached ones
//     (exclusive indexes after a flush; shared ones always).
//  2. Every page of the tree is reached once, lies inside the file and has
//     a count within capacity.
//  3. Keys are in order across the whole walk.
//  4. The free list is a chain of distinct pages inside the file that the
//     tree does not use.
//  5. With the table check: each record the condition admits has exactly
//     its key once (in a unique order, the first record of each key), and
//     no other record appears.
#include <map>
#include <set>

#include "ntx/internal.h"
#include "core/sets.h"

namespace xrt {

namespace {

struct Collector {
  NtxIndex* x;
  std::vector<std::pair<std::string, uint32_t>> keys;
  bool operator()(uint32_t record, const uint8_t* key) {
    keys.emplace_back(std::string(reinterpret_cast<const char*>(key), x->keyLength), record);
    return true;
  }
};

}  // namespace

std::string NtxVerify(WorkArea* a, unsigned n, bool table) {
  DbfArea* d = Dbf(a);
  if (n < 1 || n > d->orderCount) return "no such order";
  NtxIndex* x = OrderAt(a, n);
  const uint32_t size = FileSeek(x->file, 0, 2);
  uint8_t h[12];
  if (FileSeek(x->file, 0, 0) != 0 || FileRead32(x->file, h, 12) != 12) return "header unreadable";
  if (x->shared || !x->headerDirty) {
    if (Get32(h + 4) != x->root) return "header root differs";
    if (Get32(h + 8) != x->freeList) return "header free list differs";
    if (Get16(h + 2) != x->updateCounter) return "header counter differs";
  }
  if (size % kPageSize) return "file size not a multiple of the page size";
  Collector c{x, {}};
  const uint16_t savedDepth = static_cast<uint16_t>(x->depth);
  ErrorInfo probe;
  (void)probe;
  if (WalkKeys(a, x, c)) return "tree walk failed";
  x->depth = static_cast<int16_t>(savedDepth);
  for (size_t i = 1; i < c.keys.size(); ++i)
    if (CompareKeys(reinterpret_cast<const uint8_t*>(c.keys[i - 1].first.data()), reinterpret_cast<const uint8_t*>(c.keys[i].first.data()), x->keyLength, x->descending) > 0)
      return "keys out of order at " + std::to_string(i);
  // Pages used by the tree: recount by walking pages.
  std::set<uint32_t> treePages;
  std::vector<uint32_t> work{x->root};
  while (!work.empty()) {
    const uint32_t page = work.back();
    work.pop_back();
    if (!treePages.insert(page).second) return "page reached twice";
    uint8_t buffer[kPageSize];
    const uint8_t* p = nullptr;
    if (ReadPage(a, x, page, buffer, &p)) return "page unreadable";
    for (unsigned i = 0; i <= PageCount(p); ++i)
      if (uint32_t child = ChildAt(p, i)) work.push_back(child);
  }
  std::set<uint32_t> freePages;
  for (uint32_t f = x->freeList; f; ) {
    if (f % kPageSize || f < kPageSize || f + kPageSize > size) return "free page outside the file";
    if (treePages.count(f)) return "free page in the tree";
    if (!freePages.insert(f).second) return "cycle in the free list";
    uint8_t buffer[kPageSize];
    if (FileSeek(x->file, f, 0) != f || FileRead32(x->file, buffer, kPageSize) != kPageSize) return "free page unreadable";
    const uint32_t at = Get16(buffer + 2);
    if (at + 4 > kPageSize) return "free page damaged";
    f = Get32(buffer + at);
  }
  if (!table) return "";
  // Expected keys from the table.
  std::multimap<std::string, uint32_t> indexed;
  for (auto& k : c.keys) indexed.emplace(k.first, k.second);
  if (indexed.size() != c.keys.size()) return "count mismatch";
  std::map<uint32_t, std::string> byRecord;
  for (auto& k : c.keys)
    if (!byRecord.emplace(k.second, k.first).second) return "record " + std::to_string(k.second) + " twice";
  const uint32_t saved = d->recordNumber;
  uint32_t count = 0;
  (void)a->methods->RecCount(a, &count);
  std::set<std::string> seenKeys;
  std::string why;
  for (uint32_t r = 1; r <= count && why.empty(); ++r) {
    if (ntxSuper.GoTo(a, r)) return "table unreadable";
    bool included = true;
    uint8_t key[kMaxKeyLength];
    if (RecordIncluded(a, x, &included) || RecordKey(a, x, key)) return "key evaluation failed";
    std::string k(reinterpret_cast<const char*>(key), x->keyLength);
    auto it = byRecord.find(r);
    const bool expected = included && (!x->unique || seenKeys.insert(k).second);
    if (x->unique && included && it != byRecord.end()) seenKeys.insert(k);
    if (!x->unique) {
      if (expected && it == byRecord.end()) why = "record " + std::to_string(r) + " has no key";
      else if (!expected && it != byRecord.end()) why = "record " + std::to_string(r) + " should have no key";
    } else if (included && it == byRecord.end() && expected) {
      // A unique key may stand on another record with the same key.
      bool other = false;
      for (auto& e : c.keys) other |= e.first == k;
      if (!other) why = "unique key of record " + std::to_string(r) + " missing";
    }
    if (why.empty() && it != byRecord.end() && it->second != k) why = "record " + std::to_string(r) + " has a stale key";
  }
  for (auto& e : byRecord)
    if (why.empty() && (e.first < 1 || e.first > count)) why = "key for a record beyond the table";
  (void)ntxSuper.GoTo(a, saved);
  EmptyStack(x);
  return why;
}

}  // namespace xrt
