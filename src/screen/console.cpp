// Console output: ? and ?? (QOUT, QQOUT), OUTSTD and OUTERR.
//
// In a stream (standard output no terminal, or a terminal not yet drawn
// on) texts are written as plain lines at once: `?` breaks the line before
// its values except at the very first output, and the process exit ends an
// open line. On the screen, `?` moves the cursor to the start of the next
// line (scrolling at the bottom) and both write at the cursor, wrapping at
// the right edge.
#include <string>

#include "core/raise.h"
#include "core/sets.h"
#include "core/stack.h"
#include "platform/notice.h"
#include "rtl/library.h"
#include "rtl/settings.h"
#include "screen/console.h"
#include "screen/natives.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {
namespace {

void BufferNewLine() {
  ScreenState& s = State();
  const int maxRow = s.buffer.Rows() - 1;
  if (cursor.row >= maxRow) {
    s.buffer.Scroll(0, 0, maxRow, s.buffer.Cols() - 1, 1, 0, term::Cell{' ', ColourPair(kStandard), 0});
    cursor.row = static_cast<uint16_t>(maxRow);
  } else {
    ++cursor.row;
  }
  cursor.col = 0;
}

void BufferText(std::string_view text) {
  ScreenState& s = State();
  const uint8_t attr = CurrentColour();
  for (char c : text) {
    if (cursor.col >= s.buffer.Cols()) BufferNewLine();
    s.buffer.Put(cursor.row, cursor.col, term::Cell{static_cast<uint8_t>(c), attr, 0});
    ++cursor.col;
  }
}

void StreamText(std::string_view text) {
  if (text.empty()) return;
  platform::ShowNotice("QQOUT", text.data(), text.size(), platform::kStyleOk);
}

// The values of the call joined by blanks.
std::string JoinedArguments(bool longLogical) {
  std::string line;
  for (int n = 1; n <= ParamCount(); ++n) {
    if (n > 1) line += ' ';
    const Item* it = ParamValue(n);
    if (IsTextItem(it)) {
      line.append(StringBytes(*it), it->StringLength());
    } else {
      Text t = ItemToText(*it, longLogical);
      line.append(t.text, t.length);
    }
  }
  return line;
}

void RunPoll() {
  if (State().poll) State().poll();
}

// QOUT without arguments shows nothing (`?` alone passes an empty text);
// both run the poll point after their output.
uint16_t QOUT() {
  if (ParamCount() > 0) ConsoleLine(JoinedArguments(true));
  RunPoll();
  return 0;
}

uint16_t QQOUT() {
  if (ParamCount() > 0) ConsoleText(JoinedArguments(true));
  RunPoll();
  return 0;
}

uint16_t OUTSTD() {
  const std::string text = JoinedArguments(true);
  StreamText(text);
  return 0;
}

// OUTERR: each value to the diagnostic sink (standard error and Error.txt).
uint16_t OUTERR() {
  for (int n = 1; n <= ParamCount(); ++n) {
    if (n > 1) ErrorOutput(" ", 1);
    const Item* it = ParamValue(n);
    Text t = IsTextItem(it) ? Text{StringBytes(*it), it->StringLength()} : ItemToText(*it, true);
    ErrorOutput(t.text, t.length);
  }
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"QOUT", QOUT},
    {"QQOUT", QQOUT},
    {"OUTSTD", OUTSTD},
    {"OUTERR", OUTERR},
};

}  // namespace

void ConsoleLine(std::string_view text) {
  if (platform::CurrentNoticeSink() != platform::NoticeSink::Console) {
    platform::ShowNotice("QOUT", text.data(), text.size(), platform::kStyleOk);
    return;
  }
  EnsureStarted();
  CheckSignals();
  ScreenState& s = State();
  ConsoleDevices(text, true);
  if (!sets.logical[SET_CONSOLE]) return;
  if ((s.stream || !s.active) && s.lineAtOnce) {
    platform::ShowNotice("QOUT", text.data(), text.size(), platform::kStyleOk);
    s.streamAny = true;
    s.streamOpen = false;
    s.streamCol = 0;
  } else if (s.stream || !s.active) {
    std::string line = s.streamAny ? "\n" : "";
    line.append(text);
    s.streamAny = true;
    s.streamOpen = !text.empty();
    s.streamCol = static_cast<int>(text.size());
    s.streamRow = -1;  // a console line: a positioned text starts a new one
    StreamText(line.empty() ? std::string_view() : std::string_view(line));
    if (line.empty()) s.streamOpen = true;
  }
  BufferNewLine();
  BufferText(text);
  AutoFlush();
}

void ConsoleText(std::string_view text) {
  if (platform::CurrentNoticeSink() != platform::NoticeSink::Console) {
    if (!text.empty()) platform::ShowNotice("QQOUT", text.data(), text.size(), platform::kStyleOk);
    return;
  }
  EnsureStarted();
  CheckSignals();
  ScreenState& s = State();
  ConsoleDevices(text, false);
  if (!sets.logical[SET_CONSOLE]) return;
  if (s.stream || !s.active) {
    s.streamAny = true;
    s.streamOpen = true;
    s.streamCol += static_cast<int>(text.size());
    s.streamRow = -1;
    StreamText(text);
  }
  BufferText(text);
  AutoFlush();
}

void SetLineAtOnce(bool on) { State().lineAtOnce = on; }

std::span<const NativeDef> ConsoleNatives() { return kNatives; }

}  // namespace xrt::screen
