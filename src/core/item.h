#pragma once
// The Item: the 16-byte value cell of every value of the language.
//
//   offset  size  field
//   0       2     type word (TY_*)
//   2       2     width: numbers, display width (0 = not yet known);
//                 strings, low 16 bits of the length
//   4       2     decimals: numbers, decimals shown; strings, high 16 bits
//   6       2     unused (call frames keep the high bits of the caller index)
//   8       8     value: int32 / double / day number / logical / reference;
//                 arrays use byte 12 as the self-view flag and the u16 at 14
//                 as the class view; call frames keep the running function's
//                 symbol at 12
#include <cstddef>
#include <cstdint>

#include "platform/cage.h"

namespace xrt {

enum : uint16_t {
  TY_NIL = 0x0000,
  TY_WORD = 0x0001,
  TY_INTEGER = 0x0002,
  TY_DOUBLE = 0x0008,
  TY_DATE = 0x0020,
  TY_LOGICAL = 0x0080,
  TY_SYMBOL = 0x0100,
  TY_ALIAS = 0x0200,
  TY_STRING = 0x0400,
  TY_MEMO = 0x0C00,
  MEMO_BIT = 0x0800,
  TY_BLOCK = 0x1000,
  TY_ITEMREF = 0x2000,
  TY_MEMVARREF = 0x4000,
  TY_ARRAY = 0x8000,
};

// Type masks.
inline constexpr uint16_t kNumericMask = 0x000A;
inline constexpr uint16_t kIntOrDateMask = 0x0022;
inline constexpr uint16_t kIntDateDoubleMask = 0x002A;
inline constexpr uint16_t kRefMask = 0x6000;
inline constexpr uint16_t kBodyMask = 0x9400;

// Longest string an Item may hold. The length field has 32 bits, but LEN
// and every position (AT, SUBSTR, ...) are signed 32-bit integers, so a
// string stops at 2^31 - 1 bytes: every operation that builds a string
// refuses a longer result with a string overflow (genCode 3) before it
// allocates anything.
inline constexpr uint32_t kMaxStringLength = 0x7FFFFFFF;

struct GcRecord;
struct DynSymbol;

struct Item {
  uint16_t type;
  uint16_t width;
  uint16_t decimals;
  uint16_t spare;
  union Value {
    int32_t i;      // TY_INTEGER, TY_WORD, TY_DATE, TY_LOGICAL
    double d;       // TY_DOUBLE
    uint32_t ref;   // cage offset: string/array/block record, item, symbol
    uint16_t u16;   // TY_ALIAS area, TY_MEMVARREF slot
    struct {
      uint32_t ref;
      uint8_t selfView;
      uint8_t pad;
      uint16_t classView;
    } a;            // TY_ARRAY
    struct {
      uint32_t ref;
      uint32_t symbol;  // call frames: the running function's DynSymbol
    } f;
  } v;

  bool IsNumeric() const { return type & kNumericMask; }
  bool IsString() const { return type & TY_STRING; }
  bool IsRef() const { return type & kRefMask; }
  bool HasBody() const { return type & kBodyMask; }
  uint32_t StringLength() const { return (uint32_t{decimals} << 16) | width; }
  void SetStringLength(uint32_t n) {
    width = static_cast<uint16_t>(n);
    decimals = static_cast<uint16_t>(n >> 16);
  }
  GcRecord* Record() const { return static_cast<GcRecord*>(platform::CagePtr(v.ref)); }
  Item* Target() const { return static_cast<Item*>(platform::CagePtr(v.ref)); }
  DynSymbol* Symbol() const { return static_cast<DynSymbol*>(platform::CagePtr(v.ref)); }
};

static_assert(sizeof(Item) == 16);
static_assert(offsetof(Item, type) == 0);
static_assert(offsetof(Item, width) == 2);
static_assert(offsetof(Item, decimals) == 4);
static_assert(offsetof(Item, spare) == 6);
static_assert(offsetof(Item, v) == 8);
static_assert(offsetof(Item, v.a.selfView) == 12);
static_assert(offsetof(Item, v.a.classView) == 14);
static_assert(offsetof(Item, v.f.symbol) == 12);


}  // namespace xrt
