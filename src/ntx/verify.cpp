// Verify(): the invariants of an open order against its file.
//  1. The header's root, free list and counter equal the cached ones
//     (exclusive indexes after a flush; shared ones always).
//  2. Every page of the tree is reached once, lies inside the file and has
//     a count within capacity.
//  3. Keys are in order across the whole walk.
//  4. The free list is a chain of distinct pages inside the file that the
//     tree does not use.
//  5. With the table check: each record the condition admits has exactly
//     the key its expression gives, once, and no other record appears (a
//     unique order holds distinct keys, each on a record that has it).
//     Every such problem is listed with its record; structural damage
//     ends the check at the first, with the page it was met on.
#include <cstdio>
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

// Problems found by the table check, one a line, each with its record:
// every one of them, so that a checker can account for each.
class Problems {
 public:
  void Add(const std::string& what) { text_ += (text_.empty() ? "" : "\n") + what; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string Printable(const std::string& key) {
  std::string out;
  for (char c : key) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F && c != '"') out += c;
    else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return '"' + out + '"';
}

}  // namespace

std::string NtxVerify(WorkArea* a, unsigned n, bool table) {
  DbfArea* d = Dbf(a);
  if (n < 1 || n > d->orderCount) return "no such order";
  NtxIndex* x = OrderAt(a, n);
  const uint32_t size = FileSeek(x->file, 0, 2);
  uint8_t h[12];
  if (FileSeek(x->file, 0, 0) != 0 || FileRead32(x->file, h, 12) != 12) return "header unreadable";
  if (x->shared || !x->headerDirty) {
    if (Get32(h + 4) != x->root) return "header root " + std::to_string(Get32(h + 4)) + " differs from " + std::to_string(x->root);
    if (Get32(h + 8) != x->freeList) return "header free list " + std::to_string(Get32(h + 8)) + " differs from " + std::to_string(x->freeList);
    if (Get16(h + 2) != x->updateCounter) return "header counter differs";
  }
  if (size % kPageSize) return "file size " + std::to_string(size) + " not a multiple of the page size";
  // Pages used by the tree, each met once, inside the file, within capacity.
  std::set<uint32_t> treePages;
  std::vector<uint32_t> work{x->root};
  while (!work.empty()) {
    const uint32_t page = work.back();
    work.pop_back();
    if (page % kPageSize || page < kPageSize || uint64_t{page} + kPageSize > size)
      return "page " + std::to_string(page) + " outside the file or not on a page boundary";
    if (!treePages.insert(page).second) return "page " + std::to_string(page) + " reached twice";
    uint8_t buffer[kPageSize];
    const uint8_t* p = nullptr;
    if (ReadPage(a, x, page, buffer, &p)) return "page " + std::to_string(page) + " unreadable or damaged";
    for (unsigned i = 0; i <= PageCount(p); ++i)
      if (uint32_t child = ChildAt(p, i)) work.push_back(child);
  }
  Collector c{x, {}};
  const uint16_t savedDepth = static_cast<uint16_t>(x->depth);
  if (WalkKeys(a, x, c)) return "tree walk failed";
  x->depth = static_cast<int16_t>(savedDepth);
  for (size_t i = 1; i < c.keys.size(); ++i)
    if (CompareKeys(reinterpret_cast<const uint8_t*>(c.keys[i - 1].first.data()), reinterpret_cast<const uint8_t*>(c.keys[i].first.data()), x->keyLength, x->descending) > 0)
      return "keys out of order: key " + std::to_string(i + 1) + " " + Printable(c.keys[i].first) + " (record " +
             std::to_string(c.keys[i].second) + ") after " + Printable(c.keys[i - 1].first) + " (record " +
             std::to_string(c.keys[i - 1].second) + ")";
  std::set<uint32_t> freePages;
  for (uint32_t f = x->freeList; f; ) {
    const std::string at = "free page " + std::to_string(f);
    if (f % kPageSize || f < kPageSize || f + kPageSize > size) return at + " outside the file";
    if (treePages.count(f)) return at + " in the tree";
    if (!freePages.insert(f).second) return at + ": cycle in the free list";
    uint8_t buffer[kPageSize];
    if (FileSeek(x->file, f, 0) != f || FileRead32(x->file, buffer, kPageSize) != kPageSize) return at + " unreadable";
    const uint32_t next = Get16(buffer + 2);
    if (next + 4 > kPageSize) return at + " damaged";
    f = Get32(buffer + next);
  }
  if (!table) return "";
  // The keys against the table's records.
  Problems problems;
  std::map<uint32_t, std::string> byRecord;
  for (size_t i = 0; i < c.keys.size(); ++i) {
    auto& k = c.keys[i];
    if (x->unique && i && c.keys[i - 1].first == k.first)
      problems.Add("unique order holds " + Printable(k.first) + " twice (records " +
                   std::to_string(c.keys[i - 1].second) + " and " + std::to_string(k.second) + ")");
    if (!byRecord.emplace(k.second, k.first).second)
      problems.Add("record " + std::to_string(k.second) + " has two keys");
  }
  const uint32_t saved = d->recordNumber;
  uint32_t count = 0;
  (void)a->methods->RecCount(a, &count);
  for (uint32_t r = 1; r <= count; ++r) {
    if (ntxSuper.GoTo(a, r)) return "table unreadable at record " + std::to_string(r);
    bool included = true;
    uint8_t key[kMaxKeyLength];
    if (RecordIncluded(a, x, &included) || RecordKey(a, x, key))
      return "key evaluation failed at record " + std::to_string(r);
    std::string k(reinterpret_cast<const char*>(key), x->keyLength);
    auto it = byRecord.find(r);
    const std::string rec = "record " + std::to_string(r);
    if (it != byRecord.end() && !included) {
      problems.Add(rec + " has a key its condition excludes");
      continue;
    }
    if (!included) continue;
    if (it == byRecord.end()) {
      // A unique order holds a key on one of the records that have it, and
      // loses it when that record changes: a record without a key is right.
      if (!x->unique) problems.Add(rec + " has no key (its expression gives " + Printable(k) + ")");
    } else if (it->second != k) {
      problems.Add(rec + " has the stale key " + Printable(it->second) + ", its expression gives " + Printable(k));
    }
  }
  for (auto& e : byRecord)
    if (e.first < 1 || e.first > count)
      problems.Add("key " + Printable(e.second) + " for record " + std::to_string(e.first) + ", beyond the table's " +
                   std::to_string(count));
  (void)ntxSuper.GoTo(a, saved);
  EmptyStack(x);
  return problems.Text();
}

}  // namespace xrt
