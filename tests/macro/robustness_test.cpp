// Arbitrary texts: compiling never crashes, leaks or hangs, and whatever
// compiles is well-formed code ending in ENDPROC.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixture.h"
#include "core/memory.h"

namespace xrt::test {
namespace {

class Robustness : public MacroTest {};

// Pieces the texts are made of: every token spelling, a few names and
// literals, and bytes that no token starts with.
const char* const kPieces[] = {
    "a", "b", "x", "f", "iif", "if", "eval", "substr", "str", "M", "field", "nil", "1", "0", "2.5", "70000",
    ".5", "'s'", "\"t\"", "[u]", "''", ".T.", ".F.", ".AND.", ".OR.", ".NOT.", "!", ".", "(", ")", "[", "]",
    "{", "}", "{|", "|", ",", ":", ":=", "+=", "-=", "*=", "/=", "%=", "^=", "**=", "=", "==", "<", ">",
    "<=", ">=", "<>", "#", "!=", "$", "+", "-", "*", "/", "%", "**", "^", "++", "--", "->", "&", "@",
    " ", "a&b", "&a.", ";", "?", "'open", "\t", "x[1]", "o:m", "o:m(1)", "_get_"};

struct Random {
  uint64_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state);
  }
};

std::string RandomText(Random& r) {
  std::string text;
  const uint32_t n = 1 + r.Next() % 24;
  for (uint32_t i = 0; i < n; ++i) {
    if (r.Next() % 16 == 0) text += static_cast<char>(r.Next() % 256);
    else text += kPieces[r.Next() % (sizeof kPieces / sizeof *kPieces)];
  }
  return text;
}

TEST_F(Robustness, RandomTextsCompileCleanly) {
  Random r{0x9E3779B97F4A7C15ull};
  int compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(r);
    for (bool assignment : {false, true}) {
      // The first compile may add symbols (the registry never shrinks);
      // the second must give back every block it takes.
      uint32_t n = 0;
      if (uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), assignment, &n))
        MemFree(code);
      const uint32_t before = memory.bytesInUse;
      uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), assignment, &n);
      if (!code) {
        EXPECT_EQ(memory.bytesInUse, before) << text;
        continue;
      }
      ++compiled;
      ASSERT_GT(n, 0u) << text;
      const std::string listing = Listing(code, n);
      EXPECT_TRUE(listing[0] != '?' && listing.find("; ?") == std::string::npos) << text << " -> " << listing;
      EXPECT_EQ(code[n - 1], 0x60) << text;
      MemFree(code);
      EXPECT_EQ(memory.bytesInUse, before) << text;
    }
  }
  EXPECT_GT(compiled, 100);
}

TEST_F(Robustness, LongAndHostileTexts) {
  const std::string kTexts[] = {
      std::string(100000, '('),
      std::string(100000, '-') + "1",
      std::string(100000, '!') + "a",
      std::string(100000, '{'),
      std::string(100000, '\''),
      "'" + std::string(1 << 20, 'x') + "'",
      std::string(1 << 20, ' ') + "1" + std::string(1 << 20, '\t'),
      std::string(100000, 'a'),
      "a&" + std::string(5000, '.'),
      std::string(300, '[') ,
  };
  const uint32_t before = memory.bytesInUse;
  for (const std::string& text : kTexts) {
    uint32_t n;
    if (uint8_t* code = MacroCompile(text.data(), static_cast<uint32_t>(text.size()), false, &n)) MemFree(code);
  }
  EXPECT_GE(memory.bytesInUse, before);  // only symbols may have been added
  EXPECT_EQ(MacroCompile(nullptr, 0, false, nullptr), nullptr);
  EXPECT_EQ(MacroCompile("1", 1, false, nullptr) != nullptr, true);
}

}  // namespace
}  // namespace xrt::test
