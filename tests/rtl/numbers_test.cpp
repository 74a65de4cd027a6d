// Number formatting and parsing, STR shapes, rounding, powers, hexadecimal
// text, and the display text of numbers.
#include "rtl/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "machine.h"
#include "rtl/extend.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs the formatter into a buffer with guard bytes on both sides, so that a
// write outside the `width` characters shows up as a changed guard.
template <typename Fn>
std::string Formatted(int width, Fn format) {
  // A width of zero or less gives a buffer of the two guards alone, so a formatter that writes
  // anything at all for such a width changes one of them.
  std::string buffer(static_cast<size_t>(width > 0 ? width : 0) + 2, '#');
  format(buffer.data() + 1);
  EXPECT_EQ(buffer.front(), '#');
  EXPECT_EQ(buffer.back(), '#');
  // The result is the whole field, padding and stars included. For width 6 the buffer has 8 bytes
  // and the middle 6 come back, so expected texts must spell out their blanks.
  return buffer.substr(1, buffer.size() - 2);
}

// The same width sizes the buffer and goes to the routine, which puts the guards exactly at the
// edges of the field.
std::string Double(double v, int width, int decimals) {
  return Formatted(width, [&](char* out) { FormatDouble(v, width, decimals, out); });
}

// FormatInteger takes the output pointer first, FormatDouble takes it last; these two adapters
// give the tables one argument order.
std::string Integer(int32_t v, int width, int decimals) {
  return Formatted(width, [&](char* out) { FormatInteger(out, v, width, decimals); });
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

TEST(Numbers, FormatDoubleCases) {
  struct Case {
    const char* id;
    double value;
    int width, decimals;
    std::string expected;
  };
  // The narrow rows sit one character on either side of a limit: 123.45 needs 6 places, so width 5
  // gives stars, and -12.5 needs 5, so width 4 does. The long rows do the same for a 64-character
  // layout: "0." and 62 decimals fill it exactly, while 63 decimals need 65 characters and star
  // the whole field, even at width 70.
  const Case kCases[] = {
      {"pi", 3.14159, 8, 2, "    3.14"},
      {"negative-half", -0.5, 6, 1, "  -0.5"},
      {"negative-rounds-to-zero-keeps-sign", -0.001, 6, 2, " -0.00"},
      {"tiny-negative-keeps-sign", -0.0001, 6, 2, " -0.00"},
      {"carry-into-integer", 9.996, 6, 2, " 10.00"},
      {"carry-to-next-power", 99.999, 6, 2, "100.00"},
      {"half-away-from-zero", 2.5, 3, 0, "  3"},
      {"negative-half-away", -2.5, 3, 0, " -3"},
      {"half-at-decimals", 0.125, 5, 2, " 0.13"},
      {"negative-below-half-is-zero", -0.3, 3, 0, "  0"},
      {"negative-rounds-to-minus-one", -0.7, 3, 0, " -1"},
      {"zero", 0.0, 1, 0, "0"},
      {"zero-decimals", 0.0, 5, 2, " 0.00"},
      {"negative-zero", -0.0, 5, 2, " 0.00"},
      {"exact-fit", 123.45, 6, 2, "123.45"},
      {"one-short", 123.45, 5, 2, "*****"},
      {"negative-exact-fit", -12.5, 5, 1, "-12.5"},
      {"negative-sign-does-not-fit", -12.5, 4, 1, "****"},
      {"billions-split", 1234567890123.0, 15, 0, "  1234567890123"},
      {"billions-inner-zeros", 5000000007.0, 10, 0, "5000000007"},
      {"negative-billions", -12345678901.5, 15, 1, " -12345678901.5"},
      {"beyond-split-bound", 4e18, 19, 0, "4000000000000000000"},
      {"negative-decimals-count-as-zero", 2.5, 3, -1, "  3"},
      {"infinite", kInf, 5, 2, "*****"},
      {"negative-infinite", -kInf, 3, 0, "***"},
      {"not-a-number", kNaN, 4, 1, "****"},
      {"too-large-for-field", 1e70, 20, 0, std::string(20, '*')},
      {"field-holds-63-digits", PowerInt(2, 208), 63, 0,
       "411376139330301510538742295639337626245683966408394965837152256"},
      {"wider-than-field", 1.5, 70, 1, Blanks(67).append("1.5")},
      {"decimals-fill-field", 0.0, 64, 62, std::string("0.").append(62, '0')},
      {"decimals-beyond-field", 0.5, 70, 63, std::string(70, '*')},
      {"width-zero", 5.0, 0, 0, ""},
      {"width-negative", 5.0, -3, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Double(c.value, c.width, c.decimals), c.expected);
  }
}

// The lowest 32-bit integer has no positive counterpart in 32 bits, so a plain negation would
// overflow; its text fills 11 characters exactly. Decimals on an integer are zeros that count
// against the width: 5 with two decimals needs 4 places.
TEST(Numbers, FormatIntegerCases) {
  struct Case {
    const char* id;
    int32_t value;
    int width, decimals;
    const char* expected;
  };
  const Case kCases[] = {
      {"overflow", 12345, 3, 0, "***"},
      {"zero", 0, 3, 0, "  0"},
      {"negative", -42, 5, 0, "  -42"},
      {"lowest", INT32_MIN, 11, 0, "-2147483648"},
      {"highest", INT32_MAX, 11, 0, " 2147483647"},
      {"with-decimals", 5, 4, 2, "5.00"},
      {"decimals-overflow", 5, 3, 2, "***"},
      {"negative-decimals", -5, 5, 1, " -5.0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Integer(c.value, c.width, c.decimals), c.expected);
  }
}

// FormatFixed right-aligns the number in a field of constant size and returns that size even when
// the field holds stars, so callers cannot detect overflow from the return value.
TEST(Numbers, FormatFixedLaysOutTheWholeField) {
  struct Case {
    const char* id;
    double value;
    int decimals;
    std::string expected;
  };
  // The field is 64 characters. One digit, the point and 62 decimals fill it; 63 decimals leave no
  // place for the integer digit. The value -1e63 has 64 digits, and its sign makes 65.
  const Case kCases[] = {
      {"integer-right-aligned", -42.0, 0, Blanks(61).append("-42")},
      {"point-before-decimals", -0.001, 2, Blanks(59).append("-0.00")},
      {"largest-decimals", 1.0, 62, std::string("1.").append(62, '0')},
      {"no-room-for-integer", 1.0, 63, std::string(64, '*')},
      {"integer-too-long", -1e63, 0, std::string(64, '*')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    char field[kFixedField];
    EXPECT_EQ(FormatFixed(field, c.decimals, c.value), kFixedField);
    // The text is taken by length, so the field needs no terminating NUL.
    EXPECT_EQ(std::string(field, kFixedField), c.expected);
  }
}

// Leading blanks and tabs are skipped, then one minus may follow, then digits with at most one
// point. The first character that does not belong ends the number and what was read so far stands,
// so 1.2.3 gives 1.2, while text without a digit gives 0.
TEST(Numbers, TextToNumberCases) {
  struct Case {
    const char* id;
    std::string text;
    double expected;
  };
  // In the embedded NUL row the literal is split because \02 would be read as one octal escape;
  // the explicit length 3 keeps the NUL and the 2 behind it. The last two rows mark the length
  // limit: 63 characters are still read, 64 give 0.
  const Case kCases[] = {
      {"integer", "12", 12},
      {"blanks-and-minus", "  -3.5", -3.5},
      {"tab", "\t7", 7},
      {"plus-not-accepted", "+5", 0},
      {"point-without-fraction", "1.", 1},
      {"fraction-only", ".5", 0.5},
      {"negative-fraction-only", "-.25", -0.25},
      {"second-point-ends", "1.2.3", 1.2},
      {"letters-end", "12abc", 12},
      {"no-exponent", "1e5", 1},
      {"blank-after-minus", "- 5", 0},
      {"blank-ends", "5 6", 5},
      {"empty", "", 0},
      {"minus-only", "-", 0},
      {"point-only", ".", 0},
      {"decimal-fraction", "0.1", 0.1},
      {"embedded-nul-ends", std::string("4\0" "2", 3), 4},
      {"63-characters", std::string(62, '0') + "9", 9},
      {"64-characters", std::string(63, '0') + "9", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    double v = TextToNumber(c.text.data(), static_cast<uint32_t>(c.text.size()));
    EXPECT_EQ(v, c.expected);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked apart. The rows at risk
    // are those with a minus but no digits behind it, such as "-" and "- 5".
    EXPECT_FALSE(std::signbit(v) && v == 0) << "negative zero";
  }
}

// ValItem chooses the item type along with the value. Up to nine characters without decimals give
// an integer of width 10; ten characters, or anything behind the point, give a double whose width
// is the text length.
TEST(Numbers, ValCases) {
  struct Case {
    const char* id;
    std::string text;
    uint16_t type, width, decimals;
    double value;
  };
  // Decimals count the characters after the first point, whether or not they are digits: 3.7x has
  // 2, and 12.5.1 has 3 although its value is 12.5. A final point adds none, so 12345678. stays an
  // integer.
  const Case kCases[] = {
      {"short-integer", "12", TY_INTEGER, 10, 0, 12},
      {"decimals", "12.50", TY_DOUBLE, 5, 2, 12.5},
      {"leading-blanks", "  7", TY_INTEGER, 10, 0, 7},
      {"negative-integer", "-7", TY_INTEGER, 10, 0, -7},
      {"nine-characters", "123456789", TY_INTEGER, 10, 0, 123456789},
      {"ten-characters", "1234567890", TY_DOUBLE, 10, 0, 1234567890},
      {"decimals-counted-after-first-point", "3.7x", TY_DOUBLE, 4, 2, 3.7},
      {"two-points", "12.5.1", TY_DOUBLE, 6, 3, 12.5},
      {"point-only", ".", TY_INTEGER, 10, 0, 0},
      {"point-without-decimals", "12345678.", TY_INTEGER, 10, 0, 12345678},
      {"empty", "", TY_INTEGER, 10, 0, 0},
      {"64-characters", std::string(64, '1'), TY_DOUBLE, 64, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    Item it = ValItem(c.text.data(), static_cast<uint32_t>(c.text.size()));
    EXPECT_EQ(it.type, c.type);
    EXPECT_EQ(it.width, c.width);
    EXPECT_EQ(it.decimals, c.decimals);
    // The type decides which union member holds the number. Converting the 32-bit integer to
    // double is exact, so one expected column serves both.
    EXPECT_EQ(it.type == TY_INTEGER ? it.v.i : it.v.d, c.value);
  }
}

// Negative places round to the left of the point: 1250 at -2 is 12.5 hundreds, which rounds to 13
// and gives 1300.
TEST(Numbers, RoundToCases) {
  struct Case {
    const char* id;
    double x;
    int places;
    double expected;
  };
  // The last rows guard the scaling. 1e300 times 1e10 and 10 to the 400th are both beyond a
  // double, yet the value must come back unchanged and not as infinity or NaN. INT32_MIN cannot be
  // negated in 32 bits, so the places need care before any sign change.
  const Case kCases[] = {
      {"half-up", 2.5, 0, 3},
      {"negative-half-away", -2.5, 0, -3},
      {"below-half", 2.49, 0, 2},
      {"negative-below-half", -0.4, 0, 0},
      {"hundreds", 1234, -2, 1200},
      {"hundreds-half", 1250, -2, 1300},
      {"negative-hundreds-half", -1250, -2, -1300},
      {"one-decimal-half", 1.25, 1, 1.3},
      {"negative-one-decimal-half", -1.25, 1, -1.3},
      {"zero", 0, 3, 0},
      {"huge-with-decimals", 1e300, 10, 1e300},
      {"places-beyond-double", 123.456, 400, 123.456},
      {"to-astronomic-power", 5, -400, 0},
      {"most-negative-places", 5, INT32_MIN, 0},
      {"most-positive-places", 5, INT32_MAX, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // Values such as 1.3 have no exact binary form, and scaling may cost a last bit, so this
    // comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(RoundTo(c.x, c.places), c.expected);
  }
}

TEST(Numbers, PowerIntCases) {
  struct Case {
    const char* id;
    double x;
    int32_t k;
    double expected;
  };
  // The expected values can be compared exactly: 1e22 is the largest power of ten a double holds
  // without rounding. The INT32_MIN exponent cannot be negated in 32 bits, and its true result is
  // too small for a double, hence 0.
  const Case kCases[] = {
      {"zero-to-zero", 0, 0, 1},
      {"two-to-ten", 2, 10, 1024},
      {"reciprocal", 2, -2, 0.25},
      {"negative-odd", -3, 3, -27},
      {"negative-even", -3, 4, 81},
      {"fraction", 1.5, 2, 2.25},
      {"ten-to-22-exact", 10, 22, 1e22},
      {"zero-to-negative", 0, -1, kInf},
      {"lowest-exponent", 2, INT32_MIN, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(PowerInt(c.x, c.k), c.expected);
  }
}

// A bad character makes the whole text 0 and does not merely end it as in TextToNumber: 12G gives
// 0, not 18. A leading blank counts as bad too.
TEST(Numbers, HexadecimalText) {
  struct Case {
    const char* id;
    const char* text;
    uint32_t value;
  };
  const Case kToInteger[] = {
      {"upper", "FF", 255}, {"lower", "ff", 255},     {"mixed", "1aB", 427},
      {"empty", "", 0},     {"bad-digit", "12G", 0}, {"blank", " 1", 0},
      {"largest", "FFFFFFFF", 0xFFFFFFFF},
  };
  for (const Case& c : kToInteger) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(HexToInteger(c.text, static_cast<uint32_t>(std::strlen(c.text))), c.value);
  }
  // The same rows are read the other way round here: value is the input and text the expected
  // result.
  const Case kToText[] = {
      {"zero", "0", 0}, {"no-leading-zeros", "10", 16}, {"upper-case", "DEADBEEF", 0xDEADBEEF}};
  for (const Case& c : kToText) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(IntegerToHex(c.value), c.text);
  }
}

// Keeps SET FIXED and SET DECIMALS of a test from leaking into the next.
class NumberSettings : public ::testing::Test {
 protected:
  // The old settings must be saved before Use writes the defaults, or TearDown would restore the
  // test's own values.
  void SetUp() override {
    fixed_ = sets.logical[SET_FIXED];
    decimals_ = sets.number[SET_DECIMALS];
    Use(false, 2);
  }
  void TearDown() override { Use(fixed_, decimals_); }
  // Writes the global settings directly. Tests also call it for each row, which is harmless since
  // TearDown restores the values saved before the first change.
  static void Use(bool fixed, uint16_t decimals) {
    sets.logical[SET_FIXED] = fixed;
    sets.number[SET_DECIMALS] = decimals;
  }

 private:
  bool fixed_ = false;
  uint16_t decimals_ = 0;
};

// The buffer is sized from the shape, so the guards also prove that FormatNumber writes no more
// than the width the shape announces.
std::string StrText(const Item& n, NumberShape shape) {
  return Formatted(shape.width, [&](char* out) { FormatNumber(n, shape, out); });
}

TEST_F(NumberSettings, StrShapes) {
  using test::Dbl;
  using test::Int;
  struct Case {
    const char* id;
    Item n;
    int args;  // 1, 2 or 3
    // Read only as far as args reaches: w counts from two arguments on, d only with three.
    int32_t w, d;
    std::string expected;
  };
  // A number of width zero gets ten places for the integer part plus its decimals, so 3.14159 with
  // two decimals is 10 + 1 + 2 = 13 wide. A given width of zero or less means ten, and a width
  // without decimals rounds to an integer. With width 1 and one decimal the decimals are dropped,
  // which leaves room for the 5.
  const Case kCases[] = {
      {"integer-own-width", Int(5), 1, 0, 0, Blanks(9).append("5")},
      {"integer-width-zero-uses-rule", test::Dbl(0, 0, 0), 1, 0, 0, Blanks(9).append("0")},
      {"double-own-shape", Dbl(12.345, 6, 1), 1, 0, 0, "  12.3"},
      {"double-width-zero-uses-rule", Dbl(3.14159, 0, 2), 1, 0, 0, Blanks(9).append("3.14")},
      {"width-only", Dbl(3.7, 6, 2), 2, 4, 0, "   4"},
      {"width-zero-means-ten", Int(7), 2, 0, 0, Blanks(9).append("7")},
      {"width-negative-means-ten", Int(7), 2, -5, 0, Blanks(9).append("7")},
      {"width-and-decimals", Dbl(3.14159, 0, 0), 3, 8, 3, "   3.142"},
      {"decimals-cut-to-width", Int(5), 3, 3, 4, "***"},
      {"decimals-cut-to-four", Int(5), 3, 4, 4, "****"},
      {"decimals-fit", Int(5), 3, 4, 1, " 5.0"},
      {"negative-decimals-are-zero", Dbl(2.5, 0, 0), 3, 3, -2, "  3"},
      {"both-defaulted", Dbl(2.5, 0, 0), 3, 0, 0, Blanks(9).append("3")},
      {"width-one", Int(5), 3, 1, 1, "5"},
      {"decimals-at-the-top-of-the-range", Int(1), 3, 10, INT32_MAX, "**********"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // Picks the StrShape overload with the row's number of arguments, as each overload fills in
    // different defaults.
    NumberShape shape = c.args == 1 ? StrShape(c.n) : c.args == 2 ? StrShape(c.n, c.w) : StrShape(c.n, c.w, c.d);
    EXPECT_EQ(StrText(c.n, shape), c.expected);
  }
}

// Without SET FIXED a number shows in its own shape, and an integer ignores its decimals field.
// With it the integer places are kept and the decimals replaced: width 6 with 1 decimal has 4
// integer places, so two decimals give 4 + 1 + 2 = 7 characters.
TEST_F(NumberSettings, ItemToTextOfNumbers) {
  using test::Dbl;
  using test::Int;
  struct Case {
    const char* id;
    Item n;
    bool fixed;
    uint16_t decimals;
    std::string expected;
  };
  // These items are altered before the table is built because the rows hold copies; a later change
  // would not reach them.
  Item wideInteger = Int(123);
  wideInteger.width = 5;
  Item integerWithDecimals = Int(8);
  integerWithDecimals.decimals = 3;
  Item integerWidthZero = Int(-7);
  integerWidthZero.width = 0;
  Item bigWidthZero = Int(1000000000);
  bigWidthZero.width = 0;
  const Case kCases[] = {
      {"integer-own-width", wideInteger, false, 2, "  123"},
      {"integer-ignores-its-decimals", integerWithDecimals, false, 2, Blanks(9).append("8")},
      {"integer-width-zero", integerWidthZero, false, 2, Blanks(8).append("-7")},
      {"integer-big-width-zero", bigWidthZero, false, 2, Blanks(10).append("1000000000")},
      {"integer-fixed", wideInteger, true, 2, "  123.00"},
      {"integer-fixed-decimals-3", Int(4), true, 3, Blanks(9).append("4.000")},
      {"double-own-shape", Dbl(2.5, 6, 2), false, 2, "  2.50"},
      {"double-own-shape-overflow", Dbl(1234.5, 5, 2), false, 2, "*****"},
      {"double-width-zero", Dbl(2.5, 0, 1), false, 2, Blanks(9).append("2.5")},
      {"double-negative-width-zero", Dbl(-2.5, 0, 1), false, 2, Blanks(10).append("-2.5")},
      {"double-huge-width-zero", Dbl(1e12, 0, 0), false, 2, Blanks(7).append("1000000000000")},
      {"double-fixed", Dbl(2.5, 6, 1), true, 2, "   2.50"},
      {"double-fixed-decimals-0", Dbl(2.5, 6, 1), true, 0, "   3"},
      {"double-fixed-width-zero", Dbl(1.0 / 3, 0, 0), true, 4, Blanks(9).append("0.3333")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // Each row sets both settings, so no row depends on the one before it.
    Use(c.fixed, c.decimals);
    Text t = ItemToText(c.n, false);
    EXPECT_EQ(std::string(t.text, t.length), c.expected);
  }
}

class StrResult : public test::MachineTest {};

TEST_F(StrResult, ReturnStrLeavesTheTextInTheReturnSlot) {
  // The test calls ReturnStr directly; the empty MAIN only gives Start a module to load.
  Start({"proc MAIN\n endproc\nend\n"});
  ReturnSlot() = test::Dbl(9.996, 6, 2);  // the number may be the return slot itself
  // Source and destination are the same item here, so the number has to be read before the slot is
  // overwritten with the string.
  ReturnStr(ReturnSlot(), NumberShape{6, 2});
  // This must stop the test on failure, since the next line reads the slot as a string.
  ASSERT_EQ(ReturnSlot().type, TY_STRING);
  EXPECT_EQ(std::string(StringBytes(ReturnSlot()), ReturnSlot().StringLength()), " 10.00");
}

}  // namespace
}  // namespace xrt
