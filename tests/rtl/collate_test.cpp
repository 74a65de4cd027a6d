/*
 * Checks the Spanish collation and the character helpers around it against tables of expected
 * signs, lengths and bytes. Comparisons go through Compare, which hands a view's data and size to
 * CollateCompare, while the page search runs on pages that MakePage builds in memory. The tests
 * share no changing state, so their order does not matter. SCOPED_TRACE adds a row's id or byte to
 * a failure, since many rows pass through the same expectation.
 */
#include "rtl/collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace xrt {
namespace {

// Windows-1252 bytes are written as escapes; a split literal ("\xD1" "AME")
// keeps the hex escape from swallowing the letters after it.

int Compare(std::string_view a, std::string_view b) {
  // Both pointers come first, then both lengths in the same order. A view need not end in NUL, so
  // the lengths are what bounds the comparison.
  return CollateCompare(a.data(), b.data(), a.size(), b.size());
}

// Reduces a difference to -1, 0 or 1, because CollateCompare is expected to answer exactly these
// values: 5 gives 1 - 0, and -5 gives 0 - 1.
int Sign(int v) { return (v > 0) - (v < 0); }

// The shorter text decides how far the comparison goes, so "ABC" equals "ABCD" and an empty text
// equals "A". Equality is therefore not transitive across lengths: "" equals both "A" and "B",
// which differ. Characters of equal weight pass on to the next pair, as in "\xE1z" against "ab",
// where z against b decides.
TEST(Collate, CompareCases) {
  struct Case {
    const char* id;
    std::string_view a, b;
    int expected;
  };
  static const Case kCases[] = {
      {"enye-before-O", "\xD1" "AME", "OBJ", -1},
      {"enye-after-N", "\xD1" "AME", "NZZZ", 1},
      {"accent-equal", "canci\xF3n", "cancion", 0},
      {"small-after-capital", "a", "B", 1},
      {"Z-before-a", "Z", "a", -1},
      {"lengths-ignored", "ABC", "ABCD", 0},
      {"empty", "", "A", 0},
      {"plain-difference", "ABC", "ABD", -1},
      {"equal-weight-passes", "\xE1z", "ab", 1},
      {"capital-enye-before-small", "\xD1", "\xF1", -1},
      {"small-enye-after-n", "\xF1", "nz", 1},
      {"small-enye-before-o", "\xF1", "o", -1},
      {"accented-capital-before-small", "\xC1", "b", -1},
      {"control-byte", "\x01", "A", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Compare(c.a, c.b), c.expected);
    EXPECT_EQ(Compare(c.b, c.a), -c.expected);
  }
}

TEST(Collate, AccentedVowelsWeighAsPlain) {
  struct Group {
    char plain;
    int first, last;  // accented forms
  };
  static const Group kGroups[] = {
      {'A', 0xC0, 0xC5}, {'E', 0xC8, 0xCB}, {'I', 0xCC, 0xCF}, {'O', 0xD2, 0xD6},
      {'U', 0xD9, 0xDC}, {'Y', 0xDD, 0xDD}, {'a', 0xE0, 0xE5}, {'e', 0xE8, 0xEB},
      {'i', 0xEC, 0xEF}, {'o', 0xF2, 0xF6}, {'u', 0xF9, 0xFC}, {'y', 0xFD, 0xFD},
      {'y', 0xFF, 0xFF},
  };
  for (const Group& g : kGroups) {
    // The counter is an int because the last group ends at 0xFF: a byte counter would wrap to 0
    // there and the loop would not end.
    for (int c = g.first; c <= g.last; ++c) {
      SCOPED_TRACE(testing::Message() << g.plain << " / " << c);
      EXPECT_EQ(SpanishWeight(static_cast<uint8_t>(c)), SpanishWeight(static_cast<uint8_t>(g.plain)));
      const char accented = static_cast<char>(c);
      EXPECT_EQ(Compare({&accented, 1}, {&g.plain, 1}), 0);
    }
  }
}

TEST(Collate, SortingAllBytesFollowsWeights) {
  std::vector<char> bytes;
  for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  // One-character texts give a valid sort order. std::sort may leave bytes of equal weight in
  // either order, so the loop below compares weights and does not expect a fixed sequence of
  // bytes.
  std::sort(bytes.begin(), bytes.end(),
            [](char a, char b) { return CollateCompare(&a, &b, 1, 1) < 0; });
  for (size_t i = 1; i < bytes.size(); ++i) {
    const auto prev = static_cast<uint8_t>(bytes[i - 1]);
    const auto cur = static_cast<uint8_t>(bytes[i]);
    SCOPED_TRACE(testing::Message() << "bytes " << int{prev} << ", " << int{cur});
    ASSERT_LE(SpanishWeight(prev), SpanishWeight(cur));
    EXPECT_EQ(CollateCompare(&bytes[i - 1], &bytes[i], 1, 1),
              Sign(SpanishWeight(prev) - SpanishWeight(cur)));
  }

  // The Spanish alphabet: every capital sorts before every small letter.
  const std::string_view capitals = "ABCDEFGHIJKLMN\xD1" "OPQRSTUVWXYZ";
  const std::string_view smalls = "abcdefghijklmn\xF1" "opqrstuvwxyz";
  // Both alphabets hold 27 letters in the same order, so one index serves both. Comparing
  // neighbours is enough for the chain, and the check after the loop joins its two halves: Z
  // before a.
  for (size_t i = 1; i < capitals.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Compare(capitals.substr(i - 1, 1), capitals.substr(i, 1)), -1);
    EXPECT_EQ(Compare(smalls.substr(i - 1, 1), smalls.substr(i, 1)), -1);
  }
  EXPECT_EQ(Compare(capitals.substr(capitals.size() - 1), smalls.substr(0, 1)), -1);
}

TEST(Collate, CaseMaps) {
  struct Case {
    int c, upper, lower;
  };
  // In Windows-1252 a small letter from 0xE0 up lies 0x20 above its capital, but 0xF7 and 0xD7 are
  // the division and multiplication signs and must stay. The rows also fix that 0xF0, 0xD0, 0xFF,
  // 0xDF and 0x8A map to themselves.
  static const Case kCases[] = {
      {'a', 'A', 'a'},   {'Z', 'Z', 'z'},   {'@', '@', '@'},   {'[', '[', '['},
      {0xF1, 0xD1, 0xF1}, {0xD1, 0xD1, 0xF1}, {0xE0, 0xC0, 0xE0}, {0xFE, 0xDE, 0xFE},
      {0xF0, 0xF0, 0xF0}, {0xF7, 0xF7, 0xF7}, {0xFF, 0xFF, 0xFF}, {0xD0, 0xD0, 0xD0},
      {0xD7, 0xD7, 0xD7}, {0xDF, 0xDF, 0xDF}, {0x8A, 0x8A, 0x8A},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.c);
    EXPECT_EQ(UpperChar(static_cast<uint8_t>(k.c)), k.upper);
    EXPECT_EQ(LowerChar(static_cast<uint8_t>(k.c)), k.lower);
  }
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    SCOPED_TRACE(c);
    // A byte that changes must come back through the opposite map, so no two small letters may
    // share a capital.
    if (UpperChar(b) != b) {
      EXPECT_EQ(LowerChar(UpperChar(b)), b);
    }
    if (LowerChar(b) != b) {
      EXPECT_EQ(UpperChar(LowerChar(b)), b);
    }
  }

  char text[] = "ma\xF1" "ana \xFF!";
  // Converts in place and leaves out the NUL. LowerCopy below takes the full size instead, so that
  // its output is terminated for EXPECT_STREQ.
  UpperCopy(text, text, sizeof text - 1);
  EXPECT_STREQ(text, "MA\xD1" "ANA \xFF!");
  char lower[sizeof text];
  LowerCopy(lower, text, sizeof text);
  EXPECT_STREQ(lower, "ma\xF1" "ana \xFF!");
}

TEST(Collate, CharClasses) {
  struct Case {
    int c;
    uint8_t flags;
  };
  static const Case kCases[] = {
      {'\t', kClassBlank}, {' ', kClassBlank}, {'\n', 0}, {'$', kClassFill}, {'0', kClassDigit},
      {'9', kClassDigit}, {'A', kClassLetter}, {'z', kClassLetter},
      {'S', kClassLetter | kClassYes}, {'t', kClassLetter | kClassYes}, {'y', kClassLetter | kClassYes},
      {'F', kClassLetter | kClassNo}, {'n', kClassLetter | kClassNo}, {'_', 0},
      {0x81, kClassLetter}, {0xA5, kClassLetter}, {0x80, 0}, {0xA3, 0},
      {0xE1, 0}, {0xD1, 0},  // Windows-1252 letters are not in the table
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.c);
    // Compares the whole flag set: 'S' must carry both of its flags and nothing else, and a 0 row
    // must carry none.
    EXPECT_EQ(CharClass(static_cast<uint8_t>(k.c)), k.flags);
  }
}

// Builds a page holding keys in the given order, with the entries stored back
// to front so that the offset table, not the storage order, defines the order.
std::vector<uint8_t> MakePage(const std::vector<std::string>& keys) {
  // The page starts with a 16-bit count, then one 16-bit offset per key, low byte first. Entries
  // fill it from the end, 8 bytes before the key text: "BBB" and "DDD" land at 1024 - 11 = 1013
  // and 1013 - 11 = 1002. The 0xEE filling stays in those 8 bytes and in the gap. Offsets and
  // entries together must fit in 1024 bytes.
  std::vector<uint8_t> page(1024, 0xEE);
  auto put16 = [&](size_t at, size_t v) {
    page[at] = static_cast<uint8_t>(v);
    page[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, keys.size());
  size_t end = page.size();
  for (size_t i = 0; i < keys.size(); ++i) {
    end -= 8 + keys[i].size();
    put16(2 + 2 * i, end);
    std::memcpy(&page[end + 8], keys[i].data(), keys[i].size());
  }
  return page;
}

TEST(Collate, SearchPage) {
  const std::vector<uint8_t> up = MakePage({"BBB", "DDD", "DDD", "FFF", "N\xF3" "A", "\xD1" "AA"});
  const std::vector<uint8_t> down = MakePage({"FFF", "DDD", "DDD", "BBB"});
  const std::vector<uint8_t> empty = MakePage({});
  struct Case {
    const char* id;
    const std::vector<uint8_t>* page;
    std::string_view key;
    size_t keyLength;
    bool descending;
    size_t expected;
  };
  // The expected answer is the number of entries that stand before the key or equal it in the
  // page's direction, so "DDD" in the rising page gives 3, past both copies. "DDX" with length 2
  // compares as "DD", equals both "DDD" entries and also gives 3.
  const Case kCases[] = {
      {"up-before-all", &up, "AAA", 3, false, 0},
      {"up-equal-first", &up, "BBB", 3, false, 1},
      {"up-between", &up, "CCC", 3, false, 1},
      {"up-equal-pair", &up, "DDD", 3, false, 3},
      {"up-accent-equal", &up, "NoA", 3, false, 5},
      {"up-before-accent", &up, "NZZ", 3, false, 4},
      {"up-enye-before-O", &up, "OAA", 3, false, 6},
      {"up-key-length", &up, "DDX", 2, false, 3},
      {"down-before-all", &down, "ZZZ", 3, true, 0},
      {"down-equal-first", &down, "FFF", 3, true, 1},
      {"down-between", &down, "EEE", 3, true, 1},
      {"down-equal-pair", &down, "DDD", 3, true, 3},
      {"down-after-all", &down, "AAA", 3, true, 4},
      {"empty-page", &empty, "AAA", 3, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(CollateSearch(c.page->data(), c.key.data(), c.keyLength, c.descending), c.expected);
  }
}

TEST(Collate, TextScans) {
  struct Case {
    const char* id;
    std::string_view text;
    size_t find, trim, blanks;  // FindChar(text, 'x'), TrimRightLength, SkipBlanks
  };
  // A character that is not found answers the text's length. Trimming removes spaces but stops at
  // a tab, while SkipBlanks passes both: "  \t " trims to 3 yet has 4 leading blanks.
  static const Case kCases[] = {
      {"empty", "", 0, 0, 0},
      {"trailing-spaces", "ab  ", 4, 2, 0},
      {"trailing-tab", "ab \t", 4, 4, 0},
      {"all-spaces", "   ", 3, 0, 3},
      {"tab-stops-trim", "  \t ", 4, 3, 4},
      {"leading-mix", " \t x x ", 3, 6, 3},
      {"line-feed-not-blank", "\n x", 2, 3, 0},
      {"high-byte", "\xF1x", 1, 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindChar(c.text.data(), c.text.size(), 'x'), c.find);
    EXPECT_EQ(TrimRightLength(c.text.data(), c.text.size()), c.trim);
    EXPECT_EQ(SkipBlanks(c.text.data(), c.text.size()), c.blanks);
  }
  EXPECT_EQ(FindChar("a\xF1", 2, 0xF1), 1u);
  EXPECT_EQ(FindChar("ab\0x", 4, 'x'), 3u);  // stops at the length, not at NUL

  // SkipWhite takes no length and stops at the NUL. Unlike SkipBlanks it also passes line feeds,
  // but not carriage returns.
  const char* white = " \t\n\t x";
  EXPECT_EQ(SkipWhite(white), white + 5);
  EXPECT_STREQ(SkipWhite("\r x"), "\r x");
  EXPECT_STREQ(SkipWhite(""), "");
}

TEST(Collate, PadCopy) {
  struct Case {
    const char* id;
    std::string_view src;
    size_t width;
    std::string_view expected;
  };
  static const Case kCases[] = {
      {"pads", "ab", 5, "ab   "},
      {"exact", "abc", 3, "abc"},
      {"wider-source", "abcd", 2, "abcd"},
      {"empty-source", "", 3, "   "},
      {"nothing", "", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    char out[16];
    std::memset(out, '#', sizeof out);
    // The width comes before the source length. The result is as long as the larger of the two, so
    // a source of 4 in a width of 2 is copied whole; the '#' behind it shows that nothing more,
    // not even a NUL, was written.
    const size_t n = PadCopy(out, c.src.data(), c.width, c.src.size());
    EXPECT_EQ(std::string_view(out, n), c.expected);
    EXPECT_EQ(out[n], '#');
  }
}

TEST(Collate, CopyIdentifier) {
  const std::string longName = "N" + std::string(70, 'x');
  struct Case {
    const char* id;
    std::string_view text;
    std::string_view expected;
  };
  const Case kCases[] = {
      {"leading-digit", "1abc", ""},
      {"underscore", "_x1 rest", "_x1"},
      {"stops-at-dot", "a.b", "a"},
      {"stops-at-high-letter", "a\xE1", "a"},
      {"high-letter-first", "\xD1" "ame", ""},
      {"blank-first", " a", ""},
      {"empty", "", ""},
      {"length-bounds", std::string_view("abcdef", 3), "abc"},
      {"cut-at-max", longName, std::string_view(longName).substr(0, kIdentifierMax)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // Needs room for kIdentifierMax characters and the NUL, which is written even when the text
    // does not start an identifier and the length is 0.
    char out[kIdentifierMax + 2];
    std::memset(out, '#', sizeof out);
    const size_t n = CopyIdentifier(c.text.data(), c.text.size(), out);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(std::string_view(out, n), c.expected);
    EXPECT_EQ(out[n], '\0');
  }
}

TEST(Collate, ModuleTexts) {
  EXPECT_STREQ(CollationName(), " - SPANISH Collation");
  EXPECT_STREQ(NationName(), "SPANISH");
  const char* yn = YesNoLetters();
  // Must hold before the letters at positions 0 and 2 are read.
  ASSERT_STREQ(yn, "Y/N");
  EXPECT_TRUE(CharClass(static_cast<uint8_t>(yn[0])) & kClassYes);
  EXPECT_TRUE(CharClass(static_cast<uint8_t>(yn[2])) & kClassNo);
}

}  // namespace
}  // namespace xrt
