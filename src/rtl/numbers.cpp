#include "rtl/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/sets.h"
#include "core/stack.h"

namespace xrt {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the integral value v (>= 0) in decimal at out; answers its length.
// out holds at least 310 bytes (the longest finite double).
uint32_t WriteWhole(char* out, double v) {
  auto r = std::to_chars(out, out + 320, v, std::chars_format::fixed, 0);
  return static_cast<uint32_t>(r.ptr - out);
}

// The digits of a fixed-point number: the integral part of |x| and the
// first `decimals` decimals as a whole number, rounded half away from zero
// on the next digit. `fraction` keeps its unrounded remainder so that the
// sign of a value that rounds to zero can still be seen.
struct FixedDigits {
  double whole;
  double fraction;
};

FixedDigits SplitFixed(double x, int decimals) {
  double m = std::fabs(x);
  double i = std::floor(m);
  double scaledM = m, scaledI = i, limit = 1;
  for (int k = 0; k <= decimals; ++k) {
    scaledM *= 10;
    scaledI *= 10;
    limit *= 10;
  }
  // A value too large to scale has no fraction left.
  double f = std::isfinite(scaledM) ? (scaledM - scaledI) / 10 : 0;
  if (f - std::floor(f) >= 0.5) f += 1;
  // The carry is checked after rounding and also when the scaling itself
  // reached the next whole number.
  if (f * 10 >= limit) {
    i += 1;
    f = 0;
  }
  return FixedDigits{i, f};
}

// FormatFixed's layout; false when the number does not fit in the field.
bool LayOutFixed(char* field, int d, double x) {
  std::memset(field, ' ', kFixedField);
  if (!std::isfinite(x) || d < 0 || d > static_cast<int>(kFixedField) - 2) return false;
  FixedDigits digits = SplitFixed(x, d);
  bool negative = x < 0;
  uint32_t room = d == 0 ? kFixedField : kFixedField - d - 1;
  char whole[320];
  uint32_t length = WriteWhole(whole, digits.whole);
  // "-" before the integral part: a nonzero one takes x's sign, a zero one
  // only when decimals follow whose unrounded value is not zero.
  bool sign = negative && (digits.whole != 0 || (d > 0 && digits.fraction != 0));
  if (length + sign > room) return false;
  std::memcpy(field + room - length, whole, length);
  if (sign) field[room - length - 1] = '-';
  if (d == 0) return true;
  field[room] = '.';
  char decimals[320];
  uint32_t n = WriteWhole(decimals, std::floor(digits.fraction));
  char* out = field + room + 1;
  std::memset(out, '0', d);
  std::memcpy(out + d - n, decimals, n);
  return true;
}

void FormatInto(char* out, int width, int decimals, double value) {
  if (width <= 0) return;
  char field[kFixedField];
  uint32_t w = static_cast<uint32_t>(width);
  if (!LayOutFixed(field, decimals < 0 ? 0 : decimals, value)) {
    std::memset(out, '*', w);
    return;
  }
  uint32_t start = 0;
  while (start < kFixedField && field[start] == ' ') ++start;
  if (kFixedField - start > w) {
    std::memset(out, '*', w);
  } else if (w <= kFixedField) {
    std::memcpy(out, field + kFixedField - w, w);
  } else {
    std::memset(out, ' ', w - kFixedField);
    std::memcpy(out + w - kFixedField, field, kFixedField);
  }
}

double RoundHalf(double x) { return x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }

uint16_t Clamp16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v); }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

double TextToNumber(const char* text, uint32_t length) {
  if (length >= kFixedField) return 0;
  uint32_t p = 0;
  while (p < length && (text[p] == ' ' || text[p] == '\t')) ++p;
  uint32_t start = p;
  if (p < length && text[p] == '-') ++p;
  uint32_t intDigits = 0, fracDigits = 0;
  while (p < length && IsDigit(text[p])) ++p, ++intDigits;
  uint32_t end = p;
  if (p < length && text[p] == '.') {
    ++p;
    while (p < length && IsDigit(text[p])) ++p, ++fracDigits;
    if (fracDigits > 0) end = p;
  }
  if (intDigits + fracDigits == 0) return 0;
  // The digits found are read as one decimal number (correctly rounded).
  double value = 0;
  std::from_chars(text + start, text + end, value, std::chars_format::fixed);
  return value + 0.0;  // no negative zero
}

ParsedNumber ParseNumber(const char* text, uint32_t length) {
  const void* dot = std::memchr(text, '.', length);
  uint32_t decimals = dot ? static_cast<uint32_t>(text + length - static_cast<const char*>(dot) - 1) : 0;
  return ParsedNumber{TextToNumber(text, length), length, decimals};
}

Item ValItem(const char* text, uint32_t length) {
  ParsedNumber p = ParseNumber(text, length);
  Item it{};
  if (p.decimals == 0 && p.width < 10) {
    it.type = TY_INTEGER;
    it.width = 10;
    it.v.i = static_cast<int32_t>(p.value);
  } else {
    it.type = TY_DOUBLE;
    it.width = Clamp16(p.width);
    it.decimals = Clamp16(p.decimals);
    it.v.d = p.value;
  }
  return it;
}

uint32_t FormatFixed(char* field, int decimals, double value) {
  if (!LayOutFixed(field, decimals, value)) std::memset(field, '*', kFixedField);
  return kFixedField;
}

void FormatDouble(double value, int width, int decimals, char* out) {
  FormatInto(out, width, decimals, value);
}

void FormatInteger(char* out, int32_t value, int width, int decimals) {
  FormatInto(out, width, decimals, value);
}

NumberShape StrShape(const Item& n) {
  Item shown = n;
  if (shown.type == TY_INTEGER) shown.decimals = 0;
  if (shown.width == 0) ApplyWidthRule(shown);
  return NumberShape{shown.width, shown.decimals};
}

NumberShape StrShape(const Item&, int32_t w) { return NumberShape{w <= 0 ? 10 : w, 0}; }

NumberShape StrShape(const Item&, int32_t w, int32_t d) {
  if (w <= 0) w = 10;
  if (d <= 0) d = 0;
  if (d >= w) d = w - 1;  // w < d + 1 without the overflow at the top of the range
  return NumberShape{w, d};
}

void FormatNumber(const Item& n, NumberShape shape, char* out) {
  if (n.type == TY_INTEGER)
    FormatInteger(out, n.v.i, shape.width, shape.decimals);
  else
    FormatDouble(n.v.d, shape.width, shape.decimals, out);
}

void ReturnStr(const Item& n, NumberShape shape) {
  Item copy = n;  // n may be the return slot itself
  char* out = NewString(static_cast<uint32_t>(shape.width));
  FormatNumber(copy, shape, out);
}

double RoundTo(double x, int places) {
  if (x == 0) return x;
  if (places == 0) return RoundHalf(x);
  // Past 400 places either way the power is infinite; the clamp also keeps
  // the negation of the most negative count defined.
  const int magnitude = places < -400 ? 400 : places < 0 ? -places : places;
  double c = PowerInt(10, magnitude);
  if (places > 0) {
    double scaled = x * c;
    // Past the precision of a double the value has no such decimals.
    return std::isfinite(scaled) ? RoundHalf(scaled) / c : x;
  }
  return std::isfinite(c) ? RoundHalf(x / c) * c : 0.0;
}

double PowerInt(double x, int32_t k) {
  uint32_t e = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k);
  double result = 1;
  for (; e != 0; e >>= 1) {
    if (e & 1) result *= x;
    x *= x;
  }
  return k < 0 ? 1 / result : result;
}

uint32_t HexToInteger(const char* text, uint32_t length) {
  uint32_t v = 0;
  for (uint32_t p = 0; p < length; ++p) {
    int digit = HexDigit(text[p]);
    if (digit < 0) return 0;
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  return v;
}

const char* IntegerToHex(uint32_t v) {
  static char buffer[9];
  auto r = std::to_chars(buffer, buffer + 8, v, 16);
  *r.ptr = 0;
  for (char* c = buffer; c < r.ptr; ++c)
    if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
  return buffer;
}

}  // namespace xrt
