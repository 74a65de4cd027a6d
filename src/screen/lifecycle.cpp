// The screen's start and end, and its natives.
#include <vector>

#include "platform/tty.h"
#include "platform/notice.h"
#include "rdd/rdd.h"
#include "rtl/lang.h"
#include "screen/console.h"
#include "screen/natives.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {

// RUN and the debugger borrow the terminal: the open line of the stream is
// ended, a drawn screen is left in the terminal's own modes; afterwards
// the screen is drawn again in full.
void LendTerminal() {
  ScreenState& s = State();
  if (!s.started) return;
  if (s.active && !s.lost) {
    s.dispCount = 0;
    Flush();
  } else {
    EndStreamLine();
  }
  platform::RestoreTerminal();
}

void TakeTerminalBack() {
  ScreenState& s = State();
  if (!s.started) return;
  if (s.rawKeys || s.active) s.rawKeys = platform::EnterRawMode();
  if (s.active && !s.lost) {
    platform::NoteScreenDrawn();
    s.driver->Invalidate(s.buffer.Rows(), s.buffer.Cols());
    Flush();
  }
}

void EndStreamLine() {
  ScreenState& s = State();
  platform::EndConsoleLine();
  s.streamAny = s.streamOpen = false;
  s.streamCol = 0;
  s.streamRow = -1;
}

void Start(HotKeyRunner hotKey, void (*poll)()) {
  State().poll = poll;
  shellHooks = ShellHooks{LendTerminal, TakeTerminalBack};
  State().hotKey = hotKey;
  StartDevices();
  listLine = [](const char* text, size_t length) { ConsoleLine(std::string_view(text, length)); };
}

void End() {
  ScreenState& s = State();
  if (s.started && s.active && !s.lost) {
    s.dispCount = 0;
    Flush();
    const char newLine[] = "\r\n";
    (void)platform::WriteOutput(newLine, 2);
  }
  platform::RestoreTerminal();
  EndDevices();
  s = ScreenState{};
}

std::span<const NativeDef> Natives() {
  static const std::vector<NativeDef> all = [] {
    std::vector<NativeDef> v;
    for (std::span<const NativeDef> g : {DrawingNatives(), KeyNatives(), ConsoleNatives(), DeviceNatives()}) v.insert(v.end(), g.begin(), g.end());
    return v;
  }();
  return all;
}

}  // namespace xrt::screen
