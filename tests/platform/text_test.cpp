/*
 * Checks the conversions between Windows-1252 and UTF-8 in both directions: the irregular bytes
 * against a handwritten table, all 256 byte values by round trip, malformed or unmappable input by
 * the offset reported, and mixed text as a whole. Utf8ToCp1252 answers whether it succeeded and
 * hands back the converted bytes and the bad offset through its arguments.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace xrt::platform {
namespace {

// Bytes 0x80-0x9F and their UTF-8 forms, written out independently of the
// converter's table.
struct HighByte {
  uint8_t byte;
  const char* utf8;
};
// Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They are expected to map
// to the control code point of the same value, which keeps the conversion reversible.
constexpr HighByte kHighBytes[] = {
    {0x80, "€"}, {0x81, "\u0081"}, {0x82, "‚"}, {0x83, "ƒ"}, {0x84, "„"}, {0x85, "…"}, {0x86, "†"},
    {0x87, "‡"}, {0x88, "ˆ"},      {0x89, "‰"}, {0x8A, "Š"}, {0x8B, "‹"}, {0x8C, "Œ"}, {0x8D, "\u008D"},
    {0x8E, "Ž"}, {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x91, "‘"}, {0x92, "’"}, {0x93, "“"}, {0x94, "”"},
    {0x95, "•"}, {0x96, "–"},      {0x97, "—"}, {0x98, "˜"}, {0x99, "™"}, {0x9A, "š"}, {0x9B, "›"},
    {0x9C, "œ"}, {0x9D, "\u009D"}, {0x9E, "ž"}, {0x9F, "Ÿ"},
};

TEST(Cp1252, HighControlBytesMapToTheirCharacters) {
  for (const HighByte& c : kHighBytes) {
    const std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ToUtf8(one), c.utf8) << "byte 0x" << std::hex << int{c.byte};
    std::string back;
    size_t bad = 99;
    EXPECT_TRUE(Utf8ToCp1252(c.utf8, back, bad)) << "byte 0x" << std::hex << int{c.byte};
    EXPECT_EQ(back, one);
  }
}

// The round trip can succeed only if no two bytes share a UTF-8 form; the NUL at the start also
// shows that length, not a terminator, bounds the text.
TEST(Cp1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  // Latin-1 range: two bytes each from 0xA0 on.
  EXPECT_EQ(Cp1252ToUtf8("\xA0\xE9\xFF"), "\u00A0é\u00FF");
  std::string back;
  size_t bad = 0;
  ASSERT_TRUE(Utf8ToCp1252(utf8, back, bad)) << "at " << bad;
  EXPECT_EQ(back, all);
}

TEST(Cp1252, RejectsWhatHasNoWindows1252Form) {
  struct Case {
    const char* name;
    std::string input;
    size_t badOffset;
    std::string prefix;  // converted before the bad offset
  };
  const Case cases[] = {
      {"lone continuation", "ab\x80", 2, "ab"},
      {"truncated two-byte", "x\xC3", 1, "x"},
      {"truncated three-byte", "\xE2\x82", 0, ""},
      {"lead not followed by continuation", "\xC3(", 0, ""},
      {"overlong slash", "\xC0\xAF", 0, ""},
      {"overlong three-byte", "\xE0\x80\xAF", 0, ""},
      {"surrogate", "a\xED\xA0\x80", 1, "a"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, ""},
      {"invalid lead F5", "\xF5\x80\x80\x80", 0, ""},
      {"U+0080 (0x80 is the euro)", "\xC2\x80", 0, ""},
      {"U+0100 after euro", "x€\u0100", 4, "x\x80"},
      {"CJK", "\u4E2D", 0, ""},
      {"four-byte emoji", "ok\U0001F600", 2, "ok"},
  };
  for (const Case& c : cases) {
    std::string out;
    // No case expects 999, so an offset that was left unset fails the check.
    size_t bad = 999;
    EXPECT_FALSE(Utf8ToCp1252(c.input, out, bad)) << c.name;
    EXPECT_EQ(bad, c.badOffset) << c.name;
    EXPECT_EQ(out, c.prefix) << c.name;
  }
}

TEST(Cp1252, ConvertsMixedText) {
  std::string out;
  size_t bad = 0;
  ASSERT_TRUE(Utf8ToCp1252("Grüße – 5 €", out, bad));
  EXPECT_EQ(out, "Gr\xFC\xDF" "e \x96 5 \x80");
  EXPECT_EQ(Cp1252ToUtf8(out), "Grüße – 5 €");
  EXPECT_EQ(Cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace xrt::platform
