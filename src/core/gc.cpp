/*
 * Allocates collectable objects and frees those no root reaches. Allocation may start a
 * collection, which takes the whole object list as candidates, moves what it reaches from the
 * extra roots, the pool and the stack to the survivors, then frees the remaining candidates.
 * Visiting only queues arrays and blocks, and draining the queue scans their contents. The shared
 * marking pointer is set only while roots are walked.
 */
#include "core/gc.h"

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "core/stack.h"

namespace xrt {
namespace {

GcHeader* HeaderAt(uint32_t off) { return static_cast<GcHeader*>(platform::CagePtr(off)); }
GcRecord* RecordOf(GcHeader* h) { return reinterpret_cast<GcRecord*>(h + 1); }

// One collection's lists and its explicit work list of arrays and blocks
// still to scan (the collector never recurses natively).
struct Marking {
  uint32_t candidates = 0;
  uint32_t survivors = 0;
  std::vector<GcRecord*> work;
};
Marking* marking = nullptr;

// A zero newer link means h is the head, so the list variable itself must move on to the next
// object.
void Unlink(uint32_t& list, GcHeader* h) {
  if (h->newer) HeaderAt(h->newer)->older = h->older;
  else list = h->older;
  if (h->older) HeaderAt(h->older)->newer = h->newer;
}

void PushFront(uint32_t& list, GcHeader* h) {
  h->newer = 0;
  h->older = list;
  if (list) HeaderAt(list)->newer = RefOf(h);
  list = RefOf(h);
}

void Visit(GcRecord* r) {
  GcHeader* h = r->Header();
  // A flipped mark means the object was already moved, which ends cycles and keeps shared objects
  // from being queued twice.
  if (h->mark != collector.mark) return;
  h->mark = collector.mark ^ 1;
  Unlink(marking->candidates, h);
  // Survivors are linked in visiting order, so after a collection the list no longer runs by age.
  PushFront(marking->survivors, h);
  if (h->kind == GC_ARRAY || h->kind == GC_BLOCK) marking->work.push_back(r);
}

void VisitItem(const Item& item) {
  const Item* it = &item;
  if (it->type == TY_MEMVARREF) it = MemvarSlot(it->v.u16);
  else if (it->type == TY_ITEMREF) it = it->Target();
  // A reference that resolves to null, or a value without a heap body, has nothing to mark.
  if (!it || !(it->type & kBodyMask)) return;
  GcRecord* r = it->Record();
  Visit(r);
  // A borrower keeps the chain of owners of its buffer alive.
  while ((it->type & TY_STRING) && (r->flags & kStringBorrowed)) {
    r = static_cast<GcRecord*>(platform::CagePtr(r->capacity));
    Visit(r);
  }
}

void Drain() {
  while (!marking->work.empty()) {
    GcRecord* r = marking->work.back();
    marking->work.pop_back();
    if (r->Kind() == GC_ARRAY) {
      Item* e = r->Elements();
      for (uint32_t i = 0; i < r->count; ++i) VisitItem(e[i]);
    } else {
      auto* b = static_cast<BlockRecord*>(platform::CagePtr(r->data));
      // Outer locals are followed only through the detached array; the home frame is not scanned
      // from here.
      if (b->locals.type == TY_ARRAY) VisitItem(b->locals);
    }
  }
}

void FreeObject(GcHeader* h) {
  GcRecord* r = RecordOf(h);
  switch (h->kind) {
    case GC_STRING:
      if (!(r->flags & kStringBorrowed)) MemFree(platform::CagePtr(r->data));
      break;
    case GC_ARRAY:
      MemFree(platform::CagePtr(r->data));
      break;
    case GC_BLOCK: {
      auto* b = static_cast<BlockRecord*>(platform::CagePtr(r->data));
      // The pcode copy goes first, because its offset is stored in the record freed next.
      if (b && (b->flags & kBlockOwnsPcode)) MemFree(platform::CagePtr(b->pcode));
      MemFree(b);
      break;
    }
    default:
      break;
  }
  MemFree(h);
  --collector.objectCount;
}

void FreeList(uint32_t list) {
  while (list) {
    GcHeader* h = HeaderAt(list);
    // The link is read before FreeObject releases the header that holds it.
    list = h->older;
    FreeObject(h);
  }
}

}  // namespace

GcRecord* NewGcObject(uint8_t kind) {
  // Collecting before the allocation means the new, still unrooted object cannot be swept by this
  // call.
  CollectIfDue();
  auto* h = static_cast<GcHeader*>(MemAllocZero(sizeof(GcHeader) + sizeof(GcRecord)));
  h->kind = kind;
  h->mark = collector.mark;
  PushFront(collector.newest, h);
  ++collector.objectCount;
  return RecordOf(h);
}

void MaterializeString(GcRecord* r) {
  auto* buf = static_cast<char*>(MemAlloc(r->count + 1));
  std::memcpy(buf, platform::CagePtr(r->data), r->count);
  buf[r->count] = 0;
  r->data = RefOf(buf);
  r->flags &= ~kStringBorrowed;
  // Capacity held the owner's offset while borrowed; now it is a size again, 6 for a string of 5
  // bytes.
  r->capacity = r->count + 1;
}

void MarkItem(const Item& item) {
  // Outside the marking phase there are no lists to move objects between, so the call does
  // nothing.
  if (!marking) return;
  VisitItem(item);
  Drain();
}

void CollectIfDue() {
  if (!collector.newest) return;
#if !defined(XRT_STRESS)
  if (!collector.collectNow && memory.bytesInUse - collector.lastLevel < CollectPace()) return;
#endif
  collector.collectNow = false;
  Marking m;
  m.candidates = collector.newest;
  collector.newest = 0;
  marking = &m;
  if (collector.markExtraRoots) collector.markExtraRoots();
  for (Item* it = pool.high; it > pool.lowWater; --it) VisitItem(*it);
  Drain();
  for (Item* it = stack.base; it <= stack.top; ++it) VisitItem(*it);
  Drain();
  marking = nullptr;
  FreeList(m.candidates);
  collector.newest = m.survivors;
  // With mark 0, survivors now carry 1; making 1 current lets new objects match them.
  collector.mark ^= 1;
  collector.lastLevel = memory.bytesInUse;
  ++collector.collections;
}

void ForceCollection() {
  collector.collectNow = true;
  CollectIfDue();
}

void FreeAllObjects() {
  FreeList(collector.newest);
  collector.newest = 0;
}

bool GcVerify() {
  // newer holds the offset of the previous node, which each header must name as its newer
  // neighbour; the first must name 0.
  uint32_t newer = 0, count = 0;
  for (uint32_t off = collector.newest; off; off = HeaderAt(off)->older) {
    GcHeader* h = HeaderAt(off);
    if (h->newer != newer || h->kind < GC_STRING || h->kind > GC_BLOCK) return false;
    if (h->mark != collector.mark) return false;
    newer = off;
    ++count;
  }
  return count == collector.objectCount;
}

}  // namespace xrt
