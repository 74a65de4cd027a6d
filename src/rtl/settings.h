#pragma once
// The SET function over the numbered settings.
#include <cstdint>

#include "core/sets.h"

namespace xrt {

// The kind of setting n (1-46); SetKind::None for numbers that are none.
SetKind KindOf(uint8_t n);
// Sets every setting to its start value (the machine's part; the screen and
// database layers set theirs on their start).
void InitSettings();
void ReleaseSettings();
// Replaces a text setting with a copy of `text` (cut at its first blank
// for the settings that are file names).
void SetText(uint8_t n, const char* text, uint32_t length);
const char* SetTextOf(uint8_t n);  // never null

// The console position that ROW, COL and SETPOS read and move.
struct CursorPosition {
  uint16_t row = 0, col = 0;
  void (*moved)() = nullptr;  // the screen's hook: told after SETPOS wrote row and col
};
inline CursorPosition cursor;
// The printer's position that PROW and PCOL read (the screen library moves it).
inline CursorPosition printHead;

}  // namespace xrt
