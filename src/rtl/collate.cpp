#include "rtl/collate.h"

#include <array>
#include <map>

#include "platform/codepage.h"

#include <array>
#include <cstring>

namespace xrt {
namespace {

using ByteTable = std::array<uint8_t, 256>;


// ---------------------------------------------------------------------------
// Collation weights, as runs of bytes covering 0-255 in order. Below 192 the
// weight is the byte shifted up to leave one free step after N (for Ñ) and
// one after n (for ñ). Above, an accented letter takes the weight of its plain
// letter and the remaining signs keep a place of their own.

enum class WeightRule : uint8_t {
  kShift,  // weight = byte + arg
  kAs,     // weight = weight of byte arg
  kAfter,  // weight = weight of byte arg, plus 1
};

struct WeightRun {
  int first, last;
  WeightRule rule;
  int arg;
};

constexpr WeightRun kWeightRuns[] = {
    {0, 78, WeightRule::kShift, 0},      // up to "N"
    {79, 110, WeightRule::kShift, 1},    // "O" to "n"
    {111, 191, WeightRule::kShift, 2},   // "o" and above
    {192, 197, WeightRule::kAs, 'A'},    // À-Å
    {198, 199, WeightRule::kShift, 2},   // Æ Ç
    {200, 203, WeightRule::kAs, 'E'},    // È-Ë
    {204, 207, WeightRule::kAs, 'I'},    // Ì-Ï
    {208, 208, WeightRule::kShift, 2},   // Ð
    {209, 209, WeightRule::kAfter, 'N'}, // Ñ
    {210, 214, WeightRule::kAs, 'O'},    // Ò-Ö
    {215, 216, WeightRule::kShift, 1},   // × Ø
    {217, 220, WeightRule::kAs, 'U'},    // Ù-Ü
    {221, 221, WeightRule::kAs, 'Y'},    // Ý
    {222, 223, WeightRule::kShift, 1},   // Þ ß
    {224, 229, WeightRule::kAs, 'a'},    // à-å
    {230, 231, WeightRule::kShift, 1},   // æ ç
    {232, 235, WeightRule::kAs, 'e'},    // è-ë
    {236, 239, WeightRule::kAs, 'i'},    // ì-ï
    {240, 240, WeightRule::kShift, 1},   // ð
    {241, 241, WeightRule::kAfter, 'n'}, // ñ
    {242, 246, WeightRule::kAs, 'o'},    // ò-ö
    {247, 248, WeightRule::kShift, 0},   // ÷ ø
    {249, 252, WeightRule::kAs, 'u'},    // ù-ü
    {253, 253, WeightRule::kAs, 'y'},    // ý
    {254, 254, WeightRule::kShift, 0},   // þ
    {255, 255, WeightRule::kAs, 'y'},    // ÿ
};

struct WeightBuild {
  ByteTable table{};
  bool ok = true;  // runs tile 0-255, refer back only, and fit a byte
};

constexpr WeightBuild MakeWeights() {
  WeightBuild b;
  int next = 0;
  for (const WeightRun& r : kWeightRuns) {
    if (r.first != next || r.last < r.first) b.ok = false;
    if (r.rule != WeightRule::kShift && r.arg >= r.first) b.ok = false;
    for (int c = r.first; c <= r.last && b.ok; ++c) {
      int w = r.rule == WeightRule::kShift ? c + r.arg : b.table[r.arg];
      if (r.rule == WeightRule::kAfter) ++w;
      if (w > 255) b.ok = false;
      b.table[c] = static_cast<uint8_t>(w);
    }
    next = r.last + 1;
  }
  if (next != 256) b.ok = false;
  return b;
}

constexpr WeightBuild kWeightBuild = MakeWeights();
static_assert(kWeightBuild.ok, "weight runs must tile 0-255 in order");
constexpr const ByteTable& kWeights = kWeightBuild.table;

static_assert(kWeights['N'] == 78 && kWeights[209] == 79 && kWeights['O'] == 80);
static_assert(kWeights['n'] == 111 && kWeights[241] == 112 && kWeights['o'] == 113);
static_assert(kWeights[198] == 200 && kWeights[208] == 210 && kWeights[215] == 216);
static_assert(kWeights[225] == kWeights['a'] && kWeights[255] == 123 && kWeights[254] == 254);

// ---------------------------------------------------------------------------
// Character classes. The accented letters here are where DOS code pages 437
// and 850 put them, not where Windows-1252 does; picture formatting depends
// on exactly these positions.

constexpr uint8_t kDosLetters[] = {129, 130, 132, 134, 142, 143, 144, 148,
                                   151, 153, 154, 160, 161, 162, 164, 165};

constexpr bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr uint8_t LetterClass(int c) {
  switch (c | 0x20) {  // fold to small
    case 's': case 't': case 'y': return kClassLetter | kClassYes;
    case 'f': case 'n': return kClassLetter | kClassNo;
    default: return kClassLetter;
  }
}

constexpr ByteTable MakeClasses() {
  ByteTable t{};
  t['\t'] = t[' '] = kClassBlank;
  t['$'] = kClassFill;
  for (int c = '0'; c <= '9'; ++c) t[c] = kClassDigit;
  for (int c = 0; c < 128; ++c)
    if (IsAsciiLetter(c)) t[c] = LetterClass(c);
  for (uint8_t c : kDosLetters) t[c] = kClassLetter;
  return t;
}

constexpr ByteTable kClasses = MakeClasses();

static_assert(kClasses['S'] == (kClassLetter | kClassYes) && kClasses['n'] == (kClassLetter | kClassNo));
static_assert(kClasses['\t'] == kClassBlank && kClasses['$'] == kClassFill && kClasses['7'] == kClassDigit);
static_assert(kClasses[164] == kClassLetter && kClasses[241] == 0 && kClasses[128] == 0);

// ---------------------------------------------------------------------------

uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr bool IsNameStart(char c) { return c == '_' || IsAsciiLetter(static_cast<uint8_t>(c)); }
constexpr bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

namespace {
const uint8_t* weights = kWeights.data();  // the program's code page's weights
}  // namespace

uint8_t SpanishWeight(uint8_t c) { return weights[c]; }

void UseCodePageCollation(uint16_t cp) {
  if (cp == platform::kDefaultCodePage || !platform::IsKnownCodePage(cp)) {
    weights = kWeights.data();
    UseCaseMaps(nullptr, nullptr);
    return;
  }
  // One table set per code page, built once and kept: a letter's case
  // partner is found through its Windows-1252 form when it has one.
  static std::map<uint16_t, std::array<std::array<uint8_t, 256>, 3>> tables;
  auto [it, fresh] = tables.try_emplace(cp);
  auto& t = it->second;
  if (fresh) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      t[0][byte] = byte;  // byte order, as DOS programs ordered their keys
      t[1][byte] = byte;
      t[2][byte] = byte;
      const int w = platform::ByteIn(platform::kDefaultCodePage, platform::CharOf(cp, byte));
      if (w < 0) continue;
      const int up = platform::ByteIn(cp, platform::CharOf(platform::kDefaultCodePage, UpperChar1252(static_cast<uint8_t>(w))));
      const int low = platform::ByteIn(cp, platform::CharOf(platform::kDefaultCodePage, LowerChar1252(static_cast<uint8_t>(w))));
      if (up >= 0) t[1][byte] = static_cast<uint8_t>(up);
      if (low >= 0) t[2][byte] = static_cast<uint8_t>(low);
    }
  }
  weights = t[0].data();
  UseCaseMaps(t[1].data(), t[2].data());
}
uint8_t CharClass(uint8_t c) { return kClasses[c]; }

void UpperCopy(char* dst, const char* src, size_t len) {
  for (size_t i = 0; i < len; ++i) dst[i] = static_cast<char>(UpperChar(Byte(src + i)));
}

void LowerCopy(char* dst, const char* src, size_t len) {
  for (size_t i = 0; i < len; ++i) dst[i] = static_cast<char>(LowerChar(Byte(src + i)));
}

int CollateCompare(const char* a, const char* b, size_t la, size_t lb) {
  size_t n = la < lb ? la : lb;
  size_t i = 0;
  // The equal prefix eight bytes at a time: keys that meet in a search share
  // long prefixes, and an exact match compares every byte.
  for (; i + 8 <= n; i += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    if (wa != wb) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  for (; i < n; ++i) {
    uint8_t wa = weights[Byte(a + i)];
    uint8_t wb = weights[Byte(b + i)];
    if (wa != wb) return wa > wb ? 1 : -1;
  }
  return 0;
}

// NTX page image as this search reads it (little-endian):
//   offset     size  meaning
//   0          2     key count n
//   2 + 2*i    2     offset of entry i from the start of the page, i < n
//   entry + 8  keyLength  key of the entry (after the child page and record)
size_t CollateSearch(const uint8_t* page, const char* key, size_t keyLength, bool descending) {
  size_t lo = 0;
  size_t hi = Get16(page);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const uint8_t* entry = page + Get16(page + 2 + 2 * mid);
    const char* probe = reinterpret_cast<const char*>(entry + 8);
    int cmp = CollateCompare(probe, key, keyLength, keyLength);
    if (descending) cmp = -cmp;
    if (cmp > 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

size_t FindChar(const char* text, size_t length, uint8_t c) {
  const void* hit = length ? std::memchr(text, c, length) : nullptr;
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text) : length;
}

size_t TrimRightLength(const char* text, size_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

size_t SkipBlanks(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

const char* SkipWhite(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n') ++text;
  return text;
}

size_t PadCopy(char* dst, const char* src, size_t width, size_t length) {
  if (length) std::memcpy(dst, src, length);
  if (width > length) std::memset(dst + length, ' ', width - length);
  return width > length ? width : length;
}

size_t CopyIdentifier(const char* text, size_t length, char* out) {
  size_t n = 0;
  if (length > 0 && IsNameStart(text[0])) {
    while (n < length && n < kIdentifierMax && IsNamePart(text[n])) {
      out[n] = text[n];
      ++n;
    }
  }
  out[n] = '\0';
  return n;
}

const char* CollationName() { return " - SPANISH Collation"; }
const char* NationName() { return "SPANISH"; }
const char* YesNoLetters() { return "Y/N"; }

}  // namespace xrt
