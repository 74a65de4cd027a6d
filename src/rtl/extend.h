#pragma once
// The extend interface: how native routines read their parameters, set
// their result, write back into by-reference parameters, keep Items alive
// through handles and call xBase code.
//
// Parameter n resolves to the frame's slot n (1 .. PCOUNT), a static NIL
// beyond the count, or the return slot for n = -1; a memvar or item
// reference is followed one level. When the resolved parameter is an array,
// reads and writes reach element `index` (1-based); index 0 or beyond the
// length reads the empty answer and fails a write.
#include <cstdint>

#include "core/item.h"

namespace xrt {

enum : uint16_t {
  PT_UNDEF = 0,
  PT_CHARACTER = 1,
  PT_NUMERIC = 2,
  PT_LOGICAL = 4,
  PT_DATE = 8,
  PT_ARRAY = 512,
  PT_BLOCK = 1024,
  PT_DOUBLE = 2048,
};

using ItemHandle = Item*;

// Queries.
uint16_t ParamInfo(int n);
uint16_t ParamArrayInfo(int n, uint32_t index);

// Reads (never fail).
const char* ParamString(int n, uint32_t index = 0);
uint32_t ParamLength(int n, uint32_t index = 0);
uint32_t ParamBufferSize(int n, uint32_t index = 0);
int16_t ParamInt(int n, uint32_t index = 0);
int32_t ParamLong(int n, uint32_t index = 0);
double ParamDouble(int n, uint32_t index = 0);
int ParamLogical(int n, uint32_t index = 0);
// YYYYMMDD in a static buffer overwritten by the next call; eight blanks
// for a non-date; null for a missing array element.
const char* ParamDate(int n, uint32_t index = 0);

// Results (each replaces the return slot).
void ReturnString(const char* bytes, uint32_t length);
void ReturnInt(int16_t v);
void ReturnLong(int32_t v);
void ReturnLongAsDouble(int32_t v);
void ReturnDouble(double v);
void ReturnDate(const char* yyyymmdd);
void ReturnNil();
void ReturnArray(uint32_t count);

// Writes into parameter n; answer 1 for a bad array index, else 0.
int StoreString(const char* text, int n, uint32_t index = 0);
int StoreStringLen(const char* bytes, uint32_t length, int n, uint32_t index = 0);
int StoreInt(int16_t v, int n, uint32_t index = 0);
int StoreLong(int32_t v, int n, uint32_t index = 0);
int StoreLongAsDouble(int32_t v, int n, uint32_t index = 0);
int StoreDouble(double v, int n, uint32_t index = 0);
int StoreLogical(int v, int n, uint32_t index = 0);
int StoreDate(const char* yyyymmdd, int n, uint32_t index = 0);

// Item handles: held Items, collector roots until released.
ItemHandle ItemNew(const Item* item);
int ItemRelease(ItemHandle h);
ItemHandle ItemReturn(ItemHandle h);
ItemHandle ParamItem(int n);
uint16_t ItemType(ItemHandle h);
uint32_t ItemSize(ItemHandle h);
ItemHandle ItemPutLogical(ItemHandle h, int v);
ItemHandle ItemPutInt(ItemHandle h, int16_t v);
ItemHandle ItemPutLong(ItemHandle h, int32_t v);
ItemHandle ItemPutLongAsDouble(ItemHandle h, int32_t v);
ItemHandle ItemPutDouble(ItemHandle h, double v);
ItemHandle ItemPutDate(ItemHandle h, const char* yyyymmdd);
ItemHandle ItemPutString(ItemHandle h, const char* text);
ItemHandle ItemPutStringLen(ItemHandle h, const char* bytes, uint32_t length);
uint32_t ItemCopyString(ItemHandle h, char* buffer, uint32_t length);
// A NUL-terminated copy to free with ItemFreeString; null for a non-string.
char* ItemGetString(ItemHandle h);
int ItemFreeString(char* p);
int ItemGetLogical(ItemHandle h);
int32_t ItemGetLong(ItemHandle h);
double ItemGetDouble(ItemHandle h);
int32_t ItemGetDayNumber(ItemHandle h);
char* ItemGetDate(ItemHandle h, char* buffer);
ItemHandle ItemArrayNew(uint32_t count);
ItemHandle ItemArrayGet(ItemHandle h, uint32_t index);
ItemHandle ItemArraySet(ItemHandle h, uint32_t index, ItemHandle item);

// Calling xBase code: slot 0 names what to call (a function name or a
// block), slots 1-9 the arguments.
struct EvalInfo {
  uint16_t kind = 0;
  ItemHandle items[10] = {};
  uint16_t count = 0;
};
int EvalStart(EvalInfo& info, ItemHandle item);
int EvalAddParam(EvalInfo& info, ItemHandle item);
ItemHandle EvalRun(EvalInfo& info);
int EvalEnd(EvalInfo& info);

// Item-level access for the library's natives: parameter n (1-based,
// dereferenced; a NIL beyond the count) and the count itself.
Item* ParamValue(int n);
uint16_t ParamCount();

// Evaluates a block (or calls the function a string names) with `count`
// arguments copied from `args`; the result is left in the return slot.
// Answers 0, or 0xFFFF when an unwinding travels out. The arguments may lie
// anywhere (the frame included): they are pushed before the call.
[[nodiscard]] uint16_t EvalItem(const Item& callee, const Item* args, uint16_t count);

// genCode, subsystem "BASE", subCode, substitution allowed.
[[nodiscard]] uint16_t BaseError(uint16_t genCode, uint16_t subCode);

// Display text of an Item in a static buffer overwritten by the next call.
struct Text {
  const char* text;
  uint32_t length;
};
Text ItemToText(const Item& item, bool longLogical);

}  // namespace xrt
