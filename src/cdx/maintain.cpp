// Key maintenance: the old key remembered when a record becomes hot, the
// old key deleted and the new one inserted when it goes cold.
//
// Tree rules kept here:
//  1. Every interior entry carries the greatest (key, record) of its child's
//     subtree; keys are in ascending (key, record) order across the leaf
//     chain, whatever the descending flag.
//  2. A leaf is re-encoded whole after every change, so each key is
//     compressed against its actual neighbour.
//  3. A node that no longer fits is split into pieces that do: the first
//     piece keeps the node's offset, the others take new nodes to its
//     right, and the parent gets one entry per piece. The root never moves:
//     when it splits, all pieces go to new nodes and the root becomes an
//     interior node over them.
//  4. An emptied node is unlinked from its siblings, put on the free list
//     and its entry removed from the parent; an emptied root becomes an
//     empty root leaf.
#include <cstring>

#include "cdx/internal.h"
#include "core/stack.h"

namespace xrt {

namespace {

struct Piece {
  uint16_t from, to;
};

bool PatchLink(CdxFile* f, uint32_t offset, unsigned field, uint32_t value) {
  if (offset == kNoNode) return true;
  uint8_t node[kNodeSize];
  if (!ReadNode(f, offset, node)) {
    MarkFault(f);
    return false;
  }
  PutU32(node + field, value);
  WriteNode(f, offset, node);
  return true;
}

// Writes {key, record} into the ancestors' entries from `level` - 1 upward
// while the changed entry is its node's last.
bool UpdateSeparators(CdxTag* t, int level, const uint8_t* key, uint32_t record) {
  const uint16_t kl = t->keyLength;
  for (int i = level - 1; i >= 0; --i) {
    const CdxLevel& lv = t->stack[static_cast<size_t>(i)];
    uint8_t node[kNodeSize];
    if (!ReadNode(t->file, lv.offset, node)) {
      MarkFault(t->file);
      return false;
    }
    const uint16_t count = GetU16(node + 2);
    if (lv.position >= count) {
      MarkFault(t->file);
      return false;
    }
    uint8_t* entry = node + kInteriorHeader + size_t{lv.position} * (kl + 8u);
    if (std::memcmp(entry, key, kl) == 0 && GetBE32(entry + kl) == record) return true;
    std::memcpy(entry, key, kl);
    PutBE32(entry + kl, record);
    WriteNode(t->file, lv.offset, node);
    if (lv.position + 1u != count) return true;
  }
  return true;
}

bool StoreInterior(CdxTag* t, int level, InteriorImage& img);

// Gives pieces their nodes (the first keeps `offset` unless the node is
// the root), links them and answers the entries for the parent.
template <typename Encode, typename LastOf>
bool PlacePieces(CdxTag* t, int level, uint32_t offset, bool isRoot, uint32_t left, uint32_t right,
                 const std::vector<Piece>& pieces, Encode encode, LastOf lastOf, std::vector<InteriorEntry>& out) {
  CdxFile* f = t->file;
  std::vector<uint32_t> nodes(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i == 0 && !isRoot) nodes[i] = offset;
    else if (!AllocateNode(f, &nodes[i])) {
      MarkFault(f);
      return false;
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    const uint32_t l = i == 0 ? (isRoot ? kNoNode : left) : nodes[i - 1];
    const uint32_t r = i + 1 == pieces.size() ? (isRoot ? kNoNode : right) : nodes[i + 1];
    uint8_t node[kNodeSize];
    if (!encode(pieces[i], l, r, node)) {
      MarkFault(f);
      return false;
    }
    WriteNode(f, nodes[i], node);
    InteriorEntry e;
    lastOf(pieces[i], e);
    e.child = nodes[i];
    out.push_back(std::move(e));
  }
  if (!isRoot && right != kNoNode && !PatchLink(f, right, 4, nodes.back())) return false;
  (void)level;
  return true;
}

// Replaces the parent's entry for the node at `level` by `entries`.
bool ReplaceInParent(CdxTag* t, int level, std::vector<InteriorEntry>& entries) {
  const int parent = level - 1;
  const CdxLevel& lv = t->stack[static_cast<size_t>(parent)];
  uint8_t node[kNodeSize];
  InteriorImage img;
  if (!ReadNode(t->file, lv.offset, node) || !DecodeInterior(node, t->keyLength, img) ||
      lv.position >= img.entries.size()) {
    MarkFault(t->file);
    return false;
  }
  img.entries.erase(img.entries.begin() + lv.position);
  img.entries.insert(img.entries.begin() + lv.position, entries.begin(), entries.end());
  return StoreInterior(t, parent, img);
}

// Turns the root into an interior node over `entries` (all in new nodes).
bool RootOver(CdxTag* t, std::vector<InteriorEntry>& entries) {
  InteriorImage root;
  root.attributes = kAttrRoot;
  root.entries = std::move(entries);
  return StoreInterior(t, 0, root);
}

bool StoreInterior(CdxTag* t, int level, InteriorImage& img) {
  const uint16_t kl = t->keyLength;
  const uint16_t capacity = InteriorCapacity(kl);
  const uint32_t offset = t->stack[static_cast<size_t>(level)].offset;
  const bool isRoot = level == 0;
  uint8_t node[kNodeSize];
  if (img.entries.size() <= capacity) {
    if (!EncodeInterior(img, kl, node)) return false;
    WriteNode(t->file, offset, node);
    const InteriorEntry& last = img.entries.back();
    return level == 0 || UpdateSeparators(t, level, last.key.data(), last.record);
  }
  // Split into nearly equal pieces of at most `capacity` entries.
  const size_t n = img.entries.size();
  const size_t k = (n + capacity - 1) / capacity;
  std::vector<Piece> pieces;
  for (size_t i = 0, from = 0; i < k; ++i) {
    const size_t to = (i + 1 == k) ? n : from + n / k + (i < n % k ? 1 : 0);
    pieces.push_back({static_cast<uint16_t>(from), static_cast<uint16_t>(to)});
    from = to;
  }
  auto encode = [&](const Piece& p, uint32_t l, uint32_t r, uint8_t* out) {
    InteriorImage part;
    part.attributes = 0;
    part.left = l;
    part.right = r;
    part.entries.assign(img.entries.begin() + p.from, img.entries.begin() + p.to);
    return EncodeInterior(part, kl, out);
  };
  auto lastOf = [&](const Piece& p, InteriorEntry& e) {
    e.key = img.entries[p.to - 1u].key;
    e.record = img.entries[p.to - 1u].record;
  };
  std::vector<InteriorEntry> entries;
  if (!PlacePieces(t, level, offset, isRoot, img.left, img.right, pieces, encode, lastOf, entries)) return false;
  return isRoot ? RootOver(t, entries) : ReplaceInParent(t, level, entries);
}

// Splits keys [0, count) into pieces that each fit a leaf.
std::vector<Piece> LeafPieces(const CdxTag* t, const LeafImage& L) {
  const uint16_t kl = t->keyLength, c = L.count;
  auto sizeOf = [&](uint16_t from, uint16_t to) {
    uint32_t sum = 0;
    for (uint16_t i = from; i < to; ++i)
      sum += CompressedSize(i == from ? nullptr : L.Key(static_cast<uint16_t>(i - 1), kl), L.Key(i, kl), kl, t->pad,
                            L.widths);
    return sum;
  };
  const uint16_t half = static_cast<uint16_t>(c / 2);
  if (half > 0 && sizeOf(0, half) <= kLeafRoom && sizeOf(half, c) <= kLeafRoom) return {{0, half}, {half, c}};
  std::vector<Piece> pieces;
  uint16_t from = 0;
  uint32_t used = 0;
  for (uint16_t i = 0; i < c; ++i) {
    const uint32_t s = CompressedSize(i == from ? nullptr : L.Key(static_cast<uint16_t>(i - 1), kl), L.Key(i, kl), kl,
                                      t->pad, L.widths);
    if (i > from && used + s > kLeafRoom) {
      pieces.push_back({from, i});
      from = i;
      used = CompressedSize(nullptr, L.Key(i, kl), kl, t->pad, L.widths);
    } else {
      used += s;
    }
  }
  pieces.push_back({from, c});
  return pieces;
}

// Writes the changed leaf at the stack's top, splitting it when needed.
bool StoreLeaf(CdxTag* t, LeafImage& L) {
  const int level = t->depth;
  const uint32_t offset = t->stack.back().offset;
  const uint16_t kl = t->keyLength;
  uint8_t node[kNodeSize];
  if (EncodeLeaf(L, 0, L.count, kl, t->pad, node)) {
    WriteNode(t->file, offset, node);
    return level == 0 || UpdateSeparators(t, level, L.Key(static_cast<uint16_t>(L.count - 1), kl),
                                          L.records[L.count - 1u]);
  }
  const bool isRoot = level == 0;
  const std::vector<Piece> pieces = LeafPieces(t, L);
  auto encode = [&](const Piece& p, uint32_t l, uint32_t r, uint8_t* out) {
    LeafImage part = L;
    part.attributes = kAttrLeaf;
    part.left = l;
    part.right = r;
    return EncodeLeaf(part, p.from, p.to, kl, t->pad, out);
  };
  auto lastOf = [&](const Piece& p, InteriorEntry& e) {
    const uint8_t* k = L.Key(static_cast<uint16_t>(p.to - 1), kl);
    e.key.assign(k, k + kl);
    e.record = L.records[p.to - 1u];
  };
  std::vector<InteriorEntry> entries;
  if (!PlacePieces(t, level, offset, isRoot, L.left, L.right, pieces, encode, lastOf, entries)) return false;
  return isRoot ? RootOver(t, entries) : ReplaceInParent(t, level, entries);
}

// Removes the entry at the stack position of `level` (an interior level).
bool RemoveEntry(CdxTag* t, int level, const LeafWidths& widths) {
  CdxFile* f = t->file;
  const CdxLevel& lv = t->stack[static_cast<size_t>(level)];
  uint8_t node[kNodeSize];
  InteriorImage img;
  if (!ReadNode(f, lv.offset, node) || !DecodeInterior(node, t->keyLength, img) ||
      lv.position >= img.entries.size()) {
    MarkFault(f);
    return false;
  }
  img.entries.erase(img.entries.begin() + lv.position);
  if (!img.entries.empty()) return StoreInterior(t, level, img);
  if (level == 0) {
    EmptyLeaf(node, kAttrRoot | kAttrLeaf, widths);
    WriteNode(f, lv.offset, node);
    return true;
  }
  if (!PatchLink(f, img.left, 8, img.right) || !PatchLink(f, img.right, 4, img.left)) return false;
  FreeNode(f, lv.offset);
  return RemoveEntry(t, level - 1, widths);
}

}  // namespace

bool InsertCdxKey(CdxTag* t, uint32_t r) {
  const uint16_t kl = t->keyLength;
  ForgetPosition(t);
  if (t->unique && Descend(t, t->insertKey.data(), kl, kExact, 0)) {
    ForgetPosition(t);
    return true;
  }
  (void)Descend(t, t->insertKey.data(), kl, kInsertPoint, r);
  if (t->depth < 0 || t->file->fault) {
    ForgetPosition(t);
    return false;
  }
  LeafImage L = t->leaf;
  const uint16_t at = static_cast<uint16_t>(t->stack.back().position - 1);
  if (at > L.count || L.count == 0xFFFF) {
    MarkFault(t->file);
    return false;
  }
  L.keys.insert(L.keys.begin() + size_t{at} * kl, t->insertKey.begin(), t->insertKey.end());
  L.records.insert(L.records.begin() + at, r);
  ++L.count;
  L.widths = WidenFor(L.widths, r);
  const bool ok = StoreLeaf(t, L);
  ForgetPosition(t);
  return ok;
}

bool DeleteCdxKey(CdxTag* t) {
  if (t->depth < 0) return true;
  CdxFile* f = t->file;
  LeafImage L = t->leaf;
  const uint16_t position = t->stack.back().position;
  if (position < 1 || position > L.count) {
    ForgetPosition(t);
    return true;
  }
  const uint16_t kl = t->keyLength;
  const uint16_t at = static_cast<uint16_t>(position - 1);
  bool ok;
  if (L.count > 1) {
    L.keys.erase(L.keys.begin() + size_t{at} * kl, L.keys.begin() + size_t{at + 1u} * kl);
    L.records.erase(L.records.begin() + at);
    --L.count;
    ok = StoreLeaf(t, L);
  } else if (t->depth == 0) {
    uint8_t node[kNodeSize];
    EmptyLeaf(node, kAttrRoot | kAttrLeaf, L.widths);
    WriteNode(f, t->stack.back().offset, node);
    ok = true;
  } else {
    ok = PatchLink(f, L.left, 8, L.right) && PatchLink(f, L.right, 4, L.left);
    if (ok) {
      FreeNode(f, t->stack.back().offset);
      ok = RemoveEntry(t, t->depth - 1, L.widths);
    }
  }
  ForgetPosition(t);
  return ok;
}

uint16_t CdxGoHot(WorkArea* a) {
  if (uint16_t status = cdxSuper.GoHot(a)) return status;
  DbfArea* d = Dbf(a);
  for (unsigned i = 0; i < d->orderCount; ++i)
    for (CdxTag* t : FileAt(d, i)->tags) {
      t->hotRecord = 0;
      if (t->custom || !ConditionHolds(t)) continue;
      if (RecordKey(t, t->hotKey.data())) t->hotRecord = d->recordNumber;
    }
  return 0;
}

uint16_t CdxGoColdInChange(WorkArea* a);

// The keys and the record written are one change of a shared table.
uint16_t CdxGoCold(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (!d->hot) return cdxSuper.GoCold(a);
  if (uint16_t status = BeginChange(d)) return status;
  return EndChange(d, CdxGoColdInChange(a));
}

// A shared append and the keys of the blank record are one change: the
// record never reaches the file without its keys.
uint16_t CdxAppend(WorkArea* a, uint16_t releaseLocks) {
  DbfArea* d = Dbf(a);
  if (!d->shared || d->readOnly || d->orderCount == 0) return cdxSuper.Append(a, releaseLocks);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (uint16_t status = BeginChange(d)) return status;
  uint16_t status = cdxSuper.Append(a, releaseLocks);
  if (!status) status = CdxGoCold(a);
  return EndChange(d, status);
}

uint16_t CdxGoColdInChange(WorkArea* a) {
  DbfArea* d = Dbf(a);
  const bool appended = d->appended;
  const uint32_t r = d->recordNumber;
  for (unsigned i = 0; i < d->orderCount; ++i) {
    CdxFile* f = FileAt(d, i);
    for (CdxTag* t : f->tags) {
      ForgetPosition(t);
      if (t->custom) continue;
      uint16_t raised = 0;
      {
        CdxSpan span(d, f, t);
        if (!span.ok()) return 1;
        const bool included = ConditionHolds(t);
        if (!RecordKey(t, t->insertKey.data())) included ? FatalError(1240) : (void)0;
        bool settled = false;
        if (!appended && t->hotRecord) {
          const bool changed = std::memcmp(t->insertKey.data(), t->hotKey.data(), t->keyLength) != 0;
          if (changed || !included) {
            if (Descend(t, t->hotKey.data(), t->keyLength, kKeyRecord, r) == r) (void)DeleteCdxKey(t);
            else if (!t->unique && !f->fault) raised = 1;
          } else {
            settled = true;
          }
        }
        if (included && !settled && !f->fault) (void)InsertCdxKey(t, r);
        ForgetPosition(t);
        t->hotRecord = 0;
      }
      if (uint16_t status = ReportFault(d, f)) return status;
      if (raised) {
        const uint16_t status = CdxRaise(d, 32, 1210, f->fullName.c_str(), EF_DEFAULT, 0, 1);
        if (status) return status;
      }
    }
  }
  return cdxSuper.GoCold(a);
}

}  // namespace xrt
