// Light-bar menus: @ r,c PROMPT s [MESSAGE m] collects and shows prompts,
// MENU TO v lets the user choose one of them.
//
// Keys: Up/Left the previous prompt, Down/Right the next (SET WRAP goes
// round), Home/End (also PgUp/PgDn) the first/last, Enter chooses, Esc
// gives 0, a letter chooses the next prompt whose first letter it is.
// Keys bound by SET KEY run their block and the menu goes on.
#include <string>
#include <vector>

#include "core/charcase.h"
#include "core/registers.h"
#include "core/sets.h"
#include "core/stack.h"
#include "rtl/extend.h"
#include "screen/get.h"
#include "screen/getsys.h"
#include "screen/screen.h"

namespace xrt {
namespace {

constexpr uint8_t kSetWrap = 35;
constexpr uint8_t kSetMessage = 36;
constexpr uint8_t kSetMessageCenter = 37;

struct Prompt {
  int row, col;
  std::string text;
  std::string message;
};
std::vector<Prompt> prompts;  // collected since the last MENU TO

std::string Param(int n) {
  if (ParamCount() < n || !ParamValue(n)->IsString()) return std::string();
  const Item* it = ParamValue(n);
  return std::string(StringBytes(*it), it->StringLength());
}

void ShowPrompt(const Prompt& p, bool selected) {
  screen::Write(p.row, p.col, p.text, screen::ColourPair(selected ? screen::kEnhanced : screen::kStandard));
}

void ShowMessage(const Prompt& p) {
  int row = sets.number[kSetMessage];
  if (row <= 0 || screen::IsStream()) return;
  uint8_t attr = screen::ColourPair(screen::kStandard);
  screen::Clear(row, 0, row, screen::MaxCol(), attr);
  if (p.message.empty()) return;
  int col = sets.logical[kSetMessageCenter] ? (screen::MaxCol() + 1 - static_cast<int>(p.message.size())) / 2 : 0;
  screen::Write(row, col < 0 ? 0 : col, p.message, attr);
}

uint8_t FirstLetter(const std::string& s) {
  for (char c : s)
    if (c != ' ') return UpperChar(static_cast<uint8_t>(c));
  return 0;
}

// The prompt a letter chooses: the next after `from` with that first letter.
int FindLetter(const std::vector<Prompt>& list, int from, int key) {
  if (key < 32 || key > 255) return -1;
  uint8_t letter = UpperChar(static_cast<uint8_t>(key));
  int n = static_cast<int>(list.size());
  for (int k = 1; k <= n; ++k) {
    int i = (from + k) % n;
    if (FirstLetter(list[static_cast<size_t>(i)].text) == letter) return i;
  }
  return -1;
}

// __ATPROMPT(row, col, text, message): shows a prompt and adds it to the menu.
uint16_t ATPROMPT() {
  Prompt p{ParamCount() >= 1 ? static_cast<int>(ParamLong(1)) : screen::CursorRow(),
           ParamCount() >= 2 ? static_cast<int>(ParamLong(2)) : screen::CursorCol(), Param(3), Param(4)};
  ShowPrompt(p, false);
  prompts.push_back(std::move(p));
  SetReturnLogical(true);
  return 0;
}

// __MENUTO(block, name): the chosen prompt's number (0 for Esc or no
// prompts); the block gives the starting choice and takes the result.
uint16_t MENUTO() {
  std::vector<Prompt> list;
  list.swap(prompts);
  Item block = ParamCount() >= 1 ? *ParamValue(1) : Item{};
  std::string name = Param(2);
  for (char& c : name) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
  int n = static_cast<int>(list.size());
  if (n == 0) {
    ReturnLong(0);
    return 0;
  }
  Item start;
  uint16_t status = EvalWith(block, nullptr, 0, start);
  if (status) return status;
  int cur = start.IsNumeric() ? IntOf(start) - 1 : 0;
  if (cur < 0 || cur >= n) cur = 0;
  int chosen = -1;
  bool wrap = sets.logical[kSetWrap];
  // Without a terminal the prompts stay as @ PROMPT showed them: redraws
  // would come out as lines.
  bool draw = !screen::IsStream();
  while (chosen < 0) {
    if (draw) {
      ShowPrompt(list[static_cast<size_t>(cur)], true);
      ShowMessage(list[static_cast<size_t>(cur)]);
      screen::SetCursorPos(list[static_cast<size_t>(cur)].row, list[static_cast<size_t>(cur)].col);
    }
    int key = 0;
    status = WaitKey(name.c_str(), key);
    if (status) return status;
    int next = cur;
    switch (key) {
      case KEY_UP:
      case KEY_LEFT: next = cur > 0 ? cur - 1 : wrap ? n - 1 : cur; break;
      case KEY_DOWN:
      case KEY_RIGHT: next = cur < n - 1 ? cur + 1 : wrap ? 0 : cur; break;
      case KEY_HOME:
      case KEY_PGUP: next = 0; break;
      case KEY_END:
      case KEY_PGDN: next = n - 1; break;
      case KEY_ENTER: chosen = cur; break;
      case KEY_ESC: chosen = n; break;  // none
      default: {
        int hit = FindLetter(list, cur, key);
        if (hit >= 0) next = chosen = hit;
        break;
      }
    }
    if (next != cur) {
      if (draw) ShowPrompt(list[static_cast<size_t>(cur)], false);
      cur = next;
    }
  }
  int result = chosen == n ? 0 : chosen + 1;
  if (result && draw) ShowPrompt(list[static_cast<size_t>(cur)], true);
  Item value;
  value.type = TY_INTEGER;
  value.width = 10;
  value.v.i = result;
  Item ignored;
  status = EvalWith(block, &value, 1, ignored);
  if (status) return status;
  ReturnLong(result);
  return 0;
}

constexpr NativeDef kMenuNatives[] = {
    {"__ATPROMPT", ATPROMPT},
    {"__MENUTO", MENUTO},
};

}  // namespace

std::span<const NativeDef> MenuNatives() { return kMenuNatives; }

void ForgetPrompts() { prompts.clear(); }

}  // namespace xrt
