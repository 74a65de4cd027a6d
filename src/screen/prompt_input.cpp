// WAIT and ACCEPT (INPUT compiles what ACCEPT reads) through the screen:
// the prompt as `?` shows it, then keys. On a terminal WAIT takes one key
// and ACCEPT echoes a line edited with Backspace; without one both read
// up to the end of a line of the piped keys and echo nothing. Enter ends a
// line, and so does Esc (also the end of piped input), keeping what was
// typed.
#include <string>

#include "core/stack.h"
#include "rtl/extend.h"
#include "screen/getsys.h"
#include "screen/screen.h"

namespace xrt {
namespace {

constexpr const char* kWaitPrompt = "Press any key to continue...";

bool EndsLine(int key) { return key == KEY_ENTER || key == 10 || key == KEY_ESC; }

void ShowPrompt(bool always) {
  if (ParamCount() >= 1 && ParamValue(1)->type != TY_NIL) {
    const Item* it = ParamValue(1);
    if (it->IsString()) {
      screen::ConsoleLine(std::string_view(StringBytes(*it), it->StringLength()));
    } else {
      Text t = ItemToText(*it, true);
      screen::ConsoleLine(std::string_view(t.text, t.length));
    }
  } else if (always) {
    screen::ConsoleLine(kWaitPrompt);
  }
}

// Echo of a typed character, or of Backspace, on the screen.
void Echo(int key) {
  if (screen::IsStream()) return;
  if (key == KEY_BS) {
    int row = screen::CursorRow(), col = screen::CursorCol();
    if (col == 0) return;
    screen::Write(row, col - 1, " ", screen::ColourPair(screen::kStandard));
    screen::SetCursorPos(row, col - 1);
    return;
  }
  char c = static_cast<char>(key);
  screen::ConsoleText(std::string_view(&c, 1));
}

// __WAIT([prompt]): the key typed as a one-character text ("" for a key
// that is no character).
uint16_t WAIT() {
  ShowPrompt(true);
  int key = 0;
  uint16_t status = WaitKey("", key);
  if (status) return status;
  char c = static_cast<char>(key);
  bool character = key >= 32 && key <= 255;
  // Piped keys come in lines: the rest of the line goes with the key.
  for (int rest = key; screen::IsStream() && !EndsLine(rest);) {
    status = WaitKey("", rest);
    if (status) return status;
  }
  ReturnString(&c, character ? 1u : 0u);
  return 0;
}

// __ACCEPT([prompt]): the line typed.
uint16_t ACCEPT() {
  ShowPrompt(false);
  std::string line;
  for (;;) {
    int key = 0;
    uint16_t status = WaitKey("", key);
    if (status) return status;
    if (EndsLine(key)) break;
    if (key == KEY_BS || key == KEY_CTRL_BS) {
      if (!line.empty()) {
        line.pop_back();
        Echo(KEY_BS);
      }
      continue;
    }
    if (key < 32 || key > 255) continue;
    line += static_cast<char>(key);
    Echo(key);
  }
  ReturnString(line.data(), static_cast<uint32_t>(line.size()));
  return 0;
}

constexpr NativeDef kPromptNatives[] = {
    {"__WAIT", WAIT},
    {"__ACCEPT", ACCEPT},
};

}  // namespace

std::span<const NativeDef> PromptNatives() { return kPromptNatives; }

}  // namespace xrt
