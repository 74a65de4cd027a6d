// Get objects: creation, the variable behind them, taking and leaving
// focus, the edit form of a value and the way back, and their display.
//
// Collector rule kept here: every value made while working on a get (the
// variable's value, texts) is stored into one of the object's elements
// before the next allocation, so the object keeps it alive.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/array.h"
#include "core/call.h"
#include "core/sets.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "object/classes.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "rtl/transform.h"
#include "screen/get.h"
#include "screen/screen.h"

namespace xrt {
namespace {

// Both constants are indexes into sets.logical: GetColour reads the first, DrawDelimiters the
// second.
constexpr uint8_t kSetIntensity = 31;
constexpr uint8_t kSetDelimiters = 33;

// Copies the bytes, so the result does not depend on the item afterwards. Null and non-string
// items give an empty string, which lets callers pass the result of GetField unchecked.
std::string TextOf(const Item* it) {
  if (!it || !it->IsString()) return std::string();
  return std::string(StringBytes(*it), it->StringLength());
}

void PutText(const Item& get, GetElement e, const std::string& s) {
  if (Item* f = GetField(get, e)) MakeString(*f, s.data(), static_cast<uint32_t>(s.size()));
}

// An array whose record carries a class handle is an object, hence 'O' instead of 'A'. 'M' is kept
// apart from 'C' here; GetLoadEditor folds the two together for editing.
char TypeLetter(const Item& v) {
  switch (v.type) {
    case TY_INTEGER:
    case TY_DOUBLE: return 'N';
    case TY_DATE: return 'D';
    case TY_LOGICAL: return 'L';
    case TY_MEMO: return 'M';
    case TY_STRING: return 'C';
    case TY_ARRAY: return v.Record()->classHandle ? 'O' : 'A';
    case TY_BLOCK: return 'B';
    default: return 'U';
  }
}

// TRANSFORM of a value (rooted by the caller) as a std::string.
std::string TransformText(const Item& value, const std::string& picture) {
  Transform(value, picture.empty() ? nullptr : picture.data(), static_cast<uint32_t>(picture.size()));
  std::string s = TextOf(&ReturnSlot());
  // The text is already copied, so the slot is emptied and this intermediate result is not left
  // behind as somebody's return value.
  ReturnSlot().type = TY_NIL;
  return s;
}

// Joins texts (operator+ on literals trips a false GCC 12 -Wrestrict).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (s.append(parts), ...);
  return s;
}

// For numeric items only: whatever is not TY_INTEGER is read as a double, so callers check the
// type first.
double NumberOf(const Item& v) { return v.type == TY_INTEGER ? v.v.i : v.v.d; }

// The edit form of a value: its type, template and edit text.
struct EditForm {
  char type = 'C';
  std::string tmpl;
  std::string text;
  PictureFunctions f;
};

// Formats day 0, whose digit positions come out blank, and turns each blank into the mask '9'. The
// separators stay as literals: "  /  /  " becomes "99/99/99".
std::string DateTemplate() {
  char buffer[kDateFormatMax + 1];
  uint32_t n = DateToText(buffer, 0);
  std::string t(buffer, n);
  for (char& c : t)
    if (c == ' ') c = '9';
  return t;
}

// Template and text are built together because the editor matches them position by position. A
// picture without a template part gets one derived from the value, except that dates take theirs
// from the date format whatever the picture says.
EditForm MakeEditForm(const Item& value, const std::string& picture) {
  EditForm form;
  Picture pic = ParsePicture(picture.data(), static_cast<uint32_t>(picture.size()));
  form.f = pic.functions;
  std::string t = pic.text ? std::string(pic.text, pic.length) : std::string();
  switch (TypeLetter(value)) {
    case 'N': {
      form.type = 'N';
      if (t.empty()) {
        // A copy, because ApplyWidthRule changes the item and the value itself has to stay as it
        // was read.
        Item n = value;
        if (n.width == 0 || SetFixed()) ApplyWidthRule(n);
        uint32_t w = n.width, d = n.type == TY_DOUBLE ? n.decimals : 0;
        // Width 10 with 2 decimals gives seven nines, the point and two nines, 10 characters in
        // all. The test w > d + 1 leaves at least one digit before the point and keeps the
        // unsigned w - d - 1 from wrapping; otherwise the template is w nines without a point.
        t = d > 0 && w > d + 1 ? Cat(std::string(w - d - 1, '9'), ".", std::string(d, '9')) : std::string(w, '9');
      }
      form.tmpl = t;
      // A zero under this function starts as blanks over the whole template. NumberValue reads a
      // blank buffer as 0, so leaving it untouched gives the same value back.
      if (form.f.zeroBlank && NumberOf(value) == 0)
        form.text.assign(t.size(), ' ');
      else
        form.text = TransformText(value, Cat(form.f.european ? "@E " : "", t));
      break;
    }
    case 'D':
      form.type = 'D';
      form.tmpl = DateTemplate();
      // With the function E the text has the day first; BufferDate swaps day and month again on
      // the way back.
      form.text = TransformText(value, form.f.european ? "@E" : "@D");
      break;
    case 'L': {
      form.type = 'L';
      // The first L or Y found in the picture decides between T/F and Y/N; a picture with neither
      // gives T/F. Template and text are one character long in both cases.
      bool yesNo = t.find_first_of("LY") != std::string::npos && t[t.find_first_of("LY")] == 'Y';
      bool yes = value.v.i != 0;
      form.tmpl.assign(1, yesNo ? 'Y' : 'L');
      form.text.assign(1, yesNo ? (yes ? 'Y' : 'N') : (yes ? 'T' : 'F'));
      break;
    }
    // Takes every remaining type. A value that is not a string, with no template in its picture,
    // ends with an empty template and text, and ReadGet passes such a get at once.
    default: {
      form.type = 'C';
      std::string s = TextOf(&value);
      if (t.empty()) {
        form.tmpl.assign(s.size(), 'X');
        form.text = form.f.upper ? TransformText(value, "@!") : s;
      } else {
        form.tmpl = t;
        // Only the functions R and ! are handed on to the transformation. With both set and the
        // template "AA-99" the picture becomes "@R! AA-99".
        std::string fn = std::string(form.f.insert ? "R" : "") + (form.f.upper ? "!" : "");
        form.text = TransformText(value, fn.empty() ? t : Cat("@", fn, " ", t));
      }
      break;
    }
  }
  return form;
}

// The width shown: the function S, else the whole text.
uint32_t ShownWidth(const PictureFunctions& f, uint32_t length) { return f.width ? f.width : length; }

// Parses the picture element anew on each call, so a picture replaced in the object counts from
// the next call on.
PictureFunctions FunctionsOf(const Item& get) {
  std::string picture = TextOf(GetField(get, G_PICTURE));
  return ParsePicture(picture.data(), static_cast<uint32_t>(picture.size())).functions;
}

// Pair n (0 unselected, 1 enhanced) of the get's colours.
uint8_t GetColour(const Item& get, int n) {
  // With intensity off, selected and unselected gets look alike, and the get's own colour element
  // is not consulted.
  if (!sets.logical[kSetIntensity]) return screen::ColourPair(screen::kStandard);
  std::string spec = TextOf(GetField(get, G_COLORSPEC));
  size_t comma = spec.find(',');
  // With "W/B,N/W", pair 0 is "W/B" and pair 1 is "N/W". Without a comma the whole text is pair 0
  // and pair 1 is empty, so the enhanced colour of the screen is used. A part that does not parse
  // falls back the same way.
  std::string part = n == 0 ? spec.substr(0, comma) : comma == std::string::npos ? std::string() : spec.substr(comma + 1);
  uint8_t attr;
  if (!part.empty() && screen::ParseColourSpec(part, attr)) return attr;
  return screen::ColourPair(n == 0 ? screen::kUnselected : screen::kEnhanced);
}

void DrawDelimiters(int row, int col, uint32_t width) {
  if (!sets.logical[kSetDelimiters]) return;
  uint8_t attr = screen::ColourPair(screen::kStandard);
  // A get in column 0 has no cell to its left, so only the closing delimiter is drawn.
  if (col > 0) screen::Write(row, col - 1, std::string_view(&sets.pair[0], 1), attr);
  screen::Write(row, col + static_cast<int>(width), std::string_view(&sets.pair[1], 1), attr);
}

}  // namespace

// Elements count from 1. The pointer leads into the object's own array, so writing through it
// changes the get. Null means that the item is no array or is too short, and the helpers below
// treat that as a missing element.
Item* GetField(const Item& get, GetElement e) {
  if (get.type != TY_ARRAY || ArrayLength(get) < e) return nullptr;
  return ArrayAt(get, e);
}

int32_t GetInt(const Item& get, GetElement e) {
  const Item* f = GetField(get, e);
  if (!f || !f->IsNumeric()) return 0;
  if (f->type == TY_INTEGER) return f->v.i;
  double d = f->v.d;
  // The bound keeps the cast within the range of int32_t, outside which its result is undefined.
  // Fractions are cut toward zero: 12.9 gives 12.
  return std::isfinite(d) && std::fabs(d) < 2e9 ? static_cast<int32_t>(d) : 0;
}

bool GetFlag(const Item& get, GetElement e) {
  const Item* f = GetField(get, e);
  return f && f->type == TY_LOGICAL && f->v.i;
}

// The item is reset before it is filled, so nothing of an earlier value of another type remains. A
// missing element is skipped silently.
void SetInt(const Item& get, GetElement e, int32_t v) {
  if (Item* f = GetField(get, e)) {
    *f = Item{};
    f->type = TY_INTEGER;
    f->width = 10;
    f->v.i = v;
  }
}

void SetFlag(const Item& get, GetElement e, bool v) {
  if (Item* f = GetField(get, e)) {
    *f = Item{};
    f->type = TY_LOGICAL;
    f->v.i = v;
  }
}

// Sets `out` on every path: the block's answer, or NIL when the item is no block or the evaluation
// fails. Something that is not a block counts as success with status 0; a nonzero status must be
// passed up by the caller.
uint16_t EvalWith(const Item& block, const Item* args, uint16_t count, Item& out) {
  if (block.type != TY_BLOCK) {
    out = Item{};
    return 0;
  }
  uint16_t status = EvalItem(block, args, count);
  out = status ? Item{} : ReturnSlot();
  ReturnSlot().type = TY_NIL;
  return status;
}

// Evaluates the block without arguments, which reads the variable. This runs program code, so it
// can fail, and a nonzero status means there is no value. Callers that keep the value pass an
// element of the get or a held item as `out`.
uint16_t GetVarGet(const Item& get, Item& out) {
  const Item* block = GetField(get, G_BLOCK);
  if (!block) {
    out = Item{};
    return 0;
  }
  uint16_t status = EvalWith(*block, nullptr, 0, out);
  const Item* sub = GetField(get, G_SUBSCRIPT);
  if (status || !sub || sub->type != TY_ARRAY) return status;
  // A subscripted get names an element of the array the block answers.
  for (uint32_t i = 1; i <= ArrayLength(*sub) && out.type == TY_ARRAY; ++i) {
    // Each round goes one dimension deeper: with the subscripts {2, 3} `out` becomes element 2 of
    // the array, then element 3 of that. A subscript that does not exist gives NIL, which also
    // ends the loop.
    Item element;
    if (!ArrayGet(out, static_cast<uint32_t>(IntOf(*ArrayAt(*sub, i))), element)) element = Item{};
    out = element;
  }
  return 0;
}

namespace {

bool SameValue(const Item& a, const Item& b) {
  // Compares across the two numeric types, so integer 1 equals double 1.0; otherwise a value read
  // back in the other form would look different to PutIntoField.
  if (a.IsNumeric() && b.IsNumeric()) return NumberOf(a) == NumberOf(b);
  if (a.IsString() && b.IsString())
    return a.StringLength() == b.StringLength() && std::memcmp(StringBytes(a), StringBytes(b), a.StringLength()) == 0;
  if (a.type != b.type) return false;
  if (a.type == TY_DATE || a.type == TY_LOGICAL) return a.v.i == b.v.i;
  // Other types count as equal when their types match, without a look at the contents, so
  // PutIntoField leaves such values alone.
  return true;
}

// Lets through plain identifiers only. Names with an alias arrow or a subscript contain other
// characters and are refused, so PutIntoField does not look them up as fields.
bool IsBareName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Calls the function of that name with the arguments; its result into out.
[[nodiscard]] uint16_t CallNamed(const char* function, const Item* args, uint16_t count, Item& out) {
  // The name is a fresh string that only this item refers to; holding it keeps it alive while the
  // function runs.
  HeldItem name(nullptr);
  MakeString(*name.get(), function, static_cast<uint32_t>(std::strlen(function)));
  uint16_t status = EvalItem(*name.get(), args, count);
  out = status ? Item{} : ReturnSlot();
  ReturnSlot().type = TY_NIL;
  return status;
}

// An undeclared name is read as the field of the current work area when
// there is one, but assigning it makes a private: when the value put does
// not read back and the name is such a field, the field takes the value,
// so the get edits what it shows.
[[nodiscard]] uint16_t PutIntoField(const Item& get, const Item& value) {
  std::string name = TextOf(GetField(get, G_NAME));
  if (!IsBareName(name)) return 0;
  HeldItem back(nullptr);
  // Say the field NAME shows "Ann" and "Bob" was put. Reading back still gives "Ann", so the
  // assignment went elsewhere; FIELDPOS then finds the field, say as number 2, and FIELDPUT(2,
  // "Bob") stores the value.
  uint16_t status = GetVarGet(get, *back.get());
  if (status || SameValue(*back.get(), value)) return status;
  Item* nameItem = GetField(get, G_NAME);
  Item pos;
  status = CallNamed("FIELDPOS", nameItem, 1, pos);
  if (status || !pos.IsNumeric() || NumberOf(pos) < 1) return status;
  Item args[2] = {pos, value};
  Item ignored;
  return CallNamed("FIELDPUT", args, 2, ignored);
}

}  // namespace

// The counterpart of GetVarGet. Without subscripts the block is called with the value as its
// argument and assigns it. With subscripts the block is called without arguments to answer the
// array, and the value goes into the element.
uint16_t GetVarPut(const Item& get, const Item& value) {
  const Item* block = GetField(get, G_BLOCK);
  if (!block) return 0;
  const Item* sub = GetField(get, G_SUBSCRIPT);
  Item out;
  // An empty subscript array counts as none, which also guarantees n >= 1 for the access to the
  // last subscript below.
  if (!sub || sub->type != TY_ARRAY || ArrayLength(*sub) == 0) {
    uint16_t status = EvalWith(*block, &value, 1, out);
    return status ? status : PutIntoField(get, value);
  }
  uint16_t status = EvalWith(*block, nullptr, 0, out);
  if (status) return status;
  uint32_t n = ArrayLength(*sub);
  // Stops before the last subscript, because the store needs the array that contains the element.
  // With {2, 3} the loop fetches element 2 and ArraySet writes its element 3.
  for (uint32_t i = 1; i < n && out.type == TY_ARRAY; ++i) {
    Item element;
    if (!ArrayGet(out, static_cast<uint32_t>(IntOf(*ArrayAt(*sub, i))), element)) return 0;
    out = element;
  }
  if (out.type == TY_ARRAY) (void)ArraySet(out, static_cast<uint32_t>(IntOf(*ArrayAt(*sub, n))), value);
  return 0;
}

// Rebuilds the editor from the object's elements, which hold the whole editing state between
// calls. Each operation loads, changes and then calls GetSaveEditor; without that last step the
// change is lost. False means the get has no focus, and the editor is left as it was.
bool GetLoadEditor(const Item& get, GetEditor& editor) {
  if (!GetFlag(get, G_HASFOCUS)) return false;
  std::string type = TextOf(GetField(get, G_TYPE));
  char t = type.empty() ? 'C' : type[0] == 'M' ? 'C' : type[0];
  editor.Start(t, TextOf(GetField(get, G_TEMPLATE)), FunctionsOf(get), TextOf(GetField(get, G_BUFFER)));
  GetEditor::State s;
  int32_t pos = GetInt(get, G_POS);
  // G_POS counts from 1 for programs, the editor from 0; GetSaveEditor adds the 1 again.
  s.pos = pos > 0 ? static_cast<uint32_t>(pos - 1) : 0;
  s.changed = GetFlag(get, G_CHANGED);
  s.clear = GetFlag(get, G_CLEAR);
  s.typeOut = GetFlag(get, G_TYPEOUT);
  s.rejected = GetFlag(get, G_REJECTED);
  // Has to follow Start, which sets the cursor and the flags as for a fresh edit; Load puts the
  // saved ones over them.
  editor.Load(s);
  return true;
}

uint16_t GetSaveEditor(const Item& get, const GetEditor& editor) {
  PutText(get, G_BUFFER, editor.Buffer());
  SetInt(get, G_POS, static_cast<int32_t>(editor.Pos() + 1));
  SetFlag(get, G_CHANGED, editor.Changed());
  SetFlag(get, G_CLEAR, editor.Clear());
  SetFlag(get, G_TYPEOUT, editor.TypeOut());
  SetFlag(get, G_REJECTED, editor.Rejected());
  // The function S shows a window of the buffer that follows the cursor.
  uint32_t width = ShownWidth(FunctionsOf(get), static_cast<uint32_t>(editor.Buffer().size()));
  int32_t scroll = GetInt(get, G_SCROLL);
  int32_t pos = static_cast<int32_t>(editor.Pos());
  if (pos < scroll) scroll = pos;
  // Scrolls just far enough to bring the cursor into the last cell: with width 10, scroll 0 and
  // cursor 12 the scroll becomes 3, showing positions 3 to 12.
  if (width > 0 && pos >= scroll + static_cast<int32_t>(width)) scroll = pos - static_cast<int32_t>(width) + 1;
  SetInt(get, G_SCROLL, scroll < 0 ? 0 : scroll);
  return GetDisplay(get);
}

// Reads the variable into G_ORIGINAL, where it serves as the value for GetUndo, then builds the
// edit form from it. A get that already has focus returns at once, so its original and its typing
// survive a second call.
uint16_t GetSetFocus(const Item& get) {
  if (GetFlag(get, G_HASFOCUS)) return 0;
  Item* original = GetField(get, G_ORIGINAL);
  if (!original) return 0;
  uint16_t status = GetVarGet(get, *original);
  if (status) return status;
  char type = TypeLetter(*original);
  PutText(get, G_TYPE, std::string(1, type));
  EditForm form = MakeEditForm(*GetField(get, G_ORIGINAL), TextOf(GetField(get, G_PICTURE)));
  GetEditor editor;
  editor.Start(form.type, form.tmpl, form.f, form.text);
  PutText(get, G_TEMPLATE, form.tmpl);
  SetInt(get, G_SCROLL, 0);
  // Must be set before GetSaveEditor, which ends in GetDisplay: without focus that would read the
  // variable again and overwrite the new edit buffer with display text.
  SetFlag(get, G_HASFOCUS, true);
  return GetSaveEditor(get, editor);
}

// Does not store the buffer. With the flag off, GetDisplay shows the variable's value again, so
// typing that should be kept has to go through GetAssign first, which itself needs the focus.
uint16_t GetKillFocus(const Item& get) {
  SetFlag(get, G_HASFOCUS, false);
  SetFlag(get, G_CLEAR, false);
  SetFlag(get, G_TYPEOUT, false);
  return GetDisplay(get);
}

namespace {

// The day number of a date buffer: 0 for a blank, partly typed or invalid
// date. The function E's buffer holds the day before the month.
int32_t BufferDate(const Item& get, const GetEditor& editor) {
  std::string b = editor.Buffer();
  for (uint32_t i = 0; i < b.size(); ++i)
    if (editor.Editable(i) && b[i] == ' ') return 0;
  if (FunctionsOf(get).european && b.size() >= 5) {
    // Exchanges the first two pairs of digits, turning "31/12/24" into "12/31/24". The length test
    // above covers the highest index used, 4, and `b` is a copy, so the edit buffer keeps its
    // order.
    std::swap(b[0], b[3]);
    std::swap(b[1], b[4]);
  }
  return TextToDate(b.data(), static_cast<uint32_t>(b.size()));
}

}  // namespace

// Only computes the value; GetAssign stores it. Without focus there is no edit buffer to read and
// `out` is NIL.
void GetUntransform(const Item& get, Item& out) {
  GetEditor editor;
  out = Item{};
  if (!GetLoadEditor(get, editor)) return;
  switch (editor.Type()) {
    case 'N': {
      uint16_t decimals = 0;
      double v = editor.NumberValue(decimals);
      // Whole numbers within the integer range become integers, and the bound makes the cast
      // valid. Larger ones stay doubles with 0 decimals.
      if (decimals == 0 && std::fabs(v) < 2147483647.0) {
        out.type = TY_INTEGER;
        out.width = 10;
        out.v.i = static_cast<int32_t>(v);
      } else {
        // As VAL gives it for the buffer: the buffer's width.
        out.type = TY_DOUBLE;
        out.decimals = decimals;
        // At least decimals + 2, room for one digit and the point: a buffer of 3 characters with 2
        // decimals gets width 4.
        out.width = static_cast<uint16_t>(std::max<size_t>(editor.Buffer().size(), decimals + 2u));
        out.v.d = v;
      }
      break;
    }
    case 'D': {
      out.type = TY_DATE;
      out.v.i = BufferDate(get, editor);
      break;
    }
    case 'L':
      out.type = TY_LOGICAL;
      out.v.i = editor.LogicalValue();
      break;
    default: {
      std::string s = editor.CharValue(TextOf(GetField(get, G_ORIGINAL)));
      MakeString(out, s.data(), static_cast<uint32_t>(s.size()));
      break;
    }
  }
}

// Tells a mistyped date from an empty one, since BufferDate answers 0 for both. In month-first
// order "12/  /24" is bad for its blanks and "02/30/24" because no such day exists. PostValidate
// asks this before assigning, so a bad entry is not stored as an empty date.
bool GetBadDate(const Item& get) {
  GetEditor editor;
  if (!GetLoadEditor(get, editor) || editor.Type() != 'D') return false;
  uint32_t blanks = 0, digits = 0;
  const std::string& b = editor.Buffer();
  for (uint32_t i = 0; i < b.size(); ++i)
    if (editor.Editable(i)) ++(b[i] == ' ' ? blanks : digits);
  if (digits == 0) return false;  // the empty date
  return blanks > 0 || BufferDate(get, editor) == 0;
}

uint16_t GetAssign(const Item& get) {
  if (!GetFlag(get, G_HASFOCUS)) return 0;
  // Held, because a character value is a new string that nothing else refers to while the block
  // runs.
  HeldItem value(nullptr);
  GetUntransform(get, *value.get());
  return GetVarPut(get, *value.get());
}

uint16_t GetReset(const Item& get) {
  if (!GetFlag(get, G_HASFOCUS)) return GetDisplay(get);
  // GetSetFocus does nothing for a get with focus, so the flag is dropped first. The variable is
  // then read again and the buffer, cursor and flags start afresh; if reading fails, the get stays
  // without focus.
  SetFlag(get, G_HASFOCUS, false);
  return GetSetFocus(get);
}

uint16_t GetUndo(const Item& get) {
  if (!GetFlag(get, G_HASFOCUS)) return 0;
  // The variable gets its value back first, because GetReset fills the buffer from the variable.
  uint16_t status = GetVarPut(get, *GetField(get, G_ORIGINAL));
  return status ? status : GetReset(get);
}

uint16_t GetUpdateBuffer(const Item& get) {
  if (GetFlag(get, G_HASFOCUS)) {
    GetEditor editor;
    GetLoadEditor(get, editor);
    // GetReset moves the cursor to the start, so the state is saved here and loaded again over the
    // rebuilt buffer. Only `changed` is dropped, as buffer and variable now agree; PostValidate
    // sets that flag again for the VALID.
    GetEditor::State s = editor.Save();
    uint16_t status = GetReset(get);
    if (status) return status;
    GetLoadEditor(get, editor);
    s.changed = false;
    editor.Load(s);
    return GetSaveEditor(get, editor);
  }
  return GetDisplay(get);
}

// With focus the edit buffer is shown as it stands; without it the variable is read and formatted
// anew, which evaluates the get's block and can fail. Stream output is skipped unless the caller
// asks for it.
uint16_t GetDisplay(const Item& get, bool requested) {
  if (screen::IsStream() && !requested) return 0;
  int row = GetInt(get, G_ROW), col = GetInt(get, G_COL);
  PictureFunctions f = FunctionsOf(get);
  std::string text;
  uint32_t scroll = 0;
  bool focus = GetFlag(get, G_HASFOCUS);
  if (focus) {
    text = TextOf(GetField(get, G_BUFFER));
    scroll = static_cast<uint32_t>(GetInt(get, G_SCROLL));
  } else {
    // G_BUFFER first receives the raw value, so the object keeps it alive during the
    // transformation, and then the finished text.
    Item* shown = GetField(get, G_BUFFER);
    if (!shown) return 0;
    uint16_t status = GetVarGet(get, *shown);
    if (status) return status;
    if (CanTransform(shown->type)) {
      std::string picture = TextOf(GetField(get, G_PICTURE));
      // A picture of functions alone, such as "@S10", is dropped for a string: the whole text is
      // taken and the window below cuts it to the width.
      if (shown->IsString() && f.width && picture.find(' ') == std::string::npos) picture.clear();
      text = TransformText(*shown, picture);
    }
    PutText(get, G_BUFFER, text);
  }
  uint32_t width = ShownWidth(f, static_cast<uint32_t>(text.size()));
  // substr throws when its start lies past the end of the text.
  if (scroll > text.size()) scroll = static_cast<uint32_t>(text.size());
  std::string window = text.substr(scroll, width);
  // Pads a short text with blanks, so cells of a longer earlier value are overwritten.
  window.resize(width, ' ');
  for (char& c : window)
    if (c == 0) c = ' ';
  screen::DispBegin();
  DrawDelimiters(row, col, width);
  screen::Write(row, col, window, GetColour(get, focus ? 1 : 0));
  // With column 10, G_POS 13 and scroll 3 the cursor lands in column 19, the last cell of a window
  // 10 wide.
  if (focus) screen::SetCursorPos(row, col + GetInt(get, G_POS) - 1 - static_cast<int>(scroll));
  screen::DispEnd();
  return 0;
}

}  // namespace xrt
