#pragma once
// Console output through the screen (private to this folder).
#include <string_view>

namespace xrt::screen {

// Copies console output to the printer and alternate files when they are
// on (a new line first for `?`).
void ConsoleDevices(std::string_view text, bool newLine);
// The device files' handlers, installed at start; the files closed at the end.
void StartDevices();
void EndDevices();
// The colour plain drawing uses: the selected pair (COLORSELECT).
uint8_t CurrentColour();

}  // namespace xrt::screen
