/*
 * Keeps the numbered settings in the shared sets record and gives programs one function to read
 * and change them. KindOf sorts a number into a kind, and SET follows that kind to pick the
 * storage, the conversion and any hook to call. Text settings are heap copies owned by sets:
 * SetText replaces them and ReleaseSettings frees them. InitSettings fills in the start values.
 */
#include "rtl/settings.h"

#include <cstring>

#include "core/raise.h"
#include "rtl/lang.h"
#include "rtl/natives.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "core/memory.h"
#include "core/registers.h"
#include "core/stack.h"

namespace xrt {
namespace {

// These are the numbers KindOf classes as Text, so a change to one list needs the same change in
// the other.
bool CutsAtBlank(uint8_t n) { return n == 6 || n == 7 || n == 19 || n == 20 || n == 22 || n == 24; }

// Stores a numeric value; above 65535 raises instead (its answer is then
// the result).
uint16_t StoreNumber(const Item& value, uint8_t n) {
  double d = value.type == TY_INTEGER ? value.v.i : value.v.d;
  // The check comes before the store, so a rejected value leaves the setting as it was.
  if (d >= 65536.0) return ArgumentError("BASE", 2020, 0);
  sets.number[n] = static_cast<uint16_t>(static_cast<int32_t>(IntOf(value)));
  // The hook runs after the store so that it can read the new epoch from sets.
  if (n == SET_EPOCH && sets.epochChanged) sets.epochChanged();
  return 0;
}

}  // namespace

// Numbers not listed, such as 0 or 47, give None, and SET then returns without touching sets.
SetKind KindOf(uint8_t n) {
  switch (n) {
    case 3: case 5: case 25: case 36: case 46: return SetKind::Number;
    case 4: return SetKind::DateFormat;
    case 6: case 7: case 19: case 20: case 22: case 24: return SetKind::Text;
    case 12: case 13: case 14: case 15: case 16: case 38: return SetKind::Handler;
    case 34: return SetKind::Pair;
    case 1: case 2: case 8: case 9: case 10: case 11: case 17: case 18: case 21: case 23:
    case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33: case 35: case 37:
    case 45:
      return SetKind::Logical;
    default: return SetKind::None;
  }
}

void InitSettings() {
  sets.number[SET_DECIMALS] = 2;
  sets.number[SET_EPOCH] = 1900;
  sets.logical[45] = true;
  SetText(SET_DATEFORMAT, "mm/dd/yy", 8);
  ResetLangOptions();
}

void ReleaseSettings() {
  // The texts must be freed before the assignment below, which would otherwise lose their
  // pointers. That assignment also puts the hooks held in sets back to their initial values.
  for (char*& t : sets.text) {
    MemFree(t);
    t = nullptr;
  }
  sets = SetValues{};
}

void SetText(uint8_t n, const char* text, uint32_t length) {
  if (CutsAtBlank(n)) {
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', length));
    if (blank) length = static_cast<uint32_t>(blank - text);
  }
  // The copy is made before the old text is freed, so text may point into the setting being
  // replaced. A pointer obtained earlier from SetTextOf is invalid afterwards.
  auto* copy = static_cast<char*>(MemAlloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = 0;
  MemFree(sets.text[n]);
  sets.text[n] = copy;
}

const char* SetTextOf(uint8_t n) { return sets.text[n] ? sets.text[n] : ""; }

uint16_t SET() {
  uint8_t n = static_cast<uint8_t>(ParamLong(1));
  Item value{};
  if (vm.pcount >= 2) value = *Deref(vm.frame + 3);
  bool given = value.type == TY_STRING || value.type == TY_MEMO || value.type == TY_LOGICAL ||
               value.type == TY_DATE || value.type == TY_INTEGER || value.type == TY_DOUBLE;
  bool isText = value.IsString();
  switch (KindOf(n)) {
    case SetKind::Logical:
      SetReturnLogical(sets.logical[n]);
      if (value.type == TY_LOGICAL) {
        sets.logical[n] = value.v.i != 0;
      } else if (isText) {
        const char* s = StringBytes(value);
        uint32_t len = value.StringLength();
        // Only the first two letters count: "on" and "ONLY" switch it on, while "O", "" and "yes"
        // switch it off.
        sets.logical[n] = len >= 2 && UpperChar(static_cast<uint8_t>(s[0])) == 'O' &&
                          UpperChar(static_cast<uint8_t>(s[1])) == 'N';
      }
      return 0;
    case SetKind::Number:
      ReturnLong(sets.number[n]);
      return value.IsNumeric() ? StoreNumber(value, n) : 0;
    case SetKind::DateFormat: {
      SetReturnString(SetTextOf(n));
      if (!isText) return 0;
      // Holds the previous format while the hook and SetText run, so that it can be put back as
      // the result.
      HeldItem old(&ReturnSlot());
      uint32_t len = value.StringLength() > 12 ? 12 : value.StringLength();
      char text[13];
      std::memcpy(text, StringBytes(value), len);
      text[len] = 0;
      if (sets.acceptDateFormat && !sets.acceptDateFormat(text))
        return ArgumentError("BASE", 1126, 0);  // its answer is the result
      SetText(n, text, len);
      ReturnSlot() = *old.get();
      return 0;
    }
    case SetKind::Text:
      SetReturnString(SetTextOf(n));
      if (isText) {
        HeldItem old(&ReturnSlot());
        SetText(n, StringBytes(value), value.StringLength());
        if (sets.notify[n]) sets.notify[n](n, ParamLogical(3) != 0);
        ReturnSlot() = *old.get();
      }
      return 0;
    case SetKind::Pair:
      if (isText && value.StringLength() > 0) {
        const char* s = StringBytes(value);
        sets.pair[0] = s[0];
        // A single character serves as both halves: "|" gives "||". Unlike the other kinds, the
        // result is the pair after the change.
        sets.pair[1] = value.StringLength() > 1 ? s[1] : s[0];
      }
      ReturnString(sets.pair, 2);
      return 0;
    case SetKind::Handler:
      // Nothing is put in the return slot here; the handler gets null when the value has none of
      // the accepted types.
      if (sets.handler[n]) sets.handler[n](n, given ? &value : nullptr);
      return 0;
    default:
      return 0;
  }
}

}  // namespace xrt
