// Code pages: characters of chosen bytes in each code page, every byte
// round-tripping through UTF-8, recoding between code pages (and refusing
// what the target cannot hold), the DBF language bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace xrt::platform {
namespace {

// One byte and its character, checked in both directions; id labels the row in failure output.
struct CharCase {
  const char* id;
  uint16_t cp;
  uint8_t byte;
  char32_t character;
};

// Byte 0xD5 is the row that tells 850 from 858: dotless i in one, euro in the other. Byte 0x81,
// undefined in 1252, maps to the control character of the same number, so it still has a way back.
constexpr CharCase kChars[] = {
    {"437-u-umlaut", 437, 0x81, U'\u00FC'},  {"437-box", 437, 0xC9, U'\u2554'},
    {"850-u-umlaut", 850, 0x81, U'\u00FC'},  {"850-o-slash", 850, 0x9B, U'\u00F8'},
    {"850-dotless-i", 850, 0xD5, U'\u0131'}, {"858-euro", 858, 0xD5, U'\u20AC'},
    {"852-c-caron", 852, 0x9F, U'\u010D'},   {"866-a-cyrillic", 866, 0x80, U'\u0410'},
    {"1250-s-caron", 1250, 0x9A, U'\u0161'}, {"1251-ya", 1251, 0xFF, U'\u044F'},
    {"1252-euro", 1252, 0x80, U'\u20AC'},    {"1252-undefined-81", 1252, 0x81, U'\u0081'},
    {"ascii", 850, 0x41, U'A'},
};

TEST(CodePage, CharactersOfBytes) {
  for (const CharCase& c : kChars) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(CharOf(c.cp, c.byte), c.character);
    EXPECT_EQ(ByteIn(c.cp, c.character), c.byte);
  }
}

// Passes only if no two bytes of a code page share a character, since the way back could then
// restore just one of them.
TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
  for (uint16_t cp : KnownCodePages()) {
    SCOPED_TRACE(cp);
    std::string all;
    // The text includes byte 0, so both conversions must go by length and not stop at a
    // terminator.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string back;
    size_t bad = 0;
    ASSERT_TRUE(Utf8ToCodePage(cp, CodePageToUtf8(cp, all), back, bad)) << bad;
    EXPECT_EQ(back, all);
  }
}

TEST(CodePage, Utf8ThatTheCodePageCannotHoldIsRefused) {
  std::string out;
  // A start value no call here would give, so the 2 below must come from the conversion.
  size_t bad = 99;
  EXPECT_FALSE(Utf8ToCodePage(850, "ab\u20AC", out, bad));  // no euro in 850
  // The offset of the refused character in the input: "a" and "b" take 0 and 1, the euro starts at
  // 2. What came before it stays in out.
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(out, "ab");
  EXPECT_TRUE(Utf8ToCodePage(858, "ab\u20AC", out, bad));
  EXPECT_EQ(out, "ab\xD5");
  EXPECT_FALSE(Utf8ToCodePage(1252, "\xC3", out, bad));  // cut UTF-8
}

// Recode rewrites the buffer in place, which works because each character is one byte on both
// sides.
TEST(CodePage, Recoding) {
  std::string s = "M\x81ller \xA5";  // CP850 "Müller Ñ"
  size_t bad = 0;
  ASSERT_TRUE(Recode(RecodingOf(850, 1252), s.data(), s.size(), bad));
  EXPECT_EQ(s, "M\xFCller \xD1");
  std::string euro = "1\x80";  // 1252 "1€"
  EXPECT_FALSE(Recode(RecodingOf(1252, 850), euro.data(), euro.size(), bad));
  // "1" at offset 0 passes; the euro at offset 1 has no byte in 850.
  EXPECT_EQ(bad, 1u);
  std::string box = "\xC9";  // CP850 box corner: none in 1252
  EXPECT_FALSE(Recode(RecodingOf(850, 1252), box.data(), box.size(), bad));
}

TEST(CodePage, LanguageBytes) {
  const struct {
    uint16_t cp;
    uint8_t byte;
  } cases[] = {{437, 0x01}, {850, 0x02}, {1252, 0x03}, {852, 0x64}, {866, 0x65}, {1250, 0xC8}, {1251, 0xC9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(LanguageByteOf(c.cp), c.byte);
    EXPECT_EQ(CodePageOfLanguageByte(c.byte), c.cp);
  }
  // Zero stands for "none" in both directions.
  EXPECT_EQ(LanguageByteOf(858), 0);
  EXPECT_EQ(CodePageOfLanguageByte(0), 0);
  // Reading accepts more bytes than writing produces: 0x1F and 0x64 both mean 852, but 852 is
  // written as 0x64.
  EXPECT_EQ(CodePageOfLanguageByte(0x1F), 852);  // other writers' bytes
  EXPECT_EQ(CodePageOfLanguageByte(0x26), 866);
  EXPECT_EQ(CodePageOfLanguageByte(0xEE), 0);
}

// The setting outlives a call, so the test puts the default back for whatever runs after it in
// this process.
TEST(CodePage, ProgramCodePage) {
  EXPECT_EQ(ProgramCodePage(), kDefaultCodePage);
  EXPECT_FALSE(SetProgramCodePage(999));
  // A refused code page leaves the earlier setting in force.
  EXPECT_EQ(ProgramCodePage(), kDefaultCodePage);
  ASSERT_TRUE(SetProgramCodePage(850));
  EXPECT_EQ(ProgramToUtf8("\x81"), "\u00FC");
  ASSERT_TRUE(SetProgramCodePage(kDefaultCodePage));
  EXPECT_EQ(ProgramToUtf8("\xFC"), "\u00FC");
}

}  // namespace
}  // namespace xrt::platform
