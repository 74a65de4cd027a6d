#pragma once
// The GET system, menus and dialogs as the host links them: their native
// routines, and the start step that makes the public GetList.
#include <span>

#include "core/functions.h"
#include "core/item.h"

namespace xrt {

// GETNEW, READMODAL and the READ functions, __GET for the GET command,
// RANGECHECK, the menu functions and ALERT.
std::span<const NativeDef> GetNatives();
std::span<const NativeDef> MenuNatives();
std::span<const NativeDef> AlertNatives();
std::span<const NativeDef> PromptNatives();  // WAIT and ACCEPT
// Start of the machine: the public GETLIST, an empty array; no READ
// running and no menu prompts.
void GetSystemStart();
void ForgetPrompts();

// The standard reader: edits one get until a key ends it (its exitState
// says how) and leaves the get unfocused. Answers a status.
[[nodiscard]] uint16_t ReadGet(const Item& get);
// One key applied to a focused get as the standard reader applies it.
[[nodiscard]] uint16_t ApplyGetKey(const Item& get, int key);

// Waits for a key for the running native (READMODAL, MENU TO). A key bound
// by SET KEY runs its block with the name and line of the native's caller
// and `varName`, and the wait goes on. Answers a status (kUnwind when the
// block's unwinding travels out).
[[nodiscard]] uint16_t WaitKey(const char* varName, int& key);

// Key codes the readers and menus compare against.
enum Key : int {
  KEY_CTRL_RIGHT = 2,
  KEY_PGDN = 3,
  KEY_RIGHT = 4,
  KEY_UP = 5,
  KEY_END = 6,
  KEY_DEL = 7,
  KEY_BS = 8,
  KEY_TAB = 9,
  KEY_ENTER = 13,
  KEY_PGUP = 18,
  KEY_LEFT = 19,
  KEY_CTRL_T = 20,
  KEY_CTRL_U = 21,
  KEY_INS = 22,
  KEY_CTRL_W = 23,  // also Ctrl-End
  KEY_DOWN = 24,
  KEY_CTRL_Y = 25,
  KEY_CTRL_LEFT = 26,
  KEY_ESC = 27,
  KEY_CTRL_HOME = 29,
  KEY_HOME = 1,
  KEY_CTRL_BS = 127,
  KEY_SH_TAB = 271,
};

// Messages of the reader shown on the scoreboard (row 0, right side) while
// SET SCOREBOARD is on; an empty text clears it.
void ScoreboardMessage(const char* text);

}  // namespace xrt
