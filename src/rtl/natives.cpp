// Native routines of the run-time library: the table every group's
// natives join, and the helpers the groups share.
#include "rtl/natives.h"

#include <cmath>
#include <vector>

#include "rtl/lang.h"
#include "rtl/library.h"
#include "core/functions.h"
#include "core/stack.h"

namespace xrt {
namespace {

// Builds one list of natives from this table and the five groups' spans, and gives the groups
// common ways to read an integer parameter and fill the return slot.
constexpr NativeDef kNatives[] = {
    {"SET", SET},
    {"ISLOWER", ISLOWER},
    {"ISUPPER", ISUPPER},
    {"ISDIGIT", ISDIGIT},
    {"ISALPHA", ISALPHA},
    {"FILE", FILE},
};

}  // namespace

std::span<const NativeDef> RtlNatives() {
  // Joined once, on the first call; the vector is not changed afterwards, so the spans handed out
  // stay valid.
  static const std::vector<NativeDef> all = [] {
    std::vector<NativeDef> v(std::begin(kNatives), std::end(kNatives));
    for (std::span<const NativeDef> s : {StringNatives(), ArrayNatives(), NumberNatives(), FileNatives(),
                                             LanguageNatives()})
      v.insert(v.end(), s.begin(), s.end());
    return v;
  }();
  return all;
}

int32_t IntParam(int n, int32_t absent) {
  const Item* it = ParamValue(n);
  if (it->type == TY_INTEGER) return it->v.i;
  if (it->type != TY_DOUBLE || std::isnan(it->v.d)) return absent;
  const double d = std::trunc(it->v.d);
  // Clamped before the cast, which is undefined for a double outside the 32-bit range: 3e9 gives
  // INT32_MAX, while -2.7 has already become -2.
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

void ReturnItem(const Item& item) {
  ReturnSlot() = item;
  // Retags the slot's copy, so a memo is returned as a plain string.
  if (ReturnSlot().type == TY_MEMO) ReturnSlot().type = TY_STRING;
}

void ReturnLogical(bool v) { SetReturnLogical(v); }

void ReturnInteger(int32_t v, uint16_t width) {
  Item it{};
  it.type = TY_INTEGER;
  it.width = width;
  it.v.i = v;
  ReturnSlot() = it;
}

}  // namespace xrt
