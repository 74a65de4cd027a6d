/*
 * Turns the Items on the call stack into plain C values and back for native routines, and lets
 * those routines call xBase code. Reads go through Resolve and Reach and then a conversion such as
 * LongOf; writes build a temporary Item and pass it to Store or Put. The return slot is shared
 * state: results go there, and making a string or array passes through it too, so code that must
 * not disturb the answer saves it first. An evaluation runs EvalStart, EvalAddParam, EvalRun and
 * EvalEnd in that order.
 */
#include "rtl/extend.h"

#include <cstdio>
#include <cstring>

#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/numbers.h"
#include "core/array.h"
#include "core/call.h"
#include "core/raise.h"
#include "core/memory.h"
#include "core/symbols.h"

namespace xrt {
namespace {

Item staticNil{};        // the answer for a parameter beyond the count
const Item* unresolved;  // the slot before dereferencing, for ParamBufferSize

// Parameter 1 lies at frame + 2, because two slots precede the arguments: the callee, then a NIL
// or the block, as EvalItem pushes them. A number outside the range gets staticNil, so the answer
// is never null.
Item* Resolve(int n) {
  Item* slot;
  if (n == -1) slot = &ReturnSlot();
  else if (n >= 1 && n <= vm.pcount) slot = vm.frame + 1 + n;
  else {
    // Set again on each use, because ParamValue hands out a writable pointer and an earlier caller
    // may have changed it.
    staticNil.type = TY_NIL;
    slot = &staticNil;
  }
  // A side effect that ParamBufferSize relies on; the next Resolve overwrites it.
  unresolved = slot;
  return Deref(slot);
}

// The Item a read looks at: the parameter, or its element when it is an
// array (null when the index is out of range).
const Item* Reach(int n, uint32_t index) {
  // For a parameter that is not an array the index is ignored, so the default index 0 reads plain
  // values, while on an array it finds nothing.
  Item* p = Resolve(n);
  if (p->type != TY_ARRAY) return p;
  if (index == 0 || index > ArrayLength(*p)) return nullptr;
  return ArrayAt(*p, index);
}

// Blocks and NIL both come out as PT_UNDEF here; ItemType handles blocks before asking.
uint16_t PtCode(const Item& it) {
  switch (it.type) {
    case TY_STRING: case TY_MEMO: return PT_CHARACTER;
    case TY_INTEGER: case TY_DOUBLE: return PT_NUMERIC;
    case TY_LOGICAL: return PT_LOGICAL;
    case TY_DATE: return PT_DATE;
    case TY_ARRAY: return PT_ARRAY;
    default: return PT_UNDEF;
  }
}

// A date counts as its day number; types other than numbers and dates give 0.
int32_t LongOf(const Item& it) {
  if (it.type == TY_INTEGER || it.type == TY_DATE) return it.v.i;
  if (it.type == TY_DOUBLE) return IntOf(it);
  return 0;
}

double DoubleOf(const Item& it) {
  if (it.type == TY_INTEGER || it.type == TY_DATE) return it.v.i;
  if (it.type == TY_DOUBLE) return it.v.d;
  return 0.0;
}

// Makes values the Store and ItemPut families share.
Item IntegerItem(int32_t v, uint16_t width) {
  // The Return calls pass width 0, which makes ItemToText work the width out when showing the
  // number; the Store and ItemPut calls pass 10.
  Item it{};
  it.type = TY_INTEGER;
  it.width = width;
  it.v.i = v;
  return it;
}
Item DoubleItem(double v, uint16_t decimals) {
  Item it{};
  it.type = TY_DOUBLE;
  it.decimals = decimals;
  it.v.d = v;
  return it;
}
// Folds any nonzero value to 1, so 5 is stored as 1.
Item LogicalItem(int v) {
  Item it{};
  it.type = TY_LOGICAL;
  it.v.i = v != 0;
  return it;
}
// Null, or text shorter than 8 characters, gives day 0, the empty date.
Item DateItem(const char* yyyymmdd) {
  Item it{};
  it.type = TY_DATE;
  it.v.i = yyyymmdd ? KeyToDate(yyyymmdd, static_cast<uint32_t>(std::strlen(yyyymmdd))) : 0;
  return it;
}
// Making a string or an array passes through the return slot, which holds
// the running native's answer: a keeper holds that answer for its scope and
// puts it back at the end, so the extend calls leave the answer alone.
class ReturnKeeper {
 public:
  ReturnKeeper() : answer_(&ReturnSlot()) {}
  ~ReturnKeeper() { ReturnSlot() = *answer_.get(); }
  // Not copyable: a second keeper would write the saved answer back a second time, at the end of
  // its own scope.
  ReturnKeeper(const ReturnKeeper&) = delete;
  ReturnKeeper& operator=(const ReturnKeeper&) = delete;

 private:
  HeldItem answer_;
};

// Null bytes give an empty string whatever len says. Callers wrap this in a ReturnKeeper, since it
// runs over the return slot.
Item StringItem(const char* bytes, uint32_t len) {
  Item it;
  MakeString(it, bytes ? bytes : "", bytes ? len : 0);
  return it;
}

// With two parameters passed, a store to parameter 3 does nothing and still answers 0; only a
// refused array element answers 1. Parameter -1 writes the return slot.
int Store(const Item& value, int n, uint32_t index) {
  if (n > vm.pcount || n == 0 || n < -1) return 0;
  Item* p = Resolve(n);
  // An array is written by element and never replaced whole, so leaving the index at its default 0
  // fails here.
  if (p->type == TY_ARRAY) return ArraySet(*p, index, value) ? 0 : 1;
  *p = value;
  return 0;
}

// The old handle is gone afterwards, so callers must go on with the one returned. A null h is fine
// and simply creates a new handle.
ItemHandle Put(ItemHandle h, const Item& value) {
  ItemRelease(h);
  return HoldItem(&value);
}

}  // namespace

uint16_t ParamInfo(int n) {
  if (n == 0) return vm.pcount;
  return PtCode(*Resolve(n));
}

// Index 0 asks for the length instead of a type code, but only when the parameter is an array.
uint16_t ParamArrayInfo(int n, uint32_t index) {
  Item* p = Resolve(n);
  if (p->type != TY_ARRAY) return PtCode(*p);
  if (index == 0) return static_cast<uint16_t>(ArrayLength(*p));
  if (index > ArrayLength(*p)) return PT_UNDEF;
  return PtCode(*ArrayAt(*p, index));
}

// Null separates a non-string from an empty string; ParamLength answers 0 for both.
const char* ParamString(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  return it && it->IsString() ? StringBytes(*it) : nullptr;
}

uint32_t ParamLength(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  return it && it->IsString() ? it->StringLength() : 0;
}

// The size counts the closing NUL, so a 10-character string gives 11.
uint32_t ParamBufferSize(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  if (!it || !it->IsString()) return 0;
  // Looks at the slot as passed: a string reached inside an array that was passed by value answers
  // 0, while one reached through a reference gets its size. Reach must run first, as it sets this
  // slot.
  if (!unresolved->IsString() && !unresolved->IsRef()) return 0;
  return it->StringLength() + 1;
}

int16_t ParamInt(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  return it ? IntOf16(*it) : 0;
}

int32_t ParamLong(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  return it ? LongOf(*it) : 0;
}

double ParamDouble(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  return it ? DoubleOf(*it) : 0.0;
}

// Only a logical can be true here; the number 1 reads as 0.
int ParamLogical(int n, uint32_t index) {
  const Item* it = Reach(n, index);
  return it && it->type == TY_LOGICAL ? it->v.i != 0 : 0;
}

const char* ParamDate(int n, uint32_t index) {
  static char buffer[9];
  const Item* it = Reach(n, index);
  if (!it) return nullptr;
  // An integer is taken as a day number, just like a date; a double gives blanks.
  if (it->type == TY_INTEGER || it->type == TY_DATE) DateToKey(it->v.i, buffer);
  else std::memset(buffer, ' ', 8);
  // DateToKey writes 8 characters without a NUL, hence the ninth byte.
  buffer[8] = 0;
  return buffer;
}

void ReturnString(const char* bytes, uint32_t length) {
  char* buf = NewString(length);
  if (length) std::memcpy(buf, bytes, length);
}
void ReturnInt(int16_t v) { ReturnSlot() = IntegerItem(v, 0); }
void ReturnLong(int32_t v) { ReturnSlot() = IntegerItem(v, 0); }
void ReturnLongAsDouble(int32_t v) { ReturnSlot() = DoubleItem(v, 0); }
// Carries the current decimals setting with the value, unlike ReturnLongAsDouble, which fixes it
// at 0.
void ReturnDouble(double v) { ReturnSlot() = DoubleItem(v, SetDecimals()); }
void ReturnDate(const char* yyyymmdd) { ReturnSlot() = DateItem(yyyymmdd); }
void ReturnNil() {}
void ReturnArray(uint32_t count) { NewArray(count); }

int StoreString(const char* text, int n, uint32_t index) {
  return StoreStringLen(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, n, index);
}
int StoreStringLen(const char* bytes, uint32_t length, int n, uint32_t index) {
  HeldItem value(nullptr);  // reachable while the store resolves
  {
    // This scope must close before Store runs: the keeper puts the old answer back at its end, and
    // with n = -1 that would wipe out the string just stored.
    ReturnKeeper keep;
    *value.get() = StringItem(bytes, length);
  }
  return Store(*value.get(), n, index);
}
int StoreInt(int16_t v, int n, uint32_t index) { return Store(IntegerItem(v, 10), n, index); }
int StoreLong(int32_t v, int n, uint32_t index) { return Store(IntegerItem(v, 10), n, index); }
int StoreLongAsDouble(int32_t v, int n, uint32_t index) { return Store(DoubleItem(v, 0), n, index); }
int StoreDouble(double v, int n, uint32_t index) { return Store(DoubleItem(v, SetDecimals()), n, index); }
int StoreLogical(int v, int n, uint32_t index) { return Store(LogicalItem(v), n, index); }
int StoreDate(const char* yyyymmdd, int n, uint32_t index) { return Store(DateItem(yyyymmdd), n, index); }

ItemHandle ItemNew(const Item* item) { return HoldItem(item); }

// Accepting null lets the ItemPut calls start from no handle at all.
int ItemRelease(ItemHandle h) {
  if (!h) return 0;
  ReleaseHeldItem(h);
  return 1;
}

// Copies the value into the return slot; the handle stays held and is still the caller's to
// release.
ItemHandle ItemReturn(ItemHandle h) {
  if (h) ReturnSlot() = *h;
  return h;
}

// Takes the slot as it stands, without the Deref that Resolve does. Here -1 does not mean the
// return slot.
ItemHandle ParamItem(int n) {
  if (n >= 1 && n <= vm.pcount) return HoldItem(vm.frame + 1 + n);
  return HoldItem(nullptr);
}

// A double answers 2 + 2048 = 2050, so callers should test for PT_NUMERIC with a mask and not for
// equality.
uint16_t ItemType(ItemHandle h) {
  if (h->type == TY_BLOCK) return PT_BLOCK;
  if (h->type == TY_DOUBLE) return PT_NUMERIC | PT_DOUBLE;
  return PtCode(*h);
}

// For a number this is the display width, not a byte count: a value from ItemPutLong answers 10.
uint32_t ItemSize(ItemHandle h) {
  if (h->IsNumeric()) return h->width;
  if (h->IsString()) return h->StringLength();
  if (h->type == TY_ARRAY) return ArrayLength(*h);
  return 0;
}

ItemHandle ItemPutLogical(ItemHandle h, int v) { return Put(h, LogicalItem(v)); }
ItemHandle ItemPutInt(ItemHandle h, int16_t v) { return Put(h, IntegerItem(v, 10)); }
ItemHandle ItemPutLong(ItemHandle h, int32_t v) { return Put(h, IntegerItem(v, 10)); }
ItemHandle ItemPutLongAsDouble(ItemHandle h, int32_t v) { return Put(h, DoubleItem(v, 0)); }
ItemHandle ItemPutDouble(ItemHandle h, double v) { return Put(h, DoubleItem(v, SetDecimals())); }
ItemHandle ItemPutDate(ItemHandle h, const char* yyyymmdd) { return Put(h, DateItem(yyyymmdd)); }
ItemHandle ItemPutString(ItemHandle h, const char* text) {
  return ItemPutStringLen(h, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}
// The old handle is released before the bytes are copied, so bytes must not point into the string
// h holds.
ItemHandle ItemPutStringLen(ItemHandle h, const char* bytes, uint32_t length) {
  ItemRelease(h);
  ItemHandle fresh = HoldItem(nullptr);
  ReturnKeeper keep;
  *fresh = StringItem(bytes, length);
  return fresh;
}

uint32_t ItemCopyString(ItemHandle h, char* buffer, uint32_t length) {
  const char* bytes = StringBytes(*h);
  uint32_t n = h->IsString() ? h->StringLength() : 0;
  // Length 0 asks for the whole string. For "abcde", 3 copies three bytes, while 0 or 9 copies
  // five; no NUL is added, and the buffer must have room for the count answered.
  if (length == 0 || length > n) length = n;
  std::memcpy(buffer, bytes, length);
  return length;
}

char* ItemGetString(ItemHandle h) {
  if (!h->IsString()) return nullptr;
  uint32_t n = h->StringLength();
  auto* p = static_cast<char*>(MemAlloc(n + 1));
  std::memcpy(p, StringBytes(*h), n);
  p[n] = 0;
  return p;
}

int ItemFreeString(char* p) {
  MemFree(p);
  return 1;
}

int ItemGetLogical(ItemHandle h) { return h->v.i; }
// A date gives 0 here although LongOf would accept it; ItemGetDayNumber is the call for dates.
int32_t ItemGetLong(ItemHandle h) { return h->type == TY_INTEGER || h->type == TY_DOUBLE ? LongOf(*h) : 0; }
double ItemGetDouble(ItemHandle h) { return h->type == TY_INTEGER || h->type == TY_DOUBLE ? DoubleOf(*h) : 0.0; }
int32_t ItemGetDayNumber(ItemHandle h) { return h->v.i; }

// The buffer needs 9 bytes. For a non-date it is left untouched, so the caller sees whatever was
// in it.
char* ItemGetDate(ItemHandle h, char* buffer) {
  if (h->type == TY_DATE) {
    DateToKey(h->v.i, buffer);
    buffer[8] = 0;
  }
  return buffer;
}

ItemHandle ItemArrayNew(uint32_t count) {
  ItemHandle h = HoldItem(nullptr);
  ReturnKeeper keep;
  // The array is built in the return slot and copied to the handle before the keeper restores the
  // earlier answer.
  NewArray(count);
  *h = ReturnSlot();
  return h;
}

// The element comes back in a new handle to be released separately; a non-array or a bad index
// gives NIL.
ItemHandle ItemArrayGet(ItemHandle h, uint32_t index) {
  Item e{};
  if (h->type != TY_ARRAY || !ArrayGet(*h, index, e)) e.type = TY_NIL;
  return HoldItem(&e);
}

// A refused store is not reported, and item remains the caller's to release.
ItemHandle ItemArraySet(ItemHandle h, uint32_t index, ItemHandle item) {
  if (h->type == TY_ARRAY) (void)ArraySet(*h, index, *item);
  return h;
}

// From here the handle belongs to info and EvalEnd releases it. The count covers arguments only,
// not slot 0.
int EvalStart(EvalInfo& info, ItemHandle item) {
  info.kind = ItemType(item);
  info.items[0] = item;
  info.count = 0;
  return 1;
}

int EvalAddParam(EvalInfo& info, ItemHandle item) {
  // A tenth argument is refused and not taken over, so its handle remains the caller's to release.
  if (info.count == 9) return 0;
  info.items[++info.count] = item;
  return 1;
}

// A function's result arrives in the return slot, a block's in the callee slot. A failed call, or
// a kind that is neither text nor block, still answers a handle that must be released.
ItemHandle EvalRun(EvalInfo& info) {
  uint16_t status = kUnwind;
  bool called = false;
  if (info.kind == PT_CHARACTER) {
    PushSymbol(FindOrCreateSymbol(StringBytes(*info.items[0])));
    PushNil();
    for (uint16_t i = 1; i <= info.count; ++i) PushItem(*info.items[i]);
    status = CallWithArgs(info.count);
    called = true;
  } else if (info.kind == PT_BLOCK) {
    PushSymbol(FindOrCreateSymbol("EVAL"));
    PushItem(*info.items[0]);
    for (uint16_t i = 1; i <= info.count; ++i) PushItem(*info.items[i]);
    status = CallProtocol(info.count, CallKind::EvalBlock);
    // The block's result replaced the callee slot, which is still on the
    // stack; it becomes the answer and the slot goes.
    ItemHandle result = HoldItem(status == 0 ? stack.top : nullptr);
    Pop();
    return result;
  }
  return HoldItem(called && status == 0 ? &ReturnSlot() : nullptr);
}

int EvalEnd(EvalInfo& info) {
  // Slot 0 is included, so a call with two arguments releases three handles. Run this once per
  // EvalStart.
  for (uint16_t i = 0; i <= info.count; ++i) ItemRelease(info.items[i]);
  info.count = 0;
  info.kind = 0;
  return 1;
}

Item* ParamValue(int n) { return Resolve(n); }

uint16_t ParamCount() { return vm.pcount; }

uint16_t EvalItem(const Item& callee, const Item* args, uint16_t count) {
  const bool block = callee.type == TY_BLOCK;
  if (!block && !callee.IsString()) {
    // Something that cannot be called is no error: the result is NIL and the status 0.
    ReturnSlot().type = TY_NIL;
    return 0;
  }
  Item* slot = PushSlot();
  *slot = callee;  // kept on the stack while the symbol is found
  if (block) {
    *slot = Item{};
    slot->type = TY_SYMBOL;
    slot->v.f.ref = platform::CageOffset(FindOrCreateSymbol("EVAL"));
    // The block takes the place that PushNil fills for a function.
    PushItem(callee);
  } else {
    char name[64];
    // Leaves room for the NUL: a 70-character name is looked up by its first 63 characters.
    const uint32_t n = callee.StringLength() < 63 ? callee.StringLength() : 63;
    UpperCopy(name, StringBytes(callee), n);
    name[n] = 0;
    DynSymbol* s = FindOrCreateSymbol(name);
    *slot = Item{};
    slot->type = TY_SYMBOL;
    slot->v.f.ref = platform::CageOffset(s);
    PushNil();
  }
  for (uint16_t i = 0; i < count; ++i) PushItem(args[i]);
  if (!block) return CallWithArgs(count);
  const uint16_t status = CallProtocol(count, CallKind::EvalBlock);
  // While unwinding, the return slot keeps what it has; the callee slot is popped either way.
  if (status != kUnwind) ReturnSlot() = *stack.top;  // the result replaced the callee slot
  Pop();
  return status;
}

uint16_t BaseError(uint16_t genCode, uint16_t subCode) {
  ReturnSlot().type = TY_NIL;
  return RaiseArgumentError(genCode, "BASE", subCode, EF_SUBSTITUTE);
}

Text ItemToText(const Item& item, bool longLogical) {
  static char buffer[64];
  switch (item.type) {
    case TY_NIL:
      return Text{"NIL", 3};
    case TY_STRING:
    case TY_MEMO:
      return Text{StringBytes(item), item.StringLength()};
    case TY_LOGICAL:
      if (longLogical) return Text{item.v.i ? ".T." : ".F.", 3};
      return Text{item.v.i ? "T" : "F", 1};
    case TY_INTEGER:
    case TY_DOUBLE: {
      static char number[0x10000];  // any 16-bit width
      Item shown = item;
      if (shown.type == TY_INTEGER) shown.decimals = 0;
      // Works on a copy, so the caller's Item keeps its own width and decimals.
      if (SetFixed() || shown.width == 0) ApplyWidthRule(shown);
      FormatNumber(item, NumberShape{shown.width, shown.decimals}, number);
      return Text{number, shown.width};
    }
    case TY_DATE:
      return Text{buffer, DateToText(buffer, item.v.i)};
    default:
      return Text{"", 0};
  }
}

}  // namespace xrt
