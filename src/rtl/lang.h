#pragma once
// The language-level services of the library that the standard commands
// stand on: the named dot-prompt switches, SET CENTURY's rewriting of the
// date format, and the natives of these groups.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/functions.h"

namespace xrt {

// The switches that SET TALK, SET HEADING ... change (__SETOPTION).
enum class LangOption : uint8_t { Talk, Heading, Safety, Status, Echo, Step, Menu, Help, Carry, DoHistory,
                                  Clock, Trace, Count };
struct LangOptions {
  // Start values: HEADING, SAFETY and HELP on, the others off.
  std::array<bool, static_cast<size_t>(LangOption::Count)> on{false, true, true, false, false, false,
                                                              false, true, false, false, false, false};
};
inline LangOptions langOptions;
inline bool LangOptionOn(LangOption o) { return langOptions.on[static_cast<size_t>(o)]; }
void ResetLangOptions();

// What RUN does around the command: the screen layer registers these to
// give the terminal to the command and take it back (redrawing the
// program's screen) afterwards. Null: nothing to do.
struct ShellHooks {
  void (*beforeCommand)() = nullptr;
  void (*afterCommand)() = nullptr;
};
inline ShellHooks shellHooks;

// True when a date format shows the year with four digits or more.
bool CenturyOn(const std::string& format);
// The format with each run of "y" widened to four (on) or, when it has four
// or more, narrowed to two (off); the letter's case is kept.
std::string WithCentury(const std::string& format, bool on);

// The natives of each group, joined into the library's table.
std::span<const NativeDef> SettingNatives();
std::span<const NativeDef> MemvarNatives();
std::span<const NativeDef> SystemNatives();
std::span<const NativeDef> LanguageNatives();

}  // namespace xrt
