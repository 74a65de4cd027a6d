#include "core/charcase.h"

#include <array>

namespace xrt {
namespace {

using ByteTable = std::array<uint8_t, 256>;

// Case maps. The upper map moves a small letter 32 places down to its capital;
// the lower map is built as its inverse, so the two cannot disagree.

struct ByteRange {
  int first, last;
};

// Small letters with a capital: a-z, à-ï, ñ and ò-ö, ø-þ. Not 240 (ð), 247 (÷)
// or 255 (ÿ): their capitals are missing or are other signs.
constexpr ByteRange kSmallLetters[] = {{'a', 'z'}, {224, 239}, {241, 246}, {248, 254}};

constexpr ByteTable MakeUpperMap() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (ByteRange r : kSmallLetters)
    for (int c = r.first; c <= r.last; ++c) t[c] = static_cast<uint8_t>(c - 32);
  return t;
}

constexpr ByteTable kUpperMap = MakeUpperMap();

constexpr ByteTable MakeLowerMap() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (int c = 0; c < 256; ++c)
    if (kUpperMap[c] != c) t[kUpperMap[c]] = static_cast<uint8_t>(c);
  return t;
}

constexpr ByteTable kLowerMap = MakeLowerMap();

static_assert(kUpperMap['a'] == 'A' && kUpperMap['Z'] == 'Z');
static_assert(kUpperMap[241] == 209);  // ñ -> Ñ
static_assert(kUpperMap[240] == 240 && kUpperMap[247] == 247 && kUpperMap[255] == 255);
static_assert(kLowerMap['A'] == 'a' && kLowerMap[209] == 241 && kLowerMap[222] == 254);
static_assert(kLowerMap[208] == 208 && kLowerMap[215] == 215);

}  // namespace

namespace {
const uint8_t* upperMap = kUpperMap.data();  // the program's code page's maps
const uint8_t* lowerMap = kLowerMap.data();
}  // namespace

uint8_t UpperChar(uint8_t c) { return upperMap[c]; }
uint8_t LowerChar(uint8_t c) { return lowerMap[c]; }
uint8_t UpperChar1252(uint8_t c) { return kUpperMap[c]; }
uint8_t LowerChar1252(uint8_t c) { return kLowerMap[c]; }

void UseCaseMaps(const uint8_t* upper, const uint8_t* lower) {
  upperMap = upper ? upper : kUpperMap.data();
  lowerMap = lower ? lower : kLowerMap.data();
}

}  // namespace xrt
