#pragma once
// Numbers to text and text to numbers: display formatting, STR, VAL,
// rounding and integer powers. Formatting is right-aligned in a fixed
// width, rounds half away from zero and shows an overflow as a row of "*".
#include <cstdint>

#include "core/item.h"

namespace xrt {

// Width of the field FormatFixed writes.
inline constexpr uint32_t kFixedField = 64;

// Text to a number: a text of 64 characters or more is 0. Leading blanks
// and tabs are skipped, one "-" may follow (no "+"), then digits, then "."
// and digits; the first other character ends the number.
double TextToNumber(const char* text, uint32_t length);

// VAL's reading of a text: the value, width = the text's length, decimals
// = the characters after its first "." (0 without one).
struct ParsedNumber {
  double value;
  uint32_t width;
  uint32_t decimals;
};
ParsedNumber ParseNumber(const char* text, uint32_t length);

// The Item VAL answers for a text: TY_DOUBLE with ParseNumber's width and
// decimals, except that 0 decimals and a width below 10 give a TY_INTEGER
// of width 10 holding the value truncated towards zero.
Item ValItem(const char* text, uint32_t length);

// Writes value with `decimals` decimals right-aligned in field[0, 64) and
// answers the field length (64). A value that does not fit in the field
// (or is not finite) fills it with "*".
uint32_t FormatFixed(char* field, int decimals, double value);

// The number in exactly `width` characters (no terminator): the text of
// FormatFixed without the blanks it does not need, or `width` asterisks
// when it is longer than that. A width above 64 pads with blanks on the
// left; a width of 0 or less writes nothing; negative decimals count as 0.
void FormatDouble(double value, int width, int decimals, char* out);
void FormatInteger(char* out, int32_t value, int width, int decimals);

// The width and decimals that STR shows a number with.
struct NumberShape {
  int32_t width;
  int32_t decimals;
};
// STR(n): n's own width and decimals, through the width rule when its
// width is 0 (an integer has 0 decimals).
NumberShape StrShape(const Item& n);
// STR(n, w): width w (0 or less means 10), 0 decimals.
NumberShape StrShape(const Item& n, int32_t w);
// STR(n, w, d): width w (0 or less means 10), decimals d (0 or less means
// 0), cut to w - 1 when the width cannot hold them.
NumberShape StrShape(const Item& n, int32_t w, int32_t d);
// Writes numeric n (TY_INTEGER or TY_DOUBLE) in exactly shape.width
// characters (FormatInteger or FormatDouble).
void FormatNumber(const Item& n, NumberShape shape, char* out);
// STR's result: a new string of shape.width characters in the return slot.
void ReturnStr(const Item& n, NumberShape shape);

// x rounded half away from zero to `places` decimals; negative places round
// to tens, hundreds, ... (RoundTo(1234, -2) is 1200).
double RoundTo(double x, int places);

// x raised to the integer k by repeated squaring; negative k gives the
// reciprocal (PowerInt(0, 0) is 1).
double PowerInt(double x, int32_t k);

// Hexadecimal text (0-9, A-F, a-f) to its value; any other character makes
// the result 0.
uint32_t HexToInteger(const char* text, uint32_t length);
// Upper-case hexadecimal text of v without leading zeros ("0" for 0), in a
// static NUL-terminated buffer overwritten by the next call.
const char* IntegerToHex(uint32_t v);

}  // namespace xrt
