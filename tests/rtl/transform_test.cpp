/*
 * Checks how values are laid out by a picture, both by calling Transform directly and by running
 * the transform opcode in a small module. Most tests are tables of Case rows: Run builds each
 * value, Format hands it to Transform with its picture, and ReturnText copies the result out of
 * the return slot. ParsePicture is tested apart, through the flags, width and template it yields.
 * The opcode tests add error hooks that record a raise and supply a substitute result. The return
 * slot, the settings and the hooks are global, so the order of set-up, call and reading matters.
 */
#include "rtl/transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "machine.h"
#include "rtl/dates.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {
namespace {

using test::Dbl;
using test::Int;
using test::Logical;
using test::Str;

// TR(value, picture) runs the opcode over its two parameters.
const char* kModule = R"(
proc TR
    frame 2 0
    pushlocal 1
    pushlocal 2
    transform
    popreturn
    endproc
end
)";

// The opcode tables name this function directly as a value or picture maker; a NIL picture there
// means no picture.
Item Nil() { return Item{}; }

// The arguments run day, month, year, while the default display puts the month first: Date(25, 12,
// 1999) shows as 12/25/99.
Item Date(int day, int month, int year) {
  Item it{};
  it.type = TY_DATE;
  it.v.i = DayNumber(day, month, year);
  return it;
}

// The day number stays zero, which marks the date as empty; it shows as blanks between the
// separators.
Item EmptyDate() {
  Item it{};
  it.type = TY_DATE;
  return it;
}

// Only the type tag differs from a string item, so the bytes and length are found in the same way.
Item Memo(const char* s) {
  Item it = Str(s);
  it.type = TY_MEMO;
  return it;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Joins texts (operator+ on literals trips a false GCC 12 -Wrestrict).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  // Parts are appended in order. A part with NUL characters must come as a std::string, because a
  // plain literal would be cut at its first NUL.
  std::string s;
  (s.append(parts), ...);
  return s;
}

std::string ReturnText() {
  const Item& r = ReturnSlot();
  EXPECT_EQ(r.type, TY_STRING);
  // An ASSERT cannot be used in a function that returns a value, so a marker text comes back and
  // the string bytes of a non-string item are not touched.
  if (r.type != TY_STRING) return "<not a string>";
  return std::string(StringBytes(r), r.StringLength());
}

struct Case {
  const char* id;
  // A function, not an Item: the tables are static and outlive a test, so each value is built only
  // when its row runs.
  Item (*value)();
  std::optional<std::string> picture;  // nullopt: no picture (NIL)
  std::string expected;
};

class TransformTest : public test::MachineTest {
 protected:
  // The machine starts anew for each test, with TR loaded for the opcode tests.
  void SetUp() override { Start({kModule}); }

  // The routine directly.
  static std::string Format(const Item& value, const std::optional<std::string>& picture) {
    // An empty picture still passes a non-null pointer with length 0, which keeps it apart from
    // the null pointer that means no picture.
    if (picture)
      Transform(value, picture->data(), static_cast<uint32_t>(picture->size()));
    else
      Transform(value, nullptr, 0);
    // Copies the text out at once, since the next Transform overwrites the return slot.
    return ReturnText();
  }

  template <size_t N>
  static void Run(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      EXPECT_EQ(Format(c.value(), c.picture), c.expected);
    }
  }
};

using namespace std::string_literals;

TEST_F(TransformTest, WorkedExamples) {
  // Two rows show what R changes. Without it a literal uses up a character of the value, so abc
  // under !-!-! loses its b and gives A-C; with it literals are inserted and nothing is lost. A
  // width from S pads with NUL characters, not blanks, hence the literal with the s suffix.
  static const Case kCases[] = {
      {"european-separators", [] { return Dbl(1234.5, 10, 2); }, "@E 9,999.99", "1.234,50"},
      {"parentheses", [] { return Int(-12); }, "@( 999", "(12)"},
      {"parentheses-inner", [] { return Int(-12); }, "@) 9999", " (12)"},
      {"credit", [] { return Int(5); }, "@C 99", " 5 CR"},
      {"debit", [] { return Int(-5); }, "@X 99", " 5 DB"},
      {"zero-blank", [] { return Int(0); }, "@Z 999", "   "},
      {"fill", [] { return Dbl(1.5, 10, 1); }, "***9.99", "***1.50"},
      {"yes", [] { return Logical(true); }, "Y", "Y"},
      {"no", [] { return Logical(false); }, "Y", "N"},
      {"insert", [] { return Str("abc"); }, "@R !-!-!", "A-B-C"},
      {"literals-consume", [] { return Str("abc"); }, "!-!-!", "A-C"},
      {"european-date", [] { return Date(25, 12, 1999); }, "@E", "25/12/99"},
      {"width", [] { return Str("abc"); }, "@S10", "abc\0\0\0\0\0\0\0"s},
  };
  Run(kCases);
}

TEST_F(TransformTest, PictureFunctions) {
  struct ParseCase {
    const char* id;
    const char* picture;  // null: no picture
    const char* letters;  // the flags expected set, as their letters
    uint16_t width;
    std::string_view templ;
  };
  // A blank or tab ends the function letters and is itself skipped, but only one: "@R  99" leaves
  // a template that starts with a blank, and in "@R Z" the Z is template text. Digits after S form
  // the width until another character comes, so S10B is width 10 plus the B function. Unknown
  // characters are passed over.
  static const ParseCase kCases[] = {
      {"none", nullptr, "", 0, ""},
      {"template-only", "99.9", "", 0, "99.9"},
      {"at-only", "@", "", 0, ""},
      {"all-letters", "@!()CXBZDERAK", "!()CXBZDERAK", 0, ""},
      {"lower-case-letters", "@rbz 99", "RBZ", 0, "99"},
      {"unknown-ignored", "@Q?R", "R", 0, ""},
      {"width-digits", "@S10B xx", "B", 10, "xx"},
      {"width-without-digits", "@SB", "B", 0, ""},
      // An absurd width is held at 65535 characters.
      {"width-saturates", "@S999999999", "", 0xFFFF, ""},
      {"tab-ends-functions", "@R\t99", "R", 0, "99"},
      {"one-blank-skipped", "@R  99", "R", 0, " 99"},
      {"blank-ends-letters", "@R Z", "R", 0, "Z"},
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.id);
    // The null check comes first because strlen must not be given a null pointer.
    Picture p = ParsePicture(c.picture, c.picture ? static_cast<uint32_t>(std::strlen(c.picture)) : 0);
    const PictureFunctions& f = p.functions;
    const std::pair<char, bool> flags[] = {
        {'!', f.upper},  {'(', f.parentheses}, {')', f.parenthesesInner}, {'C', f.credit},
        {'X', f.debit},  {'B', f.left},        {'Z', f.zeroBlank},        {'D', f.date},
        {'E', f.european}, {'R', f.insert},    {'A', f.alpha},            {'K', f.keep},
    };
    // Tests both directions: a listed letter must have set its flag, and an unlisted one must have
    // left its flag clear.
    for (auto [letter, set] : flags) EXPECT_EQ(set, std::strchr(c.letters, letter) != nullptr) << letter;
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(std::string_view(p.text ? p.text : "", p.length), c.templ);
  }
}

TEST_F(TransformTest, Strings) {
  // Without R the result ends with the value, so ab under XXXX stays two long; with R the literals
  // stay and unused masks become blanks, as in "12-  ". The D function on a string lets each slash
  // replace a character: 12311999 loses its 3 and its first 9 and gives 12/11/99. Literals with
  // hexadecimal escapes are split where the next letter would be read as another hexadecimal
  // digit.
  static const Case kCases[] = {
      {"no-picture", [] { return Str("abc"); }, std::nullopt, "abc"},
      {"empty-picture", [] { return Str("abc"); }, "", "abc"},
      {"empty-value", [] { return Str(""); }, "XXX", ""},
      {"upper-function", [] { return Str("abc"); }, "@!", "ABC"},
      {"upper-national", [] { return Str("\xF1" "and\xFA"); }, "@!", "\xD1" "AND\xDA"},
      {"upper-mask-only", [] { return Str("abc"); }, "!XX", "Abc"},
      {"masks-copy", [] { return Str("a1-?"); }, "9ANX", "a1-?"},
      {"cut-to-template", [] { return Str("abcdef"); }, "XXX", "abc"},
      {"template-longer", [] { return Str("ab"); }, "XXXX", "ab"},
      {"literal-replaces", [] { return Str("abcd"); }, "X-X", "a-c"},
      {"insert-phone", [] { return Str("5551234567"); }, "@R (999) 999-9999", "(555) 123-4567"},
      {"insert-rest-blank", [] { return Str("12"); }, "@R 99-99", "12-  "},
      {"insert-cut-to-masks", [] { return Str("12345"); }, "@R 9-9", "1-2"},
      {"yes-mask", [] { return Str("s"); }, "Y", "Y"},
      {"yes-mask-t", [] { return Str("true"); }, "YXXX", "Yrue"},
      {"no-mask", [] { return Str("x"); }, "Y", "N"},
      {"zero-blank", [] { return Str("abc"); }, "@Z", "   "},
      {"left", [] { return Str("  ab"); }, "@B", "ab  "},
      {"left-tab-blank", [] { return Str("\tab"); }, "@B", "ab "},
      {"memo", [] { return Memo("memo"); }, "@!", "MEMO"},
      {"date-function", [] { return Str("12311999"); }, "@D", "12/11/99"},
      {"width-shorter", [] { return Str("abcdef"); }, "@S3", "abcdef"},
  };
  Run(kCases);
}

TEST_F(TransformTest, Logicals) {
  // A logical has a single character to give. In "-L" the dash uses it up and the mask shows
  // nothing, while R inserts the brackets and leaves T for the mask.
  static const Case kCases[] = {
      {"no-picture", [] { return Logical(true); }, std::nullopt, "T"},
      {"l-mask", [] { return Logical(false); }, "L", "F"},
      {"hash-mask", [] { return Logical(true); }, "#", "T"},
      {"literal-consumes", [] { return Logical(true); }, "-L", "-"},
      {"insert-literal", [] { return Logical(true); }, "@R [L]", "[T]"},
      {"zero-blank", [] { return Logical(true); }, "@Z", " "},
      // The date template for a non-number; the short result is left alone.
      {"european-short", [] { return Logical(true); }, "@E", "9"},
  };
  Run(kCases);
}

TEST_F(TransformTest, Numbers) {
  // The template sets both width and decimals: 99.99 asks for two decimals, so 2.346 becomes 2.35.
  // Without a template the number's own shape applies, held to 64 characters when its width is 70.
  // The template .99 has no integer position, so a value below one drops its zero, but 1.5
  // overflows and stars the digits while the point stays.
  static const Case kCases[] = {
      {"integer-own-width", [] { return Int(123); }, std::nullopt, "       123"},
      {"double-own-shape", [] { return Dbl(3.14159, 8, 2); }, std::nullopt, "    3.14"},
      {"width-rule", [] { return Dbl(2.5, 0, 1); }, std::nullopt, "         2.5"},
      {"width-cap", [] { return Dbl(5, 70, 0); }, std::nullopt, Cat(Repeat(' ', 63), "5")},
      {"template-digits", [] { return Int(42); }, "9999", "  42"},
      {"template-rounds", [] { return Dbl(2.346, 10, 3); }, "99.99", " 2.35"},
      {"overflow", [] { return Int(12345); }, "999", "***"},
      {"negative", [] { return Int(-5); }, "999", " -5"},
      {"trailing-literals", [] { return Int(5); }, "99 kg", " 5 kg"},
      {"point-without-decimals", [] { return Int(5); }, "999.", "  5."},
      {"no-masks", [] { return Int(5); }, "ab", "ab"},
      {"hash-and-fill", [] { return Int(7); }, "$$#9", "$$ 7"},
      {"below-one", [] { return Dbl(0.5, 10, 2); }, ".99", ".50"},
      {"below-one-zero", [] { return Dbl(0, 10, 2); }, ".99", ".00"},
      // Rounding up to 1 needs the integer digit: an overflow, not ".00".
      {"below-one-rounds-up", [] { return Dbl(0.999, 10, 3); }, ".99", ".**"},
      {"above-one-point", [] { return Dbl(1.5, 10, 2); }, ".99", ".**"},
      {"one-digit-below-one", [] { return Dbl(0.7, 10, 1); }, "9", "1"},
      {"date-function", [] { return Int(123456); }, "@D", "12/34/56"},
      {"european-own-shape", [] { return Dbl(1234.5, 10, 2); }, "@E", "   1234,50"},
  };
  Run(kCases);
}

TEST_F(TransformTest, SeparatorsAndSigns) {
  // A comma with no digit before it gives way. Under 99,999 the value -123 has its minus just
  // before the comma, so the sign moves into the comma's place and a blank fills its old one.
  // Under *9,99 the old place takes the star from two positions before the comma. With no sign to
  // move, the comma becomes a blank after $ but a star after *.
  static const Case kCases[] = {
      {"thousands", [] { return Int(1234567); }, "9,999,999", "1,234,567"},
      {"thousands-short-value", [] { return Int(1234); }, "9,999,999", "    1,234"},
      {"european-thousands", [] { return Dbl(1234567.891, 12, 3); }, "@E 9,999,999.99", "1.234.567,89"},
      {"sign-moves-past-comma", [] { return Int(-123); }, "99,999", "  -123"},
      {"sign-first-position", [] { return Int(-1); }, "9,9", " -1"},
      {"sign-copies-two-back", [] { return Int(-12); }, "*9,99", "**-12"},
      {"sign-after-fill", [] { return Int(-123); }, "$$,$$$", "$ -123"},
      {"comma-after-fill-dollar", [] { return Int(12); }, "$$,$$$", "$$ $12"},
      {"comma-after-fill-star", [] { return Int(12); }, "**,***", "****12"},
      {"comma-first", [] { return Int(5); }, ",99", ", 5"},
      {"point-consumes-overflow", [] { return Int(123); }, "9.9", "*.*"},
  };
  Run(kCases);
}

TEST_F(TransformTest, NumberFunctions) {
  // The opening parenthesis takes position 0, or with ) the blank just before the digits; when
  // there is no blank it replaces the first digit, so -123 under 999 shows (23). The closing one
  // is appended and makes the text one longer. C marks only positive values and X only negative
  // ones, and zero gets no mark. B shifts after the appendix is added, so 5 under @BC 999 gives "5
  // CR" and then two blanks.
  static const Case kCases[] = {
      {"parentheses-positive", [] { return Int(5); }, "@( 999", "  5"},
      {"parentheses-replace-digit", [] { return Int(-123); }, "@( 999", "(23)"},
      {"parentheses-own-width", [] { return Int(-12); }, "@(", "(       12)"},
      // No blank in front of the digits: "(" takes position 0 as with "(".
      {"inner-no-blank", [] { return Int(-123); }, "@) 999", "(23)"},
      {"inner-own-width", [] { return Int(-12); }, "@)", "       (12)"},
      {"parentheses-left", [] { return Int(-12); }, "@(B 9999", "(12) "},
      {"inner-left", [] { return Int(-12); }, "@)B 9999", "(12) "},
      {"credit-zero", [] { return Int(0); }, "@C 99", " 0"},
      {"credit-negative", [] { return Int(-5); }, "@C 99", "-5"},
      {"debit-positive", [] { return Int(5); }, "@X 99", " 5"},
      {"credit-debit-negative", [] { return Int(-5); }, "@CX 99", " 5 DB"},
      {"credit-debit-positive", [] { return Int(5); }, "@CX 99", " 5 CR"},
      {"zero-blank-nonzero", [] { return Int(5); }, "@Z 99", " 5"},
      {"zero-blank-double", [] { return Dbl(0, 10, 2); }, "@Z 9.99", "    "},
      {"left", [] { return Int(5); }, "@B 999", "5  "},
      {"left-credit", [] { return Int(5); }, "@BC 999", "5 CR  "},
  };
  Run(kCases);
}

TEST_F(TransformTest, FixedSetting) {
  // FIXED alters only numbers shown in their own shape. An integer of width 10 grows by a point
  // and two decimals to 13, while a template still decides everything itself.
  sets.logical[SET_FIXED] = true;
  sets.number[SET_DECIMALS] = 2;
  static const Case kCases[] = {
      {"integer", [] { return Int(5); }, std::nullopt, "         5.00"},
      {"double", [] { return Dbl(1.5, 6, 1); }, std::nullopt, "   1.50"},
      {"template-wins", [] { return Int(5); }, "99", " 5"},
  };
  Run(kCases);
  // The setting is global, so it is switched off again once the rows have run.
  sets.logical[SET_FIXED] = false;
}

TEST_F(TransformTest, Dates) {
  // A date brings its own template made from the date format, so the XX in the picture has no
  // effect. The B function treats the blanks of an empty date like any others: its two leading
  // ones move to the end.
  static const Case kCases[] = {
      {"no-picture", [] { return Date(25, 12, 1999); }, std::nullopt, "12/25/99"},
      {"empty", [] { return EmptyDate(); }, std::nullopt, "  /  /  "},
      {"template-replaced", [] { return Date(25, 12, 1999); }, "XX", "12/25/99"},
      {"european-empty", [] { return EmptyDate(); }, "@E", "  /  /  "},
      {"left-empty", [] { return EmptyDate(); }, "@B", "/  /    "},
  };
  Run(kCases);
}

TEST_F(TransformTest, DatesFollowTheFormat) {
  // Stops the test if the format is refused, as every row depends on it.
  ASSERT_TRUE(SetDateFormat("dd.mm.yyyy"));
  // The E function exchanges the day and month places of the current format and keeps its
  // separators and year length: dd.mm.yyyy acts as mm.dd.yyyy.
  static const Case kCases[] = {
      {"long-year", [] { return Date(5, 11, 2004); }, std::nullopt, "05.11.2004"},
      {"european-swaps", [] { return Date(5, 11, 2004); }, "@E", "11.05.2004"},
      {"empty", [] { return EmptyDate(); }, std::nullopt, "  .  .    "},
  };
  Run(kCases);
}

// The work buffer holds max(64, string length, picture length) characters;
// an appendix that does not fit ends the formatting with the whole buffer.
TEST_F(TransformTest, BufferBound) {
  // With width 63 the closing parenthesis is character 64 and still fits. With width 62 the three
  // characters of " CR" would reach 65, so they are left out and the result is all 64 characters,
  // the last two NUL. A string that fills the buffer ignores S70, while one of 63 characters is
  // padded to 70. The count 4294967299 is 2 to the 32nd plus 3, so a 32-bit counter that wrapped
  // would give 3 instead of the limit.
  static const Case kCases[] = {
      {"appendix-fits", [] { return Dbl(-5, 63, 0); }, "@(", Cat("(", Repeat(' ', 61), "5)")},
      {"appendix-past-full", [] { return Dbl(5, 64, 0); }, "@C", Cat(Repeat(' ', 63), "5")},
      {"appendix-past-partial", [] { return Dbl(5, 62, 0); }, "@C", Cat(Repeat(' ', 61), "5", "\0\0"s)},
      {"parenthesis-past", [] { return Dbl(-5, 64, 0); }, "@(", Cat("(", Repeat(' ', 62), "5")},
      {"full-ignores-width", [] { return Str(Repeat('a', 64).c_str()); }, "@S70", Repeat('a', 64)},
      {"width-past-buffer", [] { return Str(Repeat('a', 63).c_str()); }, "@S70", Cat(Repeat('a', 63), Repeat('\0', 7))},
      // An absurd width is held at 65535 characters.
      {"width-saturates", [] { return Str("abc"); }, "@S4294967299", Cat("abc", Repeat('\0', 0xFFFF - 3))},
      {"long-string", [] { return Str(Repeat('b', 100).c_str()); }, "@!", Repeat('B', 100)},
      {"long-picture", [] { return Str("ab"); }, Cat("@R X", Repeat('-', 80), "X"), Cat("a", Repeat('-', 80), "b")},
  };
  Run(kCases);
}

// What the error hooks saw: the raise's record and its operands.
struct Raised {
  int count = 0;
  ErrorInfo info;
  uint16_t operands = 0;
  // Two places are enough, as transform has two operands; the hook drops further ones.
  uint16_t types[2] = {};
};
// The hooks are plain functions with no access to the fixture, so what they record has to live
// outside it.
Raised raised;
// Set by a test before the call; SubstituteAnswer copies it into the return slot.
Item substitute;

void CaptureObject(const ErrorInfo& info, const Item* args, uint16_t count, Item& out) {
  // Counted, not just flagged, so that a second raise for the same call shows up.
  ++raised.count;
  raised.info = info;
  raised.operands = count;
  // Keeps only the type tags, as the operands themselves may be gone when the test looks. The
  // bound on k protects the two-element array if more operands are passed.
  for (uint16_t k = 0; k < count && k < 2; ++k) raised.types[k] = args[k].type;
  out = Item{};
}

uint16_t SubstituteAnswer(const Item&, const Item&) {
  // The answer goes through the return slot, where the test later reads it as the result of the
  // call.
  ReturnSlot() = substitute;
  return 0;
}

class TransformOpcodeTest : public TransformTest {
 protected:
  void SetUp() override {
    // The base starts the machine first; the hooks go in afterwards, so anything that happens
    // during the start is not recorded.
    TransformTest::SetUp();
    raised = Raised{};
    // The block has a type but no code. It is never run, because SubstituteAnswer stands in for
    // its evaluation.
    block_.type = TY_BLOCK;
    errors.errorBlock = &block_;
    errors.makeErrorObject = CaptureObject;
    errors.evalErrorBlock = SubstituteAnswer;
  }
  void TearDown() override {
    // The hooks must go before the fixture does: errorBlock points at a member that is destroyed
    // with it.
    errors.errorBlock = nullptr;
    errors.makeErrorObject = nullptr;
    errors.evalErrorBlock = nullptr;
    TransformTest::TearDown();
  }
  Item block_{};
};

TEST_F(TransformOpcodeTest, ReplacesTheValue) {
  struct OpCase {
    const char* id;
    Item (*value)();
    Item (*picture)();
    std::string expected;
  };
  static const OpCase kCases[] = {
      {"number", [] { return Int(-12); }, [] { return Str("@( 999"); }, "(12)"},
      {"nil-picture", [] { return Str("abc"); }, Nil, "abc"},
      {"memo-value", [] { return Memo("ab"); }, [] { return Str("@!"); }, "AB"},
      {"memo-picture", [] { return Str("ab"); }, [] { return Memo("@!"); }, "AB"},
      {"date", [] { return Date(25, 12, 1999); }, Nil, "12/25/99"},
      {"logical", [] { return Logical(true); }, [] { return Str("Y"); }, "Y"},
      {"double", [] { return Dbl(1.5, 10, 1); }, [] { return Str("***9.99"); }, "***1.50"},
  };
  for (const OpCase& c : kCases) {
    SCOPED_TRACE(c.id);
    // Compared after the call to prove that the opcode and its caller leave the stack balanced.
    Item* top = stack.top;
    Item value = c.value();
    Item picture = c.picture();
    EXPECT_EQ(Call("TR", {value, picture}), 0);
    EXPECT_EQ(ReturnText(), c.expected);
    EXPECT_EQ(stack.top, top);
  }
  // Checked once after the loop, since the count is not reset between rows; one raise in any row
  // makes it fail.
  EXPECT_EQ(raised.count, 0);
}

TEST_F(TransformOpcodeTest, RefusedArgumentsRaiseBeforeConsuming) {
  struct OpCase {
    const char* id;
    Item (*value)();
    Item (*picture)();
  };
  // Refused are a value of type NIL or TY_WORD, and a picture that is neither text nor NIL. The
  // TY_WORD item is an integer with its tag changed, so only the tag can cause the refusal.
  static const OpCase kCases[] = {
      {"nil-value", Nil, Nil},
      {"word-value", [] { Item w = Int(5); w.type = TY_WORD; return w; }, Nil},
      {"number-picture", [] { return Str("abc"); }, [] { return Int(9); }},
      {"logical-picture", [] { return Int(1); }, [] { return Logical(true); }},
  };
  for (const OpCase& c : kCases) {
    SCOPED_TRACE(c.id);
    // Reset for each row so that the count below must be exactly one.
    raised = Raised{};
    substitute = Str("sub");
    Item* top = stack.top;
    Item value = c.value();
    Item picture = c.picture();
    EXPECT_EQ(Call("TR", {value, picture}), 0);
    // The substitute takes the place of the formatted text, and the procedure goes on to return it
    // normally.
    EXPECT_EQ(ReturnText(), "sub");
    EXPECT_EQ(stack.top, top);
    ASSERT_EQ(raised.count, 1);
    EXPECT_EQ(raised.info.genCode, 1);
    EXPECT_EQ(raised.info.subCode, 1122);
    EXPECT_STREQ(raised.info.subSystem, "BASE");
    EXPECT_STREQ(raised.info.operation, "TRANSFORM");
    EXPECT_EQ(raised.info.flags, EF_SUBSTITUTE);
    // Stops here on a mismatch, because the types below mean something only when both operands
    // were passed.
    ASSERT_EQ(raised.operands, 2);
    // The hook sees the value first and the picture second, both with their original types, which
    // shows they were still unconsumed when the error was raised.
    EXPECT_EQ(raised.types[0], value.type);
    EXPECT_EQ(raised.types[1], picture.type);
  }
}

}  // namespace
}  // namespace xrt
