/*
 * Sets up the evaluation stack and the pool of held Items and statics, and moves values between
 * them and the return slot. New strings are built in the return slot, from which callers push or
 * copy them. StackStart must run before the rest, and after the memory manager is up, since both
 * areas are allocated from it. Numbers get their display width from ApplyWidthRule, which follows
 * SET FIXED and SET DECIMALS.
 */
#include "core/stack.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"

namespace xrt {

void StackStart() {
  auto* s = static_cast<Item*>(MemAllocZero(kStackItems * sizeof(Item)));
  stack = EvalStack{s, s, s + kStackItems - 1};
  auto* p = static_cast<Item*>(MemAllocZero(kStackItems * sizeof(Item)));
  // The pool is used from its last Item downward, so floor is the start of the allocation and the
  // pointer StackRelease has to free.
  pool = ItemPool{p + kStackItems - 1, p + kStackItems - 1, p, 0};
}

void StackRelease() {
  MemFree(pool.floor);
  MemFree(stack.base);
  stack = EvalStack{};
  pool = ItemPool{};
}

void StackExhausted() { FatalError(667); }

void PushDoubleDec(double x, uint16_t dec) {
  Item* t = PushSlot();
  t->type = TY_DOUBLE;
  t->width = 0;
  t->decimals = dec;
  t->v.d = x;
  ApplyWidthRule(*t);
}

namespace {

GcRecord* NewStringRecord(uint32_t len, uint8_t kind) {
  GcRecord* r = NewGcObject(kind);
  r->count = len;
  return r;
}

void SetStringItem(Item& it, GcRecord* r, uint32_t len) {
  it.type = TY_STRING;
  it.SetStringLength(len);
  it.v.ref = RefOf(r);
}

// A new kind-1 string of len bytes with room for `capacity` (>= len + 1).
char* NewStringWithRoom(uint32_t len, uint32_t capacity) {
  GcRecord* r = NewStringRecord(len, GC_STRING);
  // The record is unreachable until the return slot names it, so allocate
  // the buffer before anything else can collect.
  auto* buf = static_cast<char*>(MemAlloc(capacity));
  buf[len] = 0;
  r->data = RefOf(buf);
  r->capacity = capacity;
  SetStringItem(ReturnSlot(), r, len);
  return buf;
}

}  // namespace

// The string is already in the return slot when this answers; the caller fills in len bytes, and
// only the closing NUL is written here.
char* NewString(uint32_t len) { return NewStringWithRoom(len, len + 1); }

void ConcatStrings(const Item& a, const char* b, uint32_t lb) {
  GcRecord* ra = a.Record();
  uint32_t la = a.StringLength(), n = la + lb;
  // Appends in place when a's buffer has room for n bytes and the NUL: 3 + 2 bytes need a capacity
  // of at least 6. The borrowed flag must be tested before capacity, which is no longer a size
  // once the flag is set.
  if (ra->Kind() == GC_STRING && !(ra->flags & kStringBorrowed) && ra->capacity > n) {
    GcRecord* r = NewStringRecord(n, GC_STRING);  // a is an operand: it survives
    char* buf = static_cast<char*>(platform::CagePtr(ra->data));
    std::memmove(buf + la, b, lb);
    buf[n] = 0;
    r->data = ra->data;
    r->capacity = ra->capacity;
    // The new record takes over the buffer. The old one goes on reading its first la bytes, and
    // its capacity field now refers to the new record.
    ra->flags |= kStringBorrowed;
    ra->capacity = RefOf(r);
    SetStringItem(ReturnSlot(), r, n);
    return;
  }
  // Spare room never reaches past the longest string an Item may hold.
  uint32_t room = n + 1;
  // From 64 bytes on, half as much again is reserved for later appends: n = 100 gets 151 bytes, so
  // a result of up to 150 fits in place. The 64-bit sum cannot wrap.
  if (n >= 64 && n < kMaxStringLength)
    room = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{n} + n / 2, kMaxStringLength)) + 1;
  const char* bytesA = StringBytes(a);
  char* buf = NewStringWithRoom(n, room);
  std::memcpy(buf, bytesA, la);
  std::memcpy(buf + la, b, lb);
}

void MakeString(Item& out, const char* bytes, uint32_t len) {
  char* buf = NewString(len);
  if (len) std::memcpy(buf, bytes, len);
  out = ReturnSlot();
  ReturnSlot().type = TY_NIL;
}

// The bytes are not copied, so they must outlive the string. The foreign kind also keeps
// ConcatStrings from appending into them.
void SharedString(const char* bytes, uint32_t len) {
  GcRecord* r = NewStringRecord(len, GC_FOREIGN_STRING);
  r->data = RefOf(bytes);
  SetStringItem(ReturnSlot(), r, len);
}

void PushStringCopy(const char* bytes, uint32_t len) {
  char* buf = NewString(len);
  if (len) std::memmove(buf, bytes, len);
  PushItem(ReturnSlot());
}

void PushCString(const char* text) {
  PushStringCopy(text ? text : "", text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

void SetReturnInteger16(int16_t v) {
  Item& r = ReturnSlot();
  r.type = TY_INTEGER;
  r.width = 0;
  r.decimals = 0;
  r.v.i = v;
}

void SetReturnLogical(int v) {
  Item& r = ReturnSlot();
  r.type = TY_LOGICAL;
  r.v.i = v != 0;
}

void SetReturnString(const char* text) {
  uint32_t len = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  char* buf = NewString(len);
  if (len) std::memcpy(buf, text, len);
}

char* StringBytes(const Item& item) {
  if (!(item.type & kBodyMask)) FatalError(660);
  return item.Record()->Chars();
}

int16_t IntOf16(const Item& item) {
  // Only the low 16 bits are kept, so 70000 gives 4464.
  if (item.type == TY_INTEGER) return static_cast<int16_t>(item.v.i);
  if (item.type == TY_DOUBLE) return static_cast<int16_t>(IntOf(item));
  return 0;
}

int32_t IntOf(const Item& item) {
  if (item.type == TY_INTEGER) return item.v.i;
  if (item.type == TY_DOUBLE) {
    double d = item.v.d;
    // Truncate into 32 bits; values outside the range wrap as a 64-bit cut.
    if (d != d) return 0;
    // The bounds lie just inside the 64-bit range, which keeps the first cast defined;
    // 4294967297.0 becomes 1, while values beyond the bounds give 0.
    if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int32_t>(static_cast<int64_t>(d));
    return 0;
  }
  return 0;
}

void PushRef(Item* item) {
  // An existing reference is pushed as it is, so no reference to a reference is made.
  if (item->IsRef()) {
    PushItem(*item);
    return;
  }
  Item* t = PushSlot();
  t->type = TY_ITEMREF;
  t->v.ref = RefOf(item);
}

void StoreTop(Item* target) {
  Item v = *stack.top;
  Pop();
  if (v.type == TY_MEMO) v.type = TY_STRING;
  else if (v.type == TY_DOUBLE && SetFixed()) {
    // Width 0 tells ApplyWidthRule to choose a width from the value.
    v.width = 0;
    v.decimals = SetDecimals();
  }
  *Deref(target) = v;
}

void AssignTop(Item* slot) {
  if (slot->IsRef()) {
    StoreTop(slot);
    return;
  }
  // A plain slot keeps the value's width and decimals; the SET FIXED step of StoreTop applies only
  // through a reference.
  stack.top->type &= ~MEMO_BIT;
  *slot = *stack.top;
  Pop();
}

Item* HoldItem(const Item* src) {
  Item* it;
  // Released Items are reused first; while free, an Item's v.ref holds the link to the next free
  // one.
  if (pool.freeList) {
    it = static_cast<Item*>(platform::CagePtr(pool.freeList));
    pool.freeList = it->v.ref;
  } else {
    if (pool.lowWater <= pool.floor) FatalError(667);
    it = pool.lowWater--;
  }
  if (src) *it = *src;
  else it->type = TY_NIL;
  return it;
}

void ReleaseHeldItem(Item* item) {
  // Only the lowest Item handed out can be given back by moving the mark; others join the free
  // list.
  if (item == pool.lowWater + 1) {
    ++pool.lowWater;
    return;
  }
  item->type = TY_NIL;
  item->v.ref = pool.freeList;
  pool.freeList = RefOf(item);
}

Item* ReserveStatics(uint32_t n) {
  // Statics need one unbroken run, so the free list is not used. With the mark at Item 100 and n =
  // 3, it drops to 97 and the run is 98 to 100.
  if (pool.lowWater - pool.floor < static_cast<ptrdiff_t>(n)) FatalError(667);
  pool.lowWater -= n;
  Item* first = pool.lowWater + 1;
  for (uint32_t i = 0; i < n; ++i) first[i].type = TY_NIL;
  return first;
}

void ApplyWidthRule(Item& item) {
  uint16_t w = item.width, d = item.decimals;
  if (item.type == TY_DOUBLE) {
    double x = item.v.d;
    if (SetFixed()) {
      // Takes the old decimals and point off before the new ones are added below: width 12 with 3
      // decimals becomes 8, and with SET DECIMALS 2 ends as 11.
      if (d > 0 && w > 0) w = static_cast<uint16_t>(w - (d + 1));
      d = SetDecimals();
    }
    if (w == 0) {
      // A value of 3.5 with width 0 and 2 decimals gets 10 here and 13 after the decimals and
      // point are added.
      if (x >= 0 && x < 1e9) w = 10;
      else if (x > -1e9 && x < 0) w = static_cast<uint16_t>(d + 11);
      else w = 20;
    }
  } else {
    int32_t x = item.v.i;
    d = SetFixed() ? SetDecimals() : 0;
    if (w == 0) w = (x > -1000000000 && x < 1000000000) ? 10 : 20;
  }
  if (d > 0) w = static_cast<uint16_t>(w + d + 1);
  item.width = w;
  item.decimals = d;
}

}  // namespace xrt
