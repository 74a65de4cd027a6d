/*
 * Converts text between UTF-8 and Windows-1252, one character at a time. AppendCp1252 walks the
 * text with DecodeUtf8, maps each character with ByteOf and stops at the first that fails; the way
 * back is Cp1252ToUnicode followed by AppendUtf8. Both directions read the same table, so they
 * agree on the bytes 0x80 to 0x9F.
 */
#include "cp1252.h"

namespace xrt::xasm {
namespace {

// Characters of bytes 0x80 .. 0x9F; 0xFFFF where the byte has none. Every
// other byte is the character of the same number.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0xFFFF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFF, 0x017D, 0xFFFF,
    0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFF, 0x017E, 0x0178};

// The byte of character c, or -1 when Windows-1252 has no form for it.
int ByteOf(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    // The test for 0xFFFF keeps the character U+FFFF from matching an empty slot.
    if (kHigh[i] != 0xFFFF && kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& c) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
  // Read before any length check, so i must lie inside the text.
  uint8_t lead = b(0);
  size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  c = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b(k) & 0x3Fu);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // A value below the minimum for its length is overlong: C0 80 decodes to 0, but two bytes must
  // give at least 0x80.
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

bool AppendCp1252(std::string_view text, std::string& out, size_t& badOffset) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    size_t n = DecodeUtf8(text, i, c);
    int byte = n == 0 ? -1 : ByteOf(c);
    if (byte < 0) {
      badOffset = i;
      // Characters before the bad one stay in `out`.
      return false;
    }
    out.push_back(static_cast<char>(byte));
    i += n;
  }
  return true;
}

uint16_t Cp1252ToUnicode(uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

void AppendUtf8(uint16_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace xrt::xasm
