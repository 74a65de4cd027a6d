// MOD as a function and the dates the library adds (STOD).
#include <cmath>
#include <cstring>

#include "rtl/dates.h"
#include "rtl/library.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {
namespace {

// MOD(a, b): the remainder with the sign of the divisor (MOD(-1, 3) is 2,
// MOD(1, -3) is -2). Two integers give an integer; otherwise a double with
// SET DECIMALS decimals. A zero divisor is the zero-division error.
uint16_t MOD() {
  const Item* a = ParamValue(1);
  const Item* b = ParamValue(2);
  if (!IsNumberItem(a) || !IsNumberItem(b)) return ArgError(kSubMod);
  if (NumberOf(b) == 0.0) return BaseError(5, kSubMod);
  if (a->type == TY_INTEGER && b->type == TY_INTEGER) {
    const int64_t x = a->v.i, y = b->v.i;
    int64_t m = x % y;
    if (m != 0 && ((m < 0) != (y < 0))) m += y;
    ReturnInteger(static_cast<int32_t>(m));
    return 0;
  }
  const double x = NumberOf(a), y = NumberOf(b);
  double m = std::fmod(x, y);
  if (m != 0.0 && ((m < 0) != (y < 0))) m += y;
  Item r{};
  r.type = TY_DOUBLE;
  r.decimals = SetDecimals();
  r.v.d = m;
  ReturnItem(r);
  return 0;
}

// STOD(text): the date of a YYYYMMDD text (as DTOS writes it); blanks, a
// shorter text or an invalid date give the empty date.
uint16_t STOD() {
  const Item* s = ParamValue(1);
  if (s->type != TY_NIL && !IsTextItem(s)) return ArgError(kSubStod);
  Item r{};
  r.type = TY_DATE;
  if (IsTextItem(s) && s->StringLength() >= 8) {
    const char* t = StringBytes(*s);
    bool digits = true;
    for (int k = 0; k < 8; ++k) digits = digits && t[k] >= '0' && t[k] <= '9';
    if (digits) r.v.i = KeyToDate(t, 8);
  }
  ReturnItem(r);
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"MOD", MOD},
    {"STOD", STOD},
};

}  // namespace

std::span<const NativeDef> NumberNatives() { return kNatives; }

}  // namespace xrt
