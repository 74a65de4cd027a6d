// READMODAL and the standard reader: the walk through a list of gets,
// WHEN and VALID, the keys that end editing a get, and the functions that
// read and change the state of the running READ.
//
// Rules kept by the walk:
//  1. A get is entered only when its WHEN (preBlock) answers anything but
//     .F.; a skipped get passes the last direction on.
//  2. A get is left upward, downward or by Enter only once its buffer went
//     into the variable and its VALID (postBlock) answered anything but
//     .F.; Esc leaves without either (the variable keeps its value).
//  3. The walk ends on Esc, PgUp/PgDn/Ctrl-W, Enter past the last get (or
//     a skipped last get), READEXIT's Up before the first or Down after the
//     last, or READKILL; a list in which every get is skipped ends the walk
//     too. Without READEXIT, Up on the first get and Down on the last stay.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/array.h"
#include "core/call.h"
#include "core/charcase.h"
#include "core/memvar.h"
#include "core/sets.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "rtl/extend.h"
#include "screen/get.h"
#include "screen/getsys.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt {
namespace {

constexpr uint8_t kSetConfirm = 27;
constexpr uint8_t kSetEscape = 28;
constexpr uint8_t kSetInsert = 29;
constexpr uint8_t kSetExit = 30;
constexpr uint8_t kSetScoreboard = 32;
constexpr uint8_t kSetWrap = 35;
constexpr uint8_t kSetMessage = 36;
constexpr uint8_t kSetMessageCenter = 37;

// The running READ (nested READs from a hot key save and restore it).
struct ReadState {
  Item* active = nullptr;  // held: the get being edited, or null
  bool kill = false;       // READKILL(.T.): end the walk
  bool updated = false;    // a get's buffer went into its variable
  std::string varName;     // READVAR
};
ReadState read;
bool lastUpdated = false;  // UPDATED() after the READ ended

// The scoreboard message shown, and the cells it covers.
struct Scoreboard {
  std::string under;
  int col = -1;          // -1: no message shown
  std::string underInsert;
  int insertCol = -1;    // -1: "Ins" not shown
};
Scoreboard scoreboard;

std::string TextOf(const Item* it) {
  if (!it || !it->IsString()) return std::string();
  return std::string(StringBytes(*it), it->StringLength());
}

// True when the keys ran out: standard input ended and nothing is queued.
bool KeysEnded() {
  const screen::ScreenState& s = screen::State();
  return s.inputEnded && s.typeahead.empty();
}

// Whether a block's answer lets the walk go on: anything but .F.
bool Allows(const Item& answer) { return !(answer.type == TY_LOGICAL && !answer.v.i); }

std::string VarNameOf(const Item& get) {
  std::string name = TextOf(GetField(get, G_NAME));
  for (char& c : name) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
  return name;
}

void ShowMessage(const Item& get) {
  int row = sets.number[kSetMessage];
  if (row <= 0 || screen::IsStream()) return;
  std::string text = TextOf(GetField(get, G_MESSAGE));
  if (text.empty()) return;
  int width = screen::MaxCol() + 1;
  int col = sets.logical[kSetMessageCenter] ? (width - static_cast<int>(text.size())) / 2 : 0;
  screen::Clear(row, 0, row, screen::MaxCol(), screen::ColourPair(screen::kStandard));
  screen::Write(row, col < 0 ? 0 : col, text, screen::ColourPair(screen::kStandard));
}

// The cursor while a READ runs: the shape the program set, a lower half
// block in insert mode (a hidden cursor stays hidden).
int readShape = -1;  // the program's shape, -1 outside a READ

void ShowCursorShape() {
  if (readShape > 0) screen::SetCursorShape(sets.logical[kSetInsert] ? 2 : readShape);
}

// "Ins" on the scoreboard while insert mode is on; the cells it covered
// come back when it goes off.
void ShowInsertMode() {
  ShowCursorShape();
  if (scoreboard.insertCol >= 0) {
    screen::RestoreRegion(0, scoreboard.insertCol, 0, scoreboard.insertCol + 2, scoreboard.underInsert);
    scoreboard.insertCol = -1;
  }
  if (!sets.logical[kSetInsert] || !sets.logical[kSetScoreboard] || screen::IsStream()) return;
  int col = std::max(0, screen::MaxCol() - 19);
  scoreboard.underInsert = screen::SaveRegion(0, col, 0, col + 2);
  scoreboard.insertCol = col;
  screen::Write(0, col, "Ins", screen::ColourPair(screen::kStandard));
}

[[nodiscard]] uint16_t PreValidate(const Item& get, bool& ok) {
  ok = true;
  const Item* when = GetField(get, G_PREBLOCK);
  if (!when || when->type != TY_BLOCK) return 0;
  Item answer;
  uint16_t status = EvalWith(*when, &get, 1, answer);
  ok = Allows(answer);
  return status;
}

// VALID: the buffer into the variable first, then the postBlock.
[[nodiscard]] uint16_t PostValidate(const Item& get, bool& ok) {
  ok = true;
  if (GetInt(get, G_EXITSTATE) == GE_ESCAPE) return 0;
  if (GetBadDate(get)) {
    ScoreboardMessage("Invalid date");
    ok = false;
    return 0;
  }
  uint16_t status = 0;
  if (GetFlag(get, G_CHANGED)) {
    status = GetAssign(get);
    if (status) return status;
    read.updated = true;
    status = GetUpdateBuffer(get);
    if (status) return status;
    // A VALID can see that the value changed (RANGECHECK does).
    SetFlag(get, G_CHANGED, true);
  }
  const Item* valid = GetField(get, G_POSTBLOCK);
  if (valid && valid->type == TY_BLOCK) {
    Item answer;
    status = EvalWith(*valid, &get, 1, answer);
    if (status) return status;
    ok = Allows(answer);
    status = GetDisplay(get);
  }
  if (ok) ScoreboardMessage("");
  return status;
}

[[nodiscard]] uint16_t Edit(const Item& get, void (GetEditor::*op)()) {
  GetEditor editor;
  if (!GetLoadEditor(get, editor)) return 0;
  (editor.*op)();
  return GetSaveEditor(get, editor);
}

[[nodiscard]] uint16_t TypeKey(const Item& get, int key) {
  GetEditor editor;
  if (!GetLoadEditor(get, editor)) return 0;
  editor.Input(static_cast<uint8_t>(key), sets.logical[kSetInsert]);
  uint16_t status = GetSaveEditor(get, editor);
  if (status) return status;
  if (editor.TypeOut()) {
    if (sets.logical[kSetConfirm])
      screen::Bell();
    else
      SetInt(get, G_EXITSTATE, GE_ENTER);
  }
  return 0;
}

// Where the walk goes after a get ended with `exit` (`skipped`: its WHEN
// refused it); 0 ends it.
uint32_t NextPosition(uint32_t pos, uint32_t count, int32_t& exit, bool skipped) {
  switch (exit) {
    case GE_UP: --pos; break;
    case GE_DOWN:
    case GE_ENTER: ++pos; break;
    case GE_TOP:
      pos = 1;
      exit = GE_DOWN;
      break;
    case GE_BOTTOM:
      pos = count;
      exit = GE_ENTER;
      break;
    case GE_WRITE:
    case GE_ESCAPE: return 0;
    default: break;
  }
  if (pos == 0) {
    if (sets.logical[kSetExit]) return 0;
    if (sets.logical[kSetWrap]) return count;
    exit = GE_DOWN;  // a skipped first get moves the walk down
    return 1;
  }
  if (pos > count) {
    if (exit == GE_ENTER || sets.logical[kSetExit] || skipped) return 0;
    if (sets.logical[kSetWrap]) return 1;
    return count;  // Down on the last get stays there
  }
  return pos;
}

// READMODAL(aGetList [, nPos]): .T. when a get changed its variable.
uint16_t READMODAL() {
  Item list = ParamCount() >= 1 ? *ParamValue(1) : Item{};
  HeldItem listHeld(&list);
  ReadState saved = read;
  int savedShape = readShape;
  readShape = screen::CursorShape();
  ShowCursorShape();
  HeldItem active(nullptr);
  read = ReadState{};
  read.active = active.get();
  uint16_t status = 0;
  uint32_t count = list.type == TY_ARRAY ? ArrayLength(list) : 0;
  uint32_t pos = 1;
  if (ParamCount() >= 2 && ParamValue(2)->IsNumeric()) {
    int32_t p = IntOf(*ParamValue(2));
    if (p >= 1 && static_cast<uint32_t>(p) <= count) pos = static_cast<uint32_t>(p);
  }
  int32_t exit = GE_DOWN;
  uint32_t skipped = 0;
  while (count && pos >= 1 && pos <= count && !read.kill) {
    Item get = *ArrayAt(*listHeld.get(), pos);
    if (!IsGet(get)) {
      exit = GE_DOWN;
      if (++skipped > count) break;
      pos = NextPosition(pos, count, exit, true);
      continue;
    }
    *read.active = get;
    read.varName = VarNameOf(get);
    const Item* reader = GetField(get, G_READER);
    if (reader && reader->type == TY_BLOCK) {
      Item answer;
      status = EvalWith(*reader, &get, 1, answer);
    } else {
      status = ReadGet(get);
    }
    if (status) break;
    int32_t ended = GetInt(get, G_EXITSTATE);
    if (ended == GE_WHEN) {
      if (++skipped > count) break;  // every get skipped
    } else {
      skipped = 0;
      exit = ended;
    }
    if (ended == GE_ESCAPE || ended == GE_WRITE) break;
    pos = NextPosition(pos, count, exit, ended == GE_WHEN);
    // The list may have changed meanwhile.
    count = listHeld.get()->type == TY_ARRAY ? ArrayLength(*listHeld.get()) : 0;
  }
  bool updated = read.updated;
  ScoreboardMessage("");
  screen::SetCursorShape(readShape);
  readShape = savedShape;
  read = saved;
  lastUpdated = updated;
  if (!status) SetReturnLogical(updated);
  return status;
}

}  // namespace

void ScoreboardMessage(const char* text) {
  // The cells under a message come back when it is cleared, so a message
  // never leaves blanks over what the program drew there.
  // Messages end at the right edge, right of "Ins" unless they are long.
  std::string& under = scoreboard.under;
  int& underCol = scoreboard.col;
  if (underCol >= 0) {
    screen::RestoreRegion(0, underCol, 0, screen::MaxCol(), under);
    underCol = -1;
  }
  if (!*text || !sets.logical[kSetScoreboard] || screen::IsStream()) return;
  std::string shown(text);
  int width = std::max(16, static_cast<int>(shown.size()));
  int col = std::max(0, screen::MaxCol() - width + 1);
  shown.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(shown.size()))), ' ');
  under = screen::SaveRegion(0, col, 0, screen::MaxCol());
  underCol = col;
  screen::Write(0, col, shown, screen::ColourPair(screen::kStandard));
}

uint16_t WaitKey(const char* varName, int& key) {
  char name[kFrameNameSize] = "";
  int line = 0;
  if (Item* f = FrameAt(1)) {
    FrameName(f, name, sizeof name);
    line = FrameLine(f);
  }
  const char* shown = std::strncmp(name, "(b)", 3) == 0 ? name + 3 : name;
  for (;;) {
    key = screen::ReadKey(0, false, varName);
    if (vm.callStatus == kUnwind) return kUnwind;
    if (!screen::RunHotKey(key, shown, line, varName)) return 0;
    if (vm.callStatus == kUnwind) return kUnwind;
  }
}

uint16_t ApplyGetKey(const Item& get, int key) {
  switch (key) {
    case KEY_UP:
    case KEY_SH_TAB: SetInt(get, G_EXITSTATE, GE_UP); return 0;
    case KEY_DOWN:
    case KEY_TAB: SetInt(get, G_EXITSTATE, GE_DOWN); return 0;
    case KEY_ENTER: SetInt(get, G_EXITSTATE, GE_ENTER); return 0;
    case KEY_ESC:
      // With SET ESCAPE off Esc is ignored, except the one that stands for
      // the end of the keys: a READ fed from a pipe always ends.
      if (!sets.logical[kSetEscape] && !KeysEnded()) return 0;
      SetInt(get, G_EXITSTATE, GE_ESCAPE);
      return GetUndo(get);
    case KEY_PGUP:
    case KEY_PGDN:
    case KEY_CTRL_W: SetInt(get, G_EXITSTATE, GE_WRITE); return 0;
    case KEY_CTRL_HOME: SetInt(get, G_EXITSTATE, GE_TOP); return 0;
    case KEY_INS:
      sets.logical[kSetInsert] = !sets.logical[kSetInsert];
      ShowInsertMode();
      return GetDisplay(get);
    case KEY_CTRL_U: return GetUndo(get);
    case KEY_HOME: return Edit(get, &GetEditor::Home);
    case KEY_END: return Edit(get, &GetEditor::End);
    case KEY_RIGHT: return Edit(get, &GetEditor::Right);
    case KEY_LEFT: return Edit(get, &GetEditor::Left);
    case KEY_CTRL_RIGHT: return Edit(get, &GetEditor::WordRight);
    case KEY_CTRL_LEFT: return Edit(get, &GetEditor::WordLeft);
    case KEY_BS: return Edit(get, &GetEditor::BackSpace);
    case KEY_DEL: return Edit(get, &GetEditor::Delete);
    case KEY_CTRL_T: return Edit(get, &GetEditor::DelWordRight);
    case KEY_CTRL_Y: return Edit(get, &GetEditor::DelEnd);
    case KEY_CTRL_BS: return Edit(get, &GetEditor::DelWordLeft);
    default:
      if (key >= 32 && key <= 255) return TypeKey(get, key);
      return 0;
  }
}

uint16_t ReadGet(const Item& get) {
  bool ok = true;
  uint16_t status = PreValidate(get, ok);
  if (status) return status;
  if (!ok) {
    SetInt(get, G_EXITSTATE, GE_WHEN);
    return 0;
  }
  status = GetSetFocus(get);
  if (status) return status;
  SetInt(get, G_EXITSTATE, GE_NOEXIT);
  ShowMessage(get);
  // A get with nothing to edit is passed at once.
  if (GetFlag(get, G_TYPEOUT) || TextOf(GetField(get, G_BUFFER)).empty()) SetInt(get, G_EXITSTATE, GE_ENTER);
  while (!status) {
    while (GetInt(get, G_EXITSTATE) == GE_NOEXIT && !read.kill) {
      int key = 0;
      status = WaitKey(read.varName.c_str(), key);
      if (status) return status;
      status = ApplyGetKey(get, key);
      if (status) return status;
    }
    if (read.kill) break;
    status = PostValidate(get, ok);
    if (status || ok) break;
    // The VALID keeps the cursor here, back at the start of the get.
    SetInt(get, G_EXITSTATE, GE_NOEXIT);
    status = Edit(get, &GetEditor::Rewind);
  }
  if (status) return status;
  return GetKillFocus(get);
}

namespace {

uint16_t GETACTIVE() {
  if (read.active) ReturnSlot() = *read.active;
  if (read.active && ParamCount() >= 1 && IsGet(*ParamValue(1))) *read.active = *ParamValue(1);
  return 0;
}

uint16_t READVAR() {
  std::string old = read.varName;
  if (ParamCount() >= 1 && ParamValue(1)->IsString())
    read.varName.assign(StringBytes(*ParamValue(1)), ParamValue(1)->StringLength());
  ReturnString(old.data(), static_cast<uint32_t>(old.size()));
  return 0;
}

template <uint8_t setting>
uint16_t LogicalSetting() {
  bool old = sets.logical[setting];
  if (ParamCount() >= 1 && ParamValue(1)->type == TY_LOGICAL) sets.logical[setting] = ParamValue(1)->v.i;
  SetReturnLogical(old);
  return 0;
}

uint16_t READKILL() {
  bool old = read.kill;
  if (ParamCount() >= 1 && ParamValue(1)->type == TY_LOGICAL) read.kill = ParamValue(1)->v.i;
  SetReturnLogical(old);
  return 0;
}

uint16_t READUPDATED() {
  bool old = read.active ? read.updated : lastUpdated;
  if (ParamCount() >= 1 && ParamValue(1)->type == TY_LOGICAL) {
    if (read.active) read.updated = ParamValue(1)->v.i;
    else lastUpdated = ParamValue(1)->v.i;
  }
  SetReturnLogical(old);
  return 0;
}

uint16_t UPDATED() {
  SetReturnLogical(read.active ? read.updated : lastUpdated);
  return 0;
}

// READKEY(): how the last READ ended, in the codes older programs test: 12
// Esc, 14 Ctrl-W (Ctrl-End), 6 PgUp, 7 PgDn, 31 Ctrl-PgUp, 30 Ctrl-PgDn,
// 5 Up, 2 Down, 15 Enter or typing past the last get; 256 more when a
// value was changed.
uint16_t READKEY() {
  int code = 15;
  switch (screen::LastKey()) {
    case 27: code = 12; break;
    case 23: code = 14; break;
    case 18: code = 6; break;
    case 3: code = 7; break;
    case 31: code = 31; break;
    case 30: code = 30; break;
    case 5: code = 5; break;
    case 24: code = 2; break;
    default: break;
  }
  if (read.active ? read.updated : lastUpdated) code += 256;
  ReturnLong(code);
  return 0;
}

// __GET(block, name, picture, valid, when, row, col, colour): the get of
// the GET command (at the cursor when row or col is not a number), shown at
// once.
uint16_t GETCOMMAND() {
  Item block = ParamCount() >= 1 ? *ParamValue(1) : Item{};
  Item name = ParamCount() >= 2 ? *ParamValue(2) : Item{};
  Item picture = ParamCount() >= 3 ? *ParamValue(3) : Item{};
  Item valid = ParamCount() >= 4 ? *ParamValue(4) : Item{};
  Item when = ParamCount() >= 5 ? *ParamValue(5) : Item{};
  int32_t row = ParamCount() >= 6 && ParamValue(6)->IsNumeric() ? IntOf(*ParamValue(6)) : screen::CursorRow();
  int32_t col = ParamCount() >= 7 && ParamValue(7)->IsNumeric() ? IntOf(*ParamValue(7)) : screen::CursorCol();
  Item colour = ParamCount() >= 8 ? *ParamValue(8) : Item{};
  NewGet(row, col, block, name, picture, colour);
  HeldItem get(&ReturnSlot());
  if (valid.type == TY_BLOCK) *GetField(*get.get(), G_POSTBLOCK) = valid;
  if (when.type == TY_BLOCK) *GetField(*get.get(), G_PREBLOCK) = when;
  uint16_t status = GetDisplay(*get.get(), true);
  ReturnSlot() = *get.get();
  return status;
}

// A value's display text without leading blanks.
std::string Shown(const Item& v) {
  Text t = ItemToText(v, false);
  std::string s(t.text, t.length);
  return s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
}

// RANGECHECK(oGet, xUnused, lo, hi): the RANGE clause's VALID. An unchanged
// get passes; a value outside lo..hi is shown on the scoreboard and fails.
uint16_t RANGECHECK() {
  Item get = ParamCount() >= 1 ? *ParamValue(1) : Item{};
  if (!IsGet(get) || !GetFlag(get, G_CHANGED)) {
    SetReturnLogical(true);
    return 0;
  }
  Item lo = ParamCount() >= 3 ? *ParamValue(3) : Item{};
  Item hi = ParamCount() >= 4 ? *ParamValue(4) : Item{};
  HeldItem value(nullptr);
  uint16_t status = GetVarGet(get, *value.get());
  if (status) return status;
  const Item& v = *value.get();
  auto number = [](const Item& x) { return x.type == TY_INTEGER ? double(x.v.i) : x.v.d; };
  bool ok = true;
  if (v.IsNumeric() && lo.IsNumeric() && hi.IsNumeric()) {
    ok = number(v) >= number(lo) && number(v) <= number(hi);
  } else if (v.type == TY_DATE && lo.type == TY_DATE && hi.type == TY_DATE) {
    ok = v.v.i >= lo.v.i && v.v.i <= hi.v.i;
  } else if (v.IsString() && lo.IsString() && hi.IsString()) {
    std::string s = TextOf(&v), a = TextOf(&lo), b = TextOf(&hi);
    ok = s >= a && s <= b;
  }
  if (!ok) {
    std::string message = "Range: " + Shown(lo) + " - " + Shown(hi);
    ScoreboardMessage(message.c_str());
    screen::Bell();
  }
  SetReturnLogical(ok);
  return 0;
}

}  // namespace

void GetSystemStart() {
  read = ReadState{};
  lastUpdated = false;
  scoreboard = Scoreboard{};
  readShape = -1;
  ForgetPrompts();
  DynSymbol* s = FindOrCreateSymbol("GETLIST");
  DeclarePublic(s);
  if (Item* slot = MemvarOf(s)) {
    NewArray(0);
    *slot = ReturnSlot();
    ReturnSlot().type = TY_NIL;
  }
}

uint16_t GETNEW();

namespace {

constexpr NativeDef kGetNatives[] = {
    {"GETNEW", GETNEW},
    {"READMODAL", READMODAL},
    {"GETACTIVE", GETACTIVE},
    {"READVAR", READVAR},
    {"READEXIT", LogicalSetting<kSetExit>},
    {"READINSERT", LogicalSetting<kSetInsert>},
    {"READKILL", READKILL},
    {"READUPDATED", READUPDATED},
    {"UPDATED", UPDATED},
    {"READKEY", READKEY},
    {"__GET", GETCOMMAND},
    {"RANGECHECK", RANGECHECK},
};

}  // namespace

std::span<const NativeDef> GetNatives() { return kGetNatives; }

}  // namespace xrt
