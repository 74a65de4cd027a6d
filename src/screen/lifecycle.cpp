// The screen's start and end, and its natives.
#include <vector>

#include "platform/tty.h"
#include "rdd/rdd.h"
#include "rtl/lang.h"
#include "screen/natives.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {

void LendTerminal() {
  ScreenState& s = State();
  if (!s.started) return;
  if (s.stream || !s.active) {
    if (s.streamOpen) StreamBytes("\n");
    s.streamOpen = false;
    s.streamCol = 0;
  } else {
    Flush();
    platform::RestoreTerminal();
  }
}

void TakeTerminalBack() {
  ScreenState& s = State();
  if (!s.started) return;
  if (s.stream || !s.active) {
    s.streamAny = false;
    s.streamOpen = false;
    s.streamCol = 0;
    return;
  }
  if (s.rawKeys) (void)platform::EnterRawMode();
  if (s.driver) s.driver->Invalidate(s.buffer.Rows(), s.buffer.Cols());
  Flush();
}

void Start(HotKeyRunner hotKey) {
  State().hotKey = hotKey;
  shellHooks = ShellHooks{LendTerminal, TakeTerminalBack};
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
