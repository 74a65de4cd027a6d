// TRANSFORM: preparation of the source text, the template walk and the
// post-processing by the function letters.
//
// Rules kept by the formatter:
//  1. Nothing is written at or past the work buffer's `size` bytes; an
//     appendix that does not fit ends the formatting and the result is the
//     whole buffer (what was produced, then NUL bytes).
//  2. Each step of the walk produces exactly one character, so the walk
//     ends within `size` steps even when it consumes no source.
//  3. For a number the output position equals the template position while
//     the template lasts; the separator rules look back on both at once.
#include "rtl/transform.h"

#include <algorithm>
#include <cstring>

#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/numbers.h"
#include "core/memory.h"
#include "core/stack.h"

namespace xrt {
namespace {

// The least size of the work buffer, and the widest number source.
constexpr uint32_t kMinBuffer = 64;
constexpr uint32_t kNumberMax = 64;
constexpr uint32_t kWidthMax = 0xFFFF;

enum class Kind { Number, Date, Logical, Text };

Kind KindOf(uint16_t type) {
  switch (type) {
    case TY_INTEGER:
    case TY_DOUBLE: return Kind::Number;
    case TY_DATE: return Kind::Date;
    case TY_LOGICAL: return Kind::Logical;
    default: return Kind::Text;
  }
}

bool IsMask(Kind kind, uint8_t c) {
  switch (kind) {
    case Kind::Number:
    case Kind::Date: return c == '9' || c == '#' || c == '*' || c == '$';
    case Kind::Logical: return c == 'L' || c == '#' || c == 'Y';
    case Kind::Text: return c != 0 && std::strchr("9#ALNXY!", c) != nullptr;
  }
  return false;
}

bool IsBlank(uint8_t c) { return CharClass(c) & kClassBlank; }
bool IsFill(uint8_t c) { return CharClass(c) & kClassFill; }
bool IsDigit(uint8_t c) { return CharClass(c) & kClassDigit; }

uint32_t CountMasks(Kind kind, const char* text, uint32_t length) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < length; ++i) n += IsMask(kind, static_cast<uint8_t>(text[i]));
  return n;
}

struct Span {
  const char* bytes = "";
  uint32_t length = 0;
};

// The empty date in the current format with every blank a "9" (99/99/99).
Span DateTemplate(char* buffer) {
  uint32_t n = DateToText(buffer, 0);
  for (uint32_t i = 0; i < n; ++i)
    if (buffer[i] == ' ') buffer[i] = '9';
  return Span{buffer, n};
}

// The number as text for the template: its width is the template's masks
// (those after the first "." being decimals), else the value's own shape.
// buffer holds kNumberMax + 1 bytes.
Span NumberText(const Item& value, const PictureFunctions& f, Span tpl, int& sign, char* buffer) {
  Item n = value;
  if (n.width == 0 || SetFixed()) ApplyWidthRule(n);
  double x = n.type == TY_INTEGER ? n.v.i : n.v.d;
  sign = x > 0 ? 1 : x < 0 ? -1 : 0;
  if (sign < 0 && (f.debit || f.parentheses || f.parenthesesInner)) x = -x;
  uint32_t width = n.width, decimals = n.decimals;
  if (tpl.length) {
    const char* point = static_cast<const char*>(std::memchr(tpl.bytes, '.', tpl.length));
    uint32_t before = point ? static_cast<uint32_t>(point - tpl.bytes) : tpl.length;
    width = CountMasks(Kind::Number, tpl.bytes, before);
    decimals = point ? CountMasks(Kind::Number, point, tpl.length - before) : 0;
    if (decimals) width += decimals + 1;
  }
  width = std::min(width, kNumberMax);
  int w = static_cast<int>(width), d = static_cast<int>(decimals);
  if (decimals + 1 == width && x >= 0 && x < 1) {
    // No room for the integer digit (".99"): format one wider and drop the
    // leading "0". A value that rounds up to 1 keeps its digit, so it shows
    // as an overflow instead of losing it.
    FormatDouble(x, w + 1, d, buffer);
    if (IsDigit(static_cast<uint8_t>(buffer[0])) && buffer[0] != '0')
      std::memset(buffer, '*', width);
    else
      std::memmove(buffer, buffer + 1, width);
  } else {
    FormatDouble(x, w, d, buffer);
  }
  return Span{buffer, width};
}

// The work buffer and the walk over the template.
struct Formatter {
  Kind kind;
  const PictureFunctions& f;
  Span tpl;
  char* out;      // `size` bytes, zero-filled
  uint32_t size;
  uint32_t j = 0;  // characters produced

  bool Append(const char* s, uint32_t n) {
    if (n > size - j) return false;
    std::memcpy(out + j, s, n);
    j += n;
    return true;
  }

  uint8_t At(uint32_t i) const { return static_cast<uint8_t>(tpl.bytes[i]); }

  // A literal of the template at i; answers whether it consumed source.
  bool Literal(uint32_t i) {
    uint8_t c = At(i);
    if (kind == Kind::Number && c == '.') {
      out[j++] = f.european ? ',' : '.';
      return true;  // the source's own point
    }
    if (kind == Kind::Number && c == ',' && j > 0) {
      uint8_t prev = static_cast<uint8_t>(out[j - 1]);
      if (IsDigit(prev)) {
        out[j++] = f.european ? '.' : ',';
      } else if (prev == '+' || prev == '-') {
        // The sign moves past the separator to stay next to the digits.
        out[j] = static_cast<char>(prev);
        out[j - 1] = j <= 1 || (i >= 2 && IsFill(At(i - 2))) ? ' ' : out[j - 2];
        ++j;
      } else {
        out[j] = i >= 1 && IsFill(At(i - 1)) ? ' ' : static_cast<char>(prev);
        ++j;
      }
      return false;
    }
    out[j++] = static_cast<char>(c);
    return kind != Kind::Number && !f.insert;
  }

  // A mask (or "#" past the template) over the source character s.
  char Mask(uint8_t m, uint8_t s) const {
    if (m == 'Y' || m == 'y') return YesNoLetters()[CharClass(s) & kClassYes ? 0 : 2];
    if (IsBlank(s) && (m == '*' || m == '$')) return static_cast<char>(m);
    if (f.european && kind == Kind::Number && s == '.') return ',';
    if (f.upper || m == '!') return static_cast<char>(UpperChar(s));
    return static_cast<char>(s);
  }

  void Walk(Span src) {
    uint32_t i = 0, p = 0;
    while (p < src.length && j < size) {
      if (i < tpl.length && !IsMask(kind, At(i))) {
        p += Literal(i++);
        continue;
      }
      uint8_t m = i < tpl.length ? At(i++) : '#';
      out[j++] = Mask(m, static_cast<uint8_t>(src.bytes[p++]));
    }
    if (kind != Kind::Number && !f.insert) return;
    for (; i < tpl.length && j < size; ++i) out[j++] = IsMask(kind, At(i)) ? ' ' : static_cast<char>(At(i));
  }

  // Steps after the walk; answers the result length.
  uint32_t Finish(int sign) {
    bool parens = sign < 0 && (f.parentheses || f.parenthesesInner);
    if (parens) {
      uint32_t at = 0;
      if (!f.parentheses) {
        uint32_t k = 0;
        while (k < j && IsBlank(static_cast<uint8_t>(out[k]))) ++k;
        at = k > 0 ? k - 1 : 0;  // no blank in front: "(" takes position 0
      }
      if (j == 0) j = 1;
      out[at] = '(';
      if (!Append(")", 1)) return size;
    }
    if (f.credit && sign > 0) {
      if (!Append(" CR", 3)) return size;
    } else if (f.debit && sign < 0) {
      if (!Append(" DB", 3)) return size;
    }
    if (f.zeroBlank && sign == 0) std::memset(out, ' ', j);
    if (f.left) {
      uint32_t start = parens && f.parentheses ? 1 : 0;
      uint32_t k = start;
      while (k < j && IsBlank(static_cast<uint8_t>(out[k]))) ++k;
      uint32_t blanks = k - start;
      std::memmove(out + start, out + k, j - k);
      std::memset(out + j - blanks, ' ', blanks);
    }
    if (f.european && kind != Kind::Number && j >= 5) {
      std::swap(out[0], out[3]);
      std::swap(out[1], out[4]);
    }
    if (j >= size) return size;
    return std::max<uint32_t>(j, f.width);
  }
};

}  // namespace

Picture ParsePicture(const char* s, uint32_t n) {
  Picture pic;
  if (!s || n == 0) return pic;
  if (s[0] != '@') {
    pic.text = s;
    pic.length = n;
    return pic;
  }
  PictureFunctions& f = pic.functions;
  uint32_t k = 1;
  while (k < n && !IsBlank(static_cast<uint8_t>(s[k]))) {
    switch (UpperChar(static_cast<uint8_t>(s[k++]))) {
      case '!': f.upper = true; break;
      case '(': f.parentheses = true; break;
      case ')': f.parenthesesInner = true; break;
      case 'C': f.credit = true; break;
      case 'X': f.debit = true; break;
      case 'B': f.left = true; break;
      case 'Z': f.zeroBlank = true; break;
      case 'D': f.date = true; break;
      case 'E': f.european = true; break;
      case 'R': f.insert = true; break;
      case 'A': f.alpha = true; break;
      case 'K': f.keep = true; break;
      case 'S': {
        uint32_t w = 0;
        for (; k < n && IsDigit(static_cast<uint8_t>(s[k])); ++k)
          w = std::min<uint32_t>(w * 10 + static_cast<uint32_t>(s[k] - '0'), kWidthMax);
        f.width = static_cast<uint16_t>(w);
        break;
      }
      default: break;
    }
  }
  if (k < n) ++k;  // the blank that ends the function part
  pic.text = s + k;
  pic.length = n - k;
  return pic;
}

bool CanTransform(uint16_t type) {
  switch (type) {
    case TY_INTEGER:
    case TY_DOUBLE:
    case TY_DATE:
    case TY_LOGICAL:
    case TY_STRING:
    case TY_MEMO: return true;
    default: return false;
  }
}

void Transform(const Item& value, const char* picture, uint32_t pictureLength) {
  if (!CanTransform(value.type)) {
    NewString(0);
    return;
  }
  Kind kind = KindOf(value.type);
  Picture pic = ParsePicture(picture, pictureLength);
  const PictureFunctions& f = pic.functions;
  Span tpl{pic.text ? pic.text : "", pic.length};
  char dateTemplate[kDateFormatMax + 1];
  if (kind == Kind::Date || f.date || (f.european && kind != Kind::Number)) tpl = DateTemplate(dateTemplate);

  uint32_t size = std::max(kMinBuffer, pictureLength);
  char sourceBuffer[std::max(kNumberMax, kDateFormatMax) + 1];
  Span src;
  int sign = 0;
  switch (kind) {
    case Kind::Number: src = NumberText(value, f, tpl, sign, sourceBuffer); break;
    case Kind::Date: src = Span{sourceBuffer, DateToText(sourceBuffer, value.v.i)}; break;
    case Kind::Logical: src = Span{value.v.i ? "T" : "F", 1}; break;
    case Kind::Text:
      src = Span{StringBytes(value), value.StringLength()};
      size = std::max(size, src.length);
      if (tpl.length) src.length = std::min(src.length, f.insert ? CountMasks(kind, tpl.bytes, tpl.length) : tpl.length);
      break;
  }

  auto* out = static_cast<char*>(MemAllocZero(std::max<uint32_t>(size, f.width)));
  Formatter fm{kind, f, tpl, out, size};
  fm.Walk(src);
  uint32_t length = fm.Finish(sign);
  char* result = NewString(length);
  std::memcpy(result, out, length);
  MemFree(out);
}

}  // namespace xrt
