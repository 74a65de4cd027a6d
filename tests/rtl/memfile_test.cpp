// The .mem codec: files written byte by byte from the layout decode to the
// variables they hold, encoding and decoding round-trip, and damaged files
// (cut short at every length, each byte of a header changed) are refused
// whole or decode to a consistent list, never read past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/memfile.h"

namespace xrt {
namespace {

// A 32-byte header as a DOS program wrote it.
std::string Header(const char* name, uint8_t type, uint8_t length, uint8_t decimals) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name, std::strlen(name));
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(length);
  h[17] = static_cast<char>(decimals);
  return h;
}
std::string Double(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

// CNAME = "M\xFCller", NTOTAL = 1234.56 (10, 2), DDUE = 2000-01-01, LPAID = .T.
std::string HandMade() {
  std::string f;
  f += Header("CNAME", 0xC3, 7, 0) + std::string("M\xFCller\0", 7);
  f += Header("NTOTAL", 0xCE, 10, 2) + Double(1234.56);
  f += Header("DDUE", 0xC4, 8, 0) + Double(2451545);
  f += Header("LPAID", 0xCC, 1, 0) + std::string(1, '\x01');
  f += '\x1a';
  return f;
}

bool Decode(const std::string& bytes, std::vector<MemEntry>& out, std::string& why) {
  return DecodeMemFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, why);
}

TEST(MemFile, HandMadeFileDecodes) {
  std::vector<MemEntry> e;
  std::string why;
  ASSERT_TRUE(Decode(HandMade(), e, why)) << why;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].name, "CNAME");
  EXPECT_EQ(e[0].type, 'C');
  EXPECT_EQ(e[0].text, "M\xFCller");
  EXPECT_EQ(e[1].type, 'N');
  EXPECT_DOUBLE_EQ(e[1].number, 1234.56);
  EXPECT_EQ(e[1].width, 10);
  EXPECT_EQ(e[1].decimals, 2);
  EXPECT_EQ(e[2].type, 'D');
  EXPECT_EQ(e[2].number, 2451545);
  EXPECT_EQ(e[3].type, 'L');
  EXPECT_TRUE(e[3].logical);
}

TEST(MemFile, EncodingMatchesTheHandMadeBytes) {
  std::vector<MemEntry> e(4);
  e[0].name = "cName";  // names are written in upper case
  e[0].type = 'C';
  e[0].text = "M\xFCller";
  e[1].name = "NTOTAL";
  e[1].type = 'N';
  e[1].number = 1234.56;
  e[1].width = 10;
  e[1].decimals = 2;
  e[2].name = "DDUE";
  e[2].type = 'D';
  e[2].number = 2451545;
  e[3].name = "LPAID";
  e[3].type = 'L';
  e[3].logical = true;
  std::string out, why;
  ASSERT_TRUE(EncodeMemFile(e, out, why)) << why;
  EXPECT_EQ(out, HandMade());
}

TEST(MemFile, LongStringsAndNames) {
  std::vector<MemEntry> e(2);
  e[0].name = "ABCDEFGHIJKLMN";  // cut to 10
  e[0].type = 'C';
  e[0].text = std::string(300, 'x');  // length 301: low byte 45, high byte 1
  e[1].name = "BIG";
  e[1].type = 'C';
  e[1].text = std::string(kMemTextMax, 'y');
  std::string out, why;
  ASSERT_TRUE(EncodeMemFile(e, out, why)) << why;
  EXPECT_EQ(static_cast<uint8_t>(out[16]), 301 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(out[17]), 301 >> 8);
  std::vector<MemEntry> back;
  ASSERT_TRUE(Decode(out, back, why)) << why;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "ABCDEFGHIJ");
  EXPECT_EQ(back[0].text, e[0].text);
  EXPECT_EQ(back[1].text.size(), kMemTextMax);
  e[1].text.push_back('z');  // one byte more than the length field holds
  out.clear();
  EXPECT_FALSE(EncodeMemFile(e, out, why));
  EXPECT_TRUE(out.empty());
}

TEST(MemFile, EmptyFiles) {
  std::vector<MemEntry> e{MemEntry{}};
  std::string why;
  EXPECT_TRUE(Decode("", e, why));
  EXPECT_TRUE(e.empty());
  EXPECT_TRUE(Decode("\x1a", e, why));
  EXPECT_TRUE(Decode(std::string("\x1a" "after the end"), e, why));
  EXPECT_TRUE(e.empty());
}

struct BadCase {
  const char* id;
  std::string bytes;
};

TEST(MemFile, DamagedFilesAreRefused) {
  const std::string good = HandMade();
  std::string badType = good;
  badType[11] = 'C';  // no high bit
  std::string badName = good;
  badName[0] = '1';
  std::string noNul = good;
  std::memset(noNul.data(), 'A', 11);
  std::string emptyName = good;
  emptyName[0] = '\0';
  std::string longString = good;
  longString[16] = static_cast<char>(0xFF);
  longString[17] = static_cast<char>(0xFF);
  std::string zeroString = good;
  zeroString[16] = 0;
  std::string badDecimals = good;
  badDecimals[39 + 17] = 16;  // NTOTAL's header starts at 39
  std::string nan = good;
  nan.replace(39 + 32, 8, Double(std::nan("")));
  std::string badDate = good;
  badDate.replace(79 + 32, 8, Double(12.5));  // DDUE's header starts at 79
  std::string negativeDate = good;
  negativeDate.replace(79 + 32, 8, Double(-1));
  const BadCase cases[] = {
      {"type-without-high-bit", badType}, {"name-starts-with-digit", badName}, {"name-without-nul", noNul},
      {"empty-name", emptyName},          {"string-past-end", longString},     {"string-length-0", zeroString},
      {"decimals-16", badDecimals},       {"number-nan", nan},                 {"date-not-whole", badDate},
      {"date-negative", negativeDate},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<MemEntry> e;
    std::string why;
    EXPECT_FALSE(Decode(c.bytes, e, why));
    EXPECT_TRUE(e.empty());
    EXPECT_FALSE(why.empty());
  }
}

// Cut at every length: a cut at an entry boundary is a shorter valid file
// (its variables are all whole), a cut anywhere else is refused.
TEST(MemFile, TruncatedAtEveryLength) {
  const std::string good = HandMade();
  const size_t boundaries[] = {0, 39, 79, 119, 152};
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string cut = good.substr(0, n);
    std::vector<uint8_t> exact(cut.begin(), cut.end());  // no slack past the end for a reader to use
    std::vector<MemEntry> e;
    std::string why;
    const bool ok = DecodeMemFile(exact.data(), exact.size(), e, why);
    const bool boundary = std::find(std::begin(boundaries), std::end(boundaries), n) != std::end(boundaries);
    EXPECT_EQ(ok, boundary) << why;
    if (!ok) {
      EXPECT_TRUE(e.empty());
    }
  }
}

// Each header byte set to each of a few values: the decoder answers, and
// an accepted file holds only well-formed entries.
TEST(MemFile, EveryHeaderByteChanged) {
  const std::string good = HandMade();
  const uint8_t values[] = {0x00, 0x01, 0x1A, 0x41, 0x7F, 0x80, 0xC3, 0xCE, 0xFF};
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t v : values) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(v);
      std::vector<uint8_t> exact(bytes.begin(), bytes.end());
      std::vector<MemEntry> e;
      std::string why;
      if (!DecodeMemFile(exact.data(), exact.size(), e, why)) {
        EXPECT_TRUE(e.empty());
        continue;
      }
      for (const MemEntry& m : e) {
        EXPECT_FALSE(m.name.empty());
        EXPECT_LE(m.name.size(), kMemNameMax);
        EXPECT_NE(std::string("CNDL").find(m.type), std::string::npos);
        if (m.type == 'N') {
          EXPECT_TRUE(std::isfinite(m.number));
        }
      }
    }
  }
}

}  // namespace
}  // namespace xrt
