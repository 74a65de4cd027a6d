// Verify(): the whole-file check of compound indexes.
//
// For every tag (and the directory):
//  1. Every node lies inside the file on a 512-byte boundary, belongs to
//     one tree only and is met once; the root alone has the root bit.
//  2. All leaves are at the same depth; each level's nodes are linked left
//     to right in key order, with -1 at both ends.
//  3. Each leaf decodes and is stored exactly as the encoder writes it
//     (widths, counts, free space, optimal compression).
//  4. (key, record) ascends strictly across the leaf chain; every interior
//     entry equals the greatest (key, record) below it.
//  5. The free list holds distinct, in-file nodes that no tree uses.
//  6. The directory lists exactly the file's tags by name and header.
//  7. An ordinary tag holds exactly the keys of the records its condition
//     admits; a unique tag holds distinct keys, each the key of its record.
#include <algorithm>
#include <cstring>
#include <set>

#include "cdx/internal.h"
#include "core/stack.h"

namespace xrt {

namespace {

struct Entry {
  std::vector<uint8_t> key;
  uint32_t record;
};

class TreeCheck {
 public:
  TreeCheck(CdxTag* t, std::set<uint32_t>& used, std::string& why) : t_(t), used_(used), why_(why) {}

  bool Run(std::vector<Entry>& keys) {
    keys_ = &keys;
    Entry last;
    if (!Node(t_->root, 0, true, last)) return false;
    for (auto& level : levels_) {
      for (size_t i = 0; i < level.size(); ++i) {
        const uint32_t wantLeft = i ? level[i - 1].offset : kNoNode;
        const uint32_t wantRight = i + 1 < level.size() ? level[i + 1].offset : kNoNode;
        if (level[i].left != wantLeft || level[i].right != wantRight) return Fail("sibling links", level[i].offset);
      }
    }
    return true;
  }

 private:
  struct Seen {
    uint32_t offset, left, right;
  };

  bool Fail(const char* what, uint32_t offset) {
    why_ = std::string(t_->name[0] ? t_->name : "directory") + ": " + what + " at node " + std::to_string(offset);
    return false;
  }

  bool Node(uint32_t offset, size_t depth, bool isRoot, Entry& last) {
    CdxFile* f = t_->file;
    if (depth > 64) return Fail("too deep", offset);
    if (offset % kNodeSize || offset < 2 * kNodeSize || uint64_t{offset} + kNodeSize > f->size)
      return Fail("offset outside the file", offset);
    if (!used_.insert(offset).second) return Fail("node met twice", offset);
    uint8_t node[kNodeSize];
    if (!ReadNode(f, offset, node)) return Fail("unreadable", offset);
    const uint16_t attributes = GetU16(node);
    if (((attributes & kAttrRoot) != 0) != isRoot) return Fail("root bit", offset);
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    const uint16_t kl = t_->keyLength;
    if (attributes & kAttrLeaf) {
      if (leafDepth_ < 0) leafDepth_ = static_cast<int>(depth);
      if (leafDepth_ != static_cast<int>(depth)) return Fail("leaves at different depths", offset);
      LeafImage L;
      if (!DecodeLeaf(node, kl, t_->pad, L)) return Fail("leaf does not decode", offset);
      uint8_t again[kNodeSize];
      if (!EncodeLeaf(L, 0, L.count, kl, t_->pad, again) || std::memcmp(again, node, kNodeSize) != 0)
        return Fail("leaf not stored as encoded", offset);
      if (!isRoot && L.count == 0) return Fail("empty leaf", offset);
      for (uint16_t i = 0; i < L.count; ++i) {
        Entry e{std::vector<uint8_t>(L.Key(i, kl), L.Key(i, kl) + kl), L.records[i]};
        if (!keys_->empty()) {
          const Entry& p = keys_->back();
          const int c = CompareKeys(t_->pad, p.key.data(), e.key.data(), kl);
          if (c > 0 || (c == 0 && p.record >= e.record)) return Fail("keys out of order", offset);
        }
        keys_->push_back(std::move(e));
      }
      levels_[depth].push_back({offset, L.left, L.right});
      if (L.count) last = keys_->back();
      return true;
    }
    InteriorImage img;
    if (!DecodeInterior(node, kl, img)) return Fail("interior node does not decode", offset);
    levels_[depth].push_back({offset, img.left, img.right});
    for (const InteriorEntry& e : img.entries) {
      Entry below;
      if (!Node(e.child, depth + 1, false, below)) return false;
      if (below.key != e.key || below.record != e.record) return Fail("separator differs from the key below", offset);
    }
    last = {img.entries.back().key, img.entries.back().record};
    return true;
  }

  CdxTag* t_;
  std::set<uint32_t>& used_;
  std::string& why_;
  std::vector<Entry>* keys_ = nullptr;
  std::vector<std::vector<Seen>> levels_;
  int leafDepth_ = -1;
};

bool VerifyFile(DbfArea* d, CdxFile* f, std::string& why) {
  std::set<uint32_t> used;
  std::vector<Entry> names;
  {
    TreeCheck check(&f->directory, used, why);
    if (!check.Run(names)) return false;
  }
  std::vector<std::pair<std::string, uint32_t>> listed, tags;
  for (const Entry& e : names) {
    std::string n(e.key.begin(), e.key.end());
    while (!n.empty() && n.back() == ' ') n.pop_back();
    listed.emplace_back(n, e.record);
  }
  for (const CdxTag* t : f->tags) tags.emplace_back(t->name, t->headerOffset);
  std::sort(listed.begin(), listed.end());
  std::sort(tags.begin(), tags.end());
  if (listed != tags) {
    why = "directory does not list the tags";
    return false;
  }
  uint32_t records = 0;
  (void)d->base.methods->RecCount(&d->base, &records);
  for (CdxTag* t : f->tags) {
    std::vector<Entry> keys;
    TreeCheck check(t, used, why);
    if (!check.Run(keys)) return false;
    if (t->custom) continue;
    std::vector<Entry> expected;
    std::vector<uint8_t> key(t->keyLength);
    for (uint32_t r = 1; r <= records; ++r) {
      if (cdxSuper.GoTo(&d->base, r)) return false;
      if (!ConditionHolds(t)) continue;
      if (!RecordKey(t, key.data())) return false;
      expected.push_back({key, r});
    }
    auto less = [&](const Entry& x, const Entry& y) {
      const int c = CompareKeys(t->pad, x.key.data(), y.key.data(), t->keyLength);
      return c ? c < 0 : x.record < y.record;
    };
    std::sort(expected.begin(), expected.end(), less);
    auto same = [](const Entry& x, const Entry& y) { return x.key == y.key && x.record == y.record; };
    if (!t->unique) {
      if (keys.size() != expected.size() || !std::equal(keys.begin(), keys.end(), expected.begin(), same)) {
        why = std::string(t->name) + ": keys differ from the table (" + std::to_string(keys.size()) + " held, " +
              std::to_string(expected.size()) + " expected)";
        return false;
      }
      continue;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i && CompareKeys(t->pad, keys[i - 1].key.data(), keys[i].key.data(), t->keyLength) == 0) {
        why = std::string(t->name) + ": unique tag holds a key twice";
        return false;
      }
      if (!std::binary_search(expected.begin(), expected.end(), keys[i], less)) {
        why = std::string(t->name) + ": unique tag holds a key no record has";
        return false;
      }
    }
  }
  uint8_t head[4];
  if (!CdxReadAt(f, 4, head, 4)) {
    why = "header unreadable";
    return false;
  }
  std::set<uint32_t> free;
  for (uint32_t at = GetU32(head); at && at != kNoNode;) {
    if (at % kNodeSize || uint64_t{at} + kNodeSize > f->size || used.count(at) || !free.insert(at).second) {
      why = "free list damaged at " + std::to_string(at);
      return false;
    }
    uint8_t node[kNodeSize];
    if (!ReadNode(f, at, node)) {
      why = "free node unreadable";
      return false;
    }
    at = GetU32(node + 4);
  }
  return true;
}

}  // namespace

bool CdxVerify(WorkArea* a, std::string* why) {
  DbfArea* d = Dbf(a);
  std::string reason;
  const uint32_t saved = d->positioned ? d->recordNumber : 0;
  bool ok = true;
  for (unsigned i = 0; ok && i < d->orderCount; ++i) {
    CdxFile* f = FileAt(d, i);
    CdxSpan span(d, f);
    if (!span.ok()) {
      reason = "lock failed";
      ok = false;
      break;
    }
    ok = VerifyFile(d, f, reason);
    for (CdxTag* t : f->tags) ForgetPosition(t);
    ForgetPosition(&f->directory);
  }
  (void)cdxSuper.GoTo(a, saved);
  if (why) *why = reason;
  return ok;
}

}  // namespace xrt
