#pragma once
// Get objects (class "GET") and the operations the reader and READMODAL
// apply to them. A Get is an array carrying the class, laid out as below;
// programs reach its elements through the class's messages.
//
//   element  message     holds
//   1        BLOCK       the block that reads (no argument) and writes the variable
//   2        NAME        the variable's name as written
//   3, 4     ROW, COL    where the get is shown
//   5        PICTURE     the picture text or NIL
//   6        POSTBLOCK   VALID: evaluated with the get, .F. keeps the cursor in it
//   7        PREBLOCK    WHEN: evaluated with the get, .F. skips it
//   8        CARGO       free for the program
//   9        EXITSTATE   how editing ended (getexit.ch)
//   10       COLORSPEC   "unselected,enhanced" colours
//   11       SUBSCRIPT   NIL, or an array of subscripts into the variable
//   12       READER      NIL, or a block that edits the get instead of the standard reader
//   13       MESSAGE     the text SET MESSAGE shows while the get is active
//   14       ORIGINAL    the value when focus was taken
//   15       TYPE        the value's type letter
//   16       HASFOCUS    .T. while being edited
//   17       BUFFER      the edit buffer (focused) or the display text
//   18       POS         the cursor position in the buffer, from 1
//   19       CHANGED     .T. once the buffer was edited
//   20       CLEAR       .T. while the first typed key clears the buffer
//   21       TYPEOUT     .T. once typing ran past the last position
//   22       REJECTED    .T. when the last typed key did not fit its mask
//   23       template    the edit template (one character a buffer position)
//   24       scroll      the first buffer position shown (the function S)
#include <cstdint>

#include "core/item.h"
#include "screen/get_editor.h"

namespace xrt {

enum GetElement : uint32_t {
  G_BLOCK = 1,
  G_NAME,
  G_ROW,
  G_COL,
  G_PICTURE,
  G_POSTBLOCK,
  G_PREBLOCK,
  G_CARGO,
  G_EXITSTATE,
  G_COLORSPEC,
  G_SUBSCRIPT,
  G_READER,
  G_MESSAGE,
  G_ORIGINAL,
  G_TYPE,
  G_HASFOCUS,
  G_BUFFER,
  G_POS,
  G_CHANGED,
  G_CLEAR,
  G_TYPEOUT,
  G_REJECTED,
  G_TEMPLATE,
  G_SCROLL,
  G_ELEMENTS = G_SCROLL,
};

// How editing of a get ended (the values of getexit.ch).
enum GetExit : int32_t {
  GE_NOEXIT = 0,
  GE_UP = 1,
  GE_DOWN = 2,
  GE_TOP = 3,
  GE_BOTTOM = 4,
  GE_ENTER = 5,
  GE_WRITE = 6,
  GE_ESCAPE = 7,
  GE_WHEN = 8,
};

// The class handle of GET, created on first use.
uint16_t GetClass();
// True when the item is an object of the class GET.
bool IsGet(const Item& item);
// A new Get into the return slot: GETNEW(row, col, block, name, picture,
// colorSpec); the colours default to the unselected and enhanced pairs.
void NewGet(int32_t row, int32_t col, const Item& block, const Item& name, const Item& picture, const Item& colorSpec);

// Element access; null when the object has no such element.
Item* GetField(const Item& get, GetElement e);
int32_t GetInt(const Item& get, GetElement e);
bool GetFlag(const Item& get, GetElement e);
void SetInt(const Item& get, GetElement e, int32_t v);
void SetFlag(const Item& get, GetElement e, bool v);

// Operations; each answers a status (nonzero: the program is unwinding).
// The variable's value into out.
[[nodiscard]] uint16_t GetVarGet(const Item& get, Item& out);
[[nodiscard]] uint16_t GetVarPut(const Item& get, const Item& value);
[[nodiscard]] uint16_t GetSetFocus(const Item& get);
[[nodiscard]] uint16_t GetKillFocus(const Item& get);
// The buffer's value into the variable (a focused get).
[[nodiscard]] uint16_t GetAssign(const Item& get);
[[nodiscard]] uint16_t GetUndo(const Item& get);
[[nodiscard]] uint16_t GetReset(const Item& get);
[[nodiscard]] uint16_t GetUpdateBuffer(const Item& get);
// Shows the get. Without a terminal only a program's own request (the GET
// command, the DISPLAY message) draws: the reader's redraws would come out
// as lines.
[[nodiscard]] uint16_t GetDisplay(const Item& get, bool requested = false);
// True when a focused date get's buffer is not a date (nor blank).
bool GetBadDate(const Item& get);
// The buffer's value (what ASSIGN would store) into out.
void GetUntransform(const Item& get, Item& out);

// The editor of a focused get, loaded from the object; Save writes its
// state back and redisplays.
bool GetLoadEditor(const Item& get, GetEditor& editor);
[[nodiscard]] uint16_t GetSaveEditor(const Item& get, const GetEditor& editor);

// Evaluates a block with up to 2 arguments; the result into out.
[[nodiscard]] uint16_t EvalWith(const Item& block, const Item* args, uint16_t count, Item& out);

}  // namespace xrt
