#pragma once
// The evaluation stack, the item pool, and the push, conversion and hold
// operations that every part of the machine uses.
//
// Stack rules:
//  1. Item 0 (base) is the return slot; top is the last pushed Item; an empty
//     stack has top == base. Top never passes limit.
//  2. The pool is used from its high end down: held Items and statics live
//     in (lowWater, high]; all of them are collector roots. lowWater stays
//     above floor.
#include <cstdint>

#include "core/fatal.h"
#include "core/gc.h"
#include "core/item.h"
#include "core/sets.h"

namespace xrt {

inline constexpr uint32_t kStackItems = 131170;

struct EvalStack {
  Item* base = nullptr;   // the return slot
  Item* top = nullptr;    // last pushed Item
  Item* limit = nullptr;  // base + kStackItems - 1
};
inline EvalStack stack;

struct ItemPool {
  Item* high = nullptr;      // last Item of the area
  Item* lowWater = nullptr;  // next free Item
  Item* floor = nullptr;     // first Item of the area
  uint32_t freeList = 0;     // released Items, chained through their value
};
inline ItemPool pool;

inline Item& ReturnSlot() { return *stack.base; }

// Allocates both areas; the base Item becomes NIL.
void StackStart();
// Frees both areas (before the memory manager goes).
void StackRelease();

// The memvar slot of a TY_MEMVARREF (provided by the memvar table).
Item* MemvarSlot(uint16_t slot);

[[noreturn]] void StackExhausted();

// Moves top up one Item, checking the limit; the caller writes the Item.
inline Item* PushSlot() {
  if (stack.top >= stack.limit) [[unlikely]]
    StackExhausted();
  return ++stack.top;
}
inline void Pop() { --stack.top; }
inline void PushItem(const Item& it) { *PushSlot() = it; }

inline void PushNil() { PushSlot()->type = TY_NIL; }
inline void PushLogical(int v) {
  Item* t = PushSlot();
  t->type = TY_LOGICAL;
  t->v.i = v != 0;
}
inline void PushDate(int32_t day) {
  Item* t = PushSlot();
  t->type = TY_DATE;
  t->v.i = day;
}
inline void PushInteger(int32_t v) {
  Item* t = PushSlot();
  t->type = TY_INTEGER;
  t->width = 10;
  t->decimals = 0;
  t->v.i = v;
}
inline void PushInteger16(int16_t v) { PushInteger(v); }
// Pushes a TY_SYMBOL Item (the callee slot of a call).
inline void PushSymbol(const DynSymbol* s) {
  Item* t = PushSlot();
  t->type = TY_SYMBOL;
  t->v.f.ref = platform::CageOffset(s);
  t->v.f.symbol = 0;
}
inline void PushDoubleFromInt(int32_t v) {
  Item* t = PushSlot();
  t->type = TY_DOUBLE;
  t->width = 0;
  t->decimals = 0;
  t->v.d = v;
}
inline void PushDouble(double x) {
  Item* t = PushSlot();
  t->type = TY_DOUBLE;
  t->width = 0;
  t->decimals = SetDecimals();
  t->v.d = x;
}
void PushDoubleDec(double x, uint16_t dec);

// New owned string (kind 1) in the return slot, a copy pushed.
void PushStringCopy(const char* bytes, uint32_t len);
void PushCString(const char* text);  // null gives ""
// New kind-1 string of len bytes (+ NUL) in the return slot; answers its
// buffer for filling.
char* NewString(uint32_t len);
// New kind-2 string in the return slot over bytes owned by someone else.
void SharedString(const char* bytes, uint32_t len);
// a + b as a new string in the return slot. When a owns spare capacity at
// its end the bytes are appended in place (the collector's rule 4); a new
// string of 64 bytes or more gets half its length again as spare capacity,
// so a string built by repeated appends costs linear time.
void ConcatStrings(const Item& a, const char* b, uint32_t lb);
// Makes an owned string into `out` (used where the result is not the
// return slot; the new object is reachable only through `out`).
void MakeString(Item& out, const char* bytes, uint32_t len);

void SetReturnInteger16(int16_t v);
void SetReturnLogical(int v);
void SetReturnString(const char* text);

// The data pointer of a string, array or block; anything else is fatal 660.
char* StringBytes(const Item& item);
int16_t IntOf16(const Item& item);
int32_t IntOf(const Item& item);

inline Item* Deref(Item* item) {
  if (item->type == TY_MEMVARREF) return MemvarSlot(item->v.u16);
  if (item->type == TY_ITEMREF) return item->Target();
  return item;
}
inline void PushDeref(Item* item) { PushItem(*Deref(item)); }
// Pushes the reference itself when the item is one, else a TY_ITEMREF to it.
void PushRef(Item* item);
// Pops the top into Deref(target): memo becomes string; a double gets width
// 0 and SET DECIMALS under SET FIXED.
void StoreTop(Item* target);
// Assigns the top to a variable slot: through the reference the slot holds
// (StoreTop), or else into the slot itself with the memo bit cleared.
void AssignTop(Item* slot);

// Takes a pool Item (free list first) holding a copy of src (NIL for null).
Item* HoldItem(const Item* src);
void ReleaseHeldItem(Item* item);
// Reserves n consecutive NIL Items below the low-water mark (statics);
// answers the lowest of them. Fatal 667 past the floor.
Item* ReserveStatics(uint32_t n);

void ApplyWidthRule(Item& item);

// Keeps an Item held for the life of a scope (collector safety).
class HeldItem {
 public:
  explicit HeldItem(const Item* src) : item_(HoldItem(src)) {}
  ~HeldItem() { ReleaseHeldItem(item_); }
  HeldItem(const HeldItem&) = delete;
  HeldItem& operator=(const HeldItem&) = delete;
  Item* get() const { return item_; }

 private:
  Item* item_;
};

}  // namespace xrt
