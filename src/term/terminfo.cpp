// Capabilities from the terminal description, through libtinfo.
#include "term/terminfo.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "term/keys.h"

// The terminal-description header (terminfo alone, no curses) defines many
// short macros: it comes last and nothing below uses names it takes.
#include <term.h>
#undef clear
#undef bell

// GCC 12 warns of overlapping copies inside std::string's assignment when
// these small functions are inlined at -O3: a known false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace xrt::term {
namespace {

constexpr char kAnsiCup[] = "\x1b[%i%p1%d;%p2%dH";

// Drops the delays a description asks for ("$<5>", "$<2*/>"): they are for
// terminals on slow lines, and sent as they are they would show as text.
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(s);
}

std::string Expand(const std::string& cap, int a, int b) {
  char* s = tiparm(cap.c_str(), a, b);
  return s ? WithoutPadding(s) : std::string();
}

void AddKeyStrings(Capabilities& c) {
  struct Named {
    const char* cap;
    int key;
  };
  static const Named kNamed[] = {
      {"kcuu1", kKeyUp},   {"kcud1", kKeyDown}, {"kcub1", kKeyLeft}, {"kcuf1", kKeyRight}, {"khome", kKeyHome},
      {"kend", kKeyEnd},   {"kpp", kKeyPgUp},   {"knp", kKeyPgDn},   {"kich1", kKeyIns},   {"kdch1", kKeyDel},
      {"kcbt", kKeyShiftTab},
  };
  for (const Named& n : kNamed)
    if (std::string s = Cap(n.cap); !s.empty()) c.keys.emplace_back(s, n.key);
  for (int i = 1; i <= 12; ++i) {
    // kf1-kf12 plain; kf13-kf24 Shift; kf25-kf36 Ctrl (the xterm layout).
    for (int m = 0; m < 3; ++m) {
      char name[8];
      std::snprintf(name, sizeof name, "kf%d", i + 12 * m);
      if (std::string s = Cap(name); !s.empty()) c.keys.emplace_back(s, FunctionKey(i, m));
    }
  }
}

bool XtermLike(std::string_view type) {
  for (const char* prefix : {"xterm", "screen", "tmux", "rxvt", "vt2", "vt3", "vt4", "linux", "konsole", "gnome", "alacritty", "foot", "kitty"})
    if (type.substr(0, std::strlen(prefix)) == prefix) return true;
  return false;
}

}  // namespace

Capabilities BuiltInXterm() {
  Capabilities c;
  c.name = "xterm";
  c.addressable = true;
  c.ansi = true;
  c.colours = 16;
  c.cup = kAnsiCup;
  c.clear = "\x1b[H\x1b[2J";
  c.sgr0 = "\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.reverse = "\x1b[7m";
  c.underline = "\x1b[4m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?12l\x1b[?25h";
  c.cvvis = "\x1b[?12;25h";
  c.bell = "\x07";
  return c;
}

Capabilities BuiltInMonochrome() {
  Capabilities c = BuiltInXterm();
  c.name = "vt100";
  c.colours = 0;
  return c;
}

Capabilities LoadCapabilities(const char* type) {
  const std::string_view name = type ? type : "";
  int err = 0;
  if (name.empty() || name == "dumb" || setupterm(std::string(name).c_str(), 1, &err) != 0) {
    if (!name.empty() && name != "dumb" && XtermLike(name)) return BuiltInXterm();
    Capabilities dumb;
    dumb.name = name.empty() ? "dumb" : std::string(name);
    dumb.bell = "\x07";
    return dumb;
  }
  Capabilities c;
  c.name = std::string(name);
  c.cup = Cap("cup");
  c.addressable = !c.cup.empty();
  c.clear = Cap("clear");
  c.sgr0 = Cap("sgr0");
  c.bold = Cap("bold");
  c.blink = Cap("blink");
  c.reverse = Cap("rev");
  c.underline = Cap("smul");
  c.setaf = Cap("setaf");
  c.setab = Cap("setab");
  c.civis = Cap("civis");
  c.cnorm = Cap("cnorm");
  c.cvvis = Cap("cvvis");
  c.bell = Cap("bel");
  const int colours = tigetnum("colors");
  c.colours = colours >= 16 ? 16 : colours >= 8 && !c.setaf.empty() ? 8 : 0;
  c.ansi = c.cup == kAnsiCup && (c.colours == 0 || (c.setaf.rfind("\x1b[", 0) == 0 && c.setaf.find("3%p1%d") != std::string::npos));
  c.expand = Expand;
  AddKeyStrings(c);
  return c;
}

}  // namespace xrt::term
