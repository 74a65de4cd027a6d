#pragma once
// Colour attributes and colour texts.
//
// An attribute is one byte:
//   bits 0-2  foreground colour (1 blue, 2 green, 4 red)
//   bit  3    bright foreground
//   bits 4-6  background colour
//   bit  7    blink (or a bright background when blinking is off)
//
// A colour spec is "fg/bg": each side a list of the letters N B G BG R RB
// GR W (in any case, with blanks), or a number 0-15 (8-15 bright; on the
// background side that is the blink bit); "+" makes the foreground bright
// and "*" sets blink, on either side; "U" is underline
// (blue on black), "I" inverse (black on white), "X" blank (black on
// black). A missing side is black. A colour setting is a list of specs
// separated by commas.
#include <cstdint>
#include <string>
#include <string_view>

namespace xrt::term {

inline constexpr uint8_t kAttrBright = 0x08;
inline constexpr uint8_t kAttrBlink = 0x80;
inline constexpr uint8_t MakeAttr(int fg, int bg) { return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4)); }

// Parses one spec; false (attr untouched) when it does not parse. An empty
// or all-blank spec does not parse either: callers keep the old value.
bool ParseColourSpec(std::string_view spec, uint8_t& attr);
// The colour string of an attribute, as SETCOLOR shows it: "W+/B", "N/W*".
std::string FormatColourSpec(uint8_t attr);

// The pairs of a colour setting, at most kPairs.
inline constexpr int kPairs = 5;
struct ColourPairs {
  uint8_t pair[kPairs] = {0x07, 0x70, 0x00, 0x00, 0x70};
  // Applies a setting text: each spec that parses replaces its pair, an
  // empty or bad one keeps it. Answers false when some spec did not parse.
  bool Apply(std::string_view setting);
  std::string Format() const;  // "W/N,N/W,N/N,N/N,N/W"
};

}  // namespace xrt::term
