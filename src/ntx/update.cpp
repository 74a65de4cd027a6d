// Key maintenance: the old key remembered when a record goes hot, the
// update when it goes cold, insertion with page splits and deletion with
// page release.
//
// Tree rules kept here:
//  1. Keys are in order within a page and across it: every key of an
//     entry's child subtree sorts before the entry, every key of the last
//     child slot's subtree after the page's last key.
//  2. Equal keys keep their insertion order: a new key goes after its
//     equals (insert-position descent).
//  3. Pages split into two of `half` keys each; pages are never merged. A
//     page left without keys and without a last child is freed (unless it is
//     the root) and its parent's link to it becomes 0.
//  4. A freed page is reused before the file grows.
#include "ntx/internal.h"
#include "core/raise.h"

namespace xrt {

namespace {

struct Entry {
  uint32_t child, record;
  uint8_t key[kMaxKeyLength];
};

// The keys of a page with one more inserted at p, and the child after it.
struct Combined {
  Entry entries[kPageSize / 9 + 2];
  unsigned count = 0;
  uint32_t lastChild = 0;
};

void Gather(const uint8_t* page, uint16_t keyLength, Combined& c) {
  c.count = PageCount(page);
  for (unsigned i = 0; i < c.count; ++i) {
    c.entries[i].child = ChildAt(page, i);
    c.entries[i].record = RecordAt(page, i);
    std::memcpy(c.entries[i].key, KeyAt(page, i), keyLength);
  }
  c.lastChild = ChildAt(page, c.count);
}

void Fill(uint8_t* page, const PageShape& s, const Entry* e, unsigned n, uint32_t lastChild) {
  InitPage(page, s);
  for (unsigned i = 0; i < n; ++i) {
    SetChild(page, i, e[i].child);
    SetRecord(page, i, e[i].record);
    SetKey(page, i, e[i].key, s.keyLength);
  }
  Put16(page, n);
  SetChild(page, n, lastChild);
}

}  // namespace

// Inserts {key, record, left} at the stack's top position; `right`, when
// not 0, becomes the child of the entry after it (the separator of a split
// below). Splits travel up the stack.
uint16_t InsertKey(WorkArea* a, NtxIndex* x) {
  x->headerDirty = true;
  const PageShape shape = x->Shape();
  Entry item{};
  item.record = x->currentRecord;
  std::memcpy(item.key, x->workKey, x->keyLength);
  uint32_t right = 0;
  uint8_t buffer[kPageSize];
  for (int16_t level = static_cast<int16_t>(x->depth - 1);; --level) {
    if (level < 0) {
      // The root was split: a new root over the two halves.
      uint8_t root[kPageSize];
      uint32_t at = 0;
      if (uint16_t status = AllocatePage(a, x, root, &at)) return status;
      SetChild(root, 0, item.child);
      SetRecord(root, 0, item.record);
      SetKey(root, 0, item.key, x->keyLength);
      Put16(root, 1);
      SetChild(root, 1, right);
      if (uint16_t status = WritePage(a, x, at, root)) return status;
      x->root = at;
      return 0;
    }
    const StackLevel& l = x->stack[level];
    const uint8_t* p = nullptr;
    if (uint16_t status = ReadPage(a, x, l.page, buffer, &p)) return status;
    if (p != buffer) std::memcpy(buffer, p, kPageSize);
    const unsigned count = PageCount(buffer);
    const unsigned pos = l.position > count ? count : l.position;
    if (count < x->maxKeys) {
      OpenGap(buffer, pos);
      SetChild(buffer, pos, item.child);
      SetRecord(buffer, pos, item.record);
      SetKey(buffer, pos, item.key, x->keyLength);
      if (right) SetChild(buffer, pos + 1, right);
      return WritePage(a, x, l.page, buffer);
    }
    // Split: 2h + 1 keys, h to each side, the middle one goes up.
    static Combined c;
    Gather(buffer, x->keyLength, c);
    std::memmove(&c.entries[pos + 1], &c.entries[pos], (c.count - pos) * sizeof(Entry));
    c.entries[pos] = item;
    ++c.count;
    if (right) {
      if (pos + 1 < c.count) c.entries[pos + 1].child = right;
      else c.lastChild = right;
    }
    const unsigned h = x->half;
    uint8_t sibling[kPageSize];
    uint32_t siblingAt = 0;
    if (uint16_t status = AllocatePage(a, x, sibling, &siblingAt)) return status;
    Entry separator = c.entries[h];
    Fill(sibling, shape, &c.entries[h + 1], c.count - h - 1, c.lastChild);
    Fill(buffer, shape, c.entries, h, separator.child);
    if (uint16_t status = WritePage(a, x, l.page, buffer)) return status;
    if (uint16_t status = WritePage(a, x, siblingAt, sibling)) return status;
    separator.child = l.page;
    item = separator;
    right = siblingAt;
  }
}

uint16_t DeleteKey(WorkArea* a, NtxIndex* x) {
  x->headerDirty = true;
  if (x->depth <= 0) return 0;
  uint8_t page[kPageSize];
  const uint8_t* p = nullptr;
  StackLevel* top = &x->stack[x->depth - 1];
  if (uint16_t status = ReadPage(a, x, top->page, page, &p)) return status;
  if (p != page) std::memcpy(page, p, kPageSize);
  if (top->position >= PageCount(page)) return Corrupt(a, x);
  // An entry with a child takes its in-order predecessor's key and record;
  // the predecessor is then removed from its own page, repeatedly.
  while (uint32_t child = ChildAt(page, top->position)) {
    uint8_t lower[kPageSize];
    uint32_t at = child;
    for (;;) {
      for (int16_t i = 0; i < x->depth; ++i)
        if (x->stack[i].page == at) return Corrupt(a, x);
      if (x->depth >= kMaxDepth) {
        ErrorOutput("Error DBFNTX, stack fault.\n");
        return Corrupt(a, x);
      }
      if (uint16_t status = ReadPage(a, x, at, lower, &p)) return status;
      if (p != lower) std::memcpy(lower, p, kPageSize);
      const unsigned count = PageCount(lower);
      const uint32_t last = ChildAt(lower, count);
      if (last) {
        x->stack[x->depth++] = {at, static_cast<uint16_t>(count), static_cast<uint16_t>(count)};
        at = last;
        continue;
      }
      if (count == 0) return Corrupt(a, x);
      x->stack[x->depth++] = {at, static_cast<uint16_t>(count - 1), static_cast<uint16_t>(count)};
      break;
    }
    const StackLevel& pred = x->stack[x->depth - 1];
    SetRecord(page, top->position, RecordAt(lower, pred.position));
    SetKey(page, top->position, KeyAt(lower, pred.position), x->keyLength);
    if (uint16_t status = WritePage(a, x, top->page, page)) return status;
    std::memcpy(page, lower, kPageSize);
    top = &x->stack[x->depth - 1];
  }
  ClosePosition(page, top->position);
  if (PageCount(page) == 0 && top->page != x->root && ChildAt(page, 0) == 0 && x->depth >= 2) {
    SetChild(page, 0, x->freeList);
    x->freeList = top->page;
    if (uint16_t status = WritePage(a, x, top->page, page)) return status;
    const StackLevel& parent = x->stack[x->depth - 2];
    uint8_t up[kPageSize];
    if (uint16_t status = ReadPage(a, x, parent.page, up, &p)) return status;
    if (p != up) std::memcpy(up, p, kPageSize);
    if (parent.position <= PageCount(up) && ChildAt(up, parent.position) == top->page)
      SetChild(up, parent.position, 0);
    return WritePage(a, x, parent.page, up);
  }
  return WritePage(a, x, top->page, page);
}

uint16_t UpdateOrder(WorkArea* a, NtxIndex* x, uint32_t record, bool appended) {
  if (uint16_t status = LockNtx(a, x)) return status;
  uint16_t status = 0;
  bool isNew = appended;
  bool changed = false;
  bool included = true;
  if ((status = RecordIncluded(a, x, &included))) goto done;
  if ((status = RecordKey(a, x, x->workKey))) goto done;
  if (!appended) {
    changed = CompareKeys(x->workKey, x->currentKey, x->keyLength, false) != 0;
    if (changed) EmptyStack(x);
    bool found = x->depth > 0 && !x->hasCondition;
    if (!found) {
      uint8_t old[kMaxKeyLength];
      std::memcpy(old, x->currentKey, x->keyLength);
      if ((status = FindEntry(a, x, old, x->keyLength, record, &found))) goto done;
    }
    if (found) {
      if (changed || !included) {
        if ((status = DeleteKey(a, x))) goto done;
        EmptyStack(x);
      }
    } else {
      if (!x->unique && !x->hasCondition && !x->restricted) {
        ErrorInfo e;
        e.genCode = 32;
        e.subCode = 1210;
        e.flags = EF_DEFAULT;
        e.tries = 1;
        e.filename = x->fileName.c_str();
        if ((status = AreaError(a, e))) goto done;
      }
      if (included) isNew = true;
    }
  }
  if (!included) {
    x->currentRecord = record;
    EmptyStack(x);
    x->headerDirty = true;
  }
  std::memcpy(x->currentKey, x->workKey, x->keyLength);
  if ((isNew || changed) && included) {
    x->currentRecord = record;
    EmptyStack(x);
    bool present = false;
    if (x->unique) {
      uint32_t r = 0;
      uint8_t key[kMaxKeyLength];
      std::memcpy(key, x->workKey, x->keyLength);
      if ((status = Descend(a, x, key, x->keyLength, Mode::Exact, &r))) goto done;
      present = r != 0;
      std::memcpy(x->currentKey, key, x->keyLength);
      x->currentRecord = record;
    }
    if (!present) {
      uint32_t ignored = 0;
      if ((status = Descend(a, x, x->workKey, x->keyLength, Mode::Insert, &ignored))) goto done;
      x->currentRecord = record;
      if ((status = InsertKey(a, x))) goto done;
    }
    EmptyStack(x);
    x->headerDirty = true;
  }
done:
  if (x->shared) {
    ++x->updateCounter;
    uint16_t written = WriteHeaderPrefix(a, x);
    if (!written) x->headerDirty = false;
    uint16_t unlocked = UnlockNtx(a, x);
    if (!status) status = written ? written : unlocked;
  }
  return status;
}

uint16_t NtxGoHot(WorkArea* a) {
  if (uint16_t status = ntxSuper.GoHot(a)) return status;
  DbfArea* d = Dbf(a);
  for (unsigned i = 1; i <= d->orderCount; ++i) {
    NtxIndex* x = OrderAt(a, i);
    if (!x->shared && x->currentRecord == d->recordNumber) continue;
    if (uint16_t status = RecordKey(a, x, x->currentKey)) return status;
    x->currentRecord = d->recordNumber;
  }
  return 0;
}

// The keys and the record written are one change of a shared table.
uint16_t NtxGoCold(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (!d->hot) return ntxSuper.GoCold(a);
  if (uint16_t status = BeginChange(d)) return status;
  for (unsigned i = 1; i <= d->orderCount; ++i)
    if (uint16_t status = UpdateOrder(a, OrderAt(a, i), d->recordNumber, d->appended)) return EndChange(d, status);
  return EndChange(d, ntxSuper.GoCold(a));
}

// A shared append and the keys of the blank record are one change: the
// record never reaches the file without its keys.
uint16_t NtxAppend(WorkArea* a, uint16_t releaseLocks) {
  DbfArea* d = Dbf(a);
  if (!d->shared || d->readOnly || d->orderCount == 0) return ntxSuper.Append(a, releaseLocks);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (uint16_t status = BeginChange(d)) return status;
  uint16_t status = ntxSuper.Append(a, releaseLocks);
  if (!status) status = NtxGoCold(a);
  return EndChange(d, status);
}

}  // namespace xrt
