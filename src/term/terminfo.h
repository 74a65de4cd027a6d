#pragma once
// What a terminal can do: its control strings and key strings, from the
// terminal description (libtinfo) or the built-in xterm set.
#include <string>
#include <utility>
#include <vector>

namespace xrt::term {

struct Capabilities {
  std::string name;         // the terminal type
  bool addressable = false;  // can move the cursor: a screen can be drawn
  bool ansi = false;        // cup and the colour strings are the ANSI forms: sent directly
  int colours = 0;          // 0 (monochrome), 8, 16 or more
  // Control strings; "" when the terminal has none.
  std::string cup, clear, sgr0, bold, blink, reverse, underline, setaf, setab, civis, cnorm, cvvis, bell;
  std::vector<std::pair<std::string, int>> keys;  // key string -> key code
  // Expands a parametrised string (cup, setaf, setab); null for the
  // built-in set (which is ANSI).
  std::string (*expand)(const std::string& cap, int a, int b) = nullptr;
};

// The xterm set: ANSI strings, 16 colours, the usual key strings.
Capabilities BuiltInXterm();
// A monochrome ANSI terminal (a VT100): reverse and bold, no colours.
Capabilities BuiltInMonochrome();

// Reads the description of terminal type `type` (TERM); falls back to the
// built-in xterm set when the description cannot be read and the type
// names an xterm-like terminal, else to a terminal that cannot be drawn on
// ("dumb").
Capabilities LoadCapabilities(const char* type);

}  // namespace xrt::term
