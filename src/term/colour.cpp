// Colour specs to attributes and back.
#include "term/colour.h"

#include <cctype>

namespace xrt::term {
namespace {

// Colour texts become attribute bytes and attribute bytes become text again. A whole setting is
// cut at its commas, each piece is split at the slash, and each side is read into a small record
// of flags before both sides are merged into one byte. Formatting runs the other way through the
// letter table below, whose index is the three colour bits, so 5 (4 + 1) gives "RB".
constexpr const char* kLetters[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

struct Side {
  int colour = 0;
  bool any = false;      // a colour was named
  bool bright = false;   // "+"
  bool high = false;     // a number 8-15
  bool blink = false;
  bool underline = false, inverse = false, blank = false;
};

// Letters OR their bits together, so order and repeats don't matter: "BG" and "GB" both give 3. An
// empty side succeeds and stays black.
bool ParseSide(std::string_view text, Side& side) {
  size_t i = 0;
  bool number = false;
  int value = 0;
  while (i < text.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    ++i;
    switch (c) {
      case ' ': case '\t': break;
      case '+': side.bright = true; break;
      case '*': side.blink = true; break;
      case 'N': side.any = true; break;
      case 'B': side.colour |= 1; side.any = true; break;
      case 'G': side.colour |= 2; side.any = true; break;
      case 'R': side.colour |= 4; side.any = true; break;
      case 'W': side.colour |= 7; side.any = true; break;
      case 'U': side.underline = true; break;
      case 'I': side.inverse = true; break;
      case 'X': side.blank = true; break;
      default:
        if (c >= '0' && c <= '9' && !side.any) {
          value = value * 10 + (c - '0');
          // Checking after each digit also keeps the value from overflowing on a long run of
          // digits.
          if (value > 15) return false;
          number = true;
          break;
        }
        return false;
    }
  }
  if (number) {
    // 12 splits into colour 4 and the high flag, which the caller turns into bright or blink
    // depending on the side.
    side.colour = value & 7;
    side.high = (value & 8) != 0;
    side.any = true;
  }
  return true;
}

}  // namespace

bool ParseColourSpec(std::string_view spec, uint8_t& attr) {
  bool blankText = true;
  for (char c : spec)
    if (c != ' ' && c != '\t') blankText = false;
  if (blankText) return false;
  const size_t slash = spec.find('/');
  Side fg, bg;
  if (!ParseSide(spec.substr(0, slash), fg)) return false;
  if (slash != std::string_view::npos && !ParseSide(spec.substr(slash + 1), bg)) return false;
  if (slash != std::string_view::npos && spec.find('/', slash + 1) != std::string_view::npos) return false;
  int f = fg.colour, b = bg.colour;
  // Later lines override earlier ones, so blank beats inverse and inverse beats underline,
  // whichever side named them.
  if (fg.underline || bg.underline) f = 1, b = 0;
  if (fg.inverse || bg.inverse) f = 0, b = 7;
  if (fg.blank || bg.blank) f = 0, b = 0;
  uint8_t a = MakeAttr(f, b);
  if (fg.bright || fg.high || bg.bright) a |= kAttrBright;
  if (fg.blink || bg.blink || bg.high) a |= kAttrBlink;
  // Written only after both sides have parsed, so a failed spec leaves the caller's value alone.
  // "W+/B" gives 0x17, then 0x1F with the bright bit.
  attr = a;
  return true;
}

// The signs go where the parser accepts them, so the text reads back to the same byte: 0x9F gives
// "W+/B*".
std::string FormatColourSpec(uint8_t attr) {
  std::string s = kLetters[attr & 7];
  if (attr & kAttrBright) s += '+';
  s += '/';
  s += kLetters[(attr >> 4) & 7];
  if (attr & kAttrBlink) s += '*';
  return s;
}

bool ColourPairs::Apply(std::string_view setting) {
  bool ok = true;
  int index = 0;
  size_t start = 0;
  // Allowing start to equal the size lets a trailing comma yield one last empty spec. Specs past
  // the fifth are not read.
  while (index < kPairs && start <= setting.size()) {
    size_t comma = setting.find(',', start);
    std::string_view spec = setting.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool empty = spec.find_first_not_of(" \t") == std::string_view::npos;
    if (!empty && !ParseColourSpec(spec, pair[index])) ok = false;
    // Empty and bad specs use up their position too: "W/N,,R" sets pairs 0 and 2.
    ++index;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ok;
}

std::string ColourPairs::Format() const {
  std::string s;
  for (int i = 0; i < kPairs; ++i) {
    if (i) s += ',';
    s += FormatColourSpec(pair[i]);
  }
  return s;
}

}  // namespace xrt::term
