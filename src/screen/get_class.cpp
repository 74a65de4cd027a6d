// The class GET: its messages, and GETNEW.
#include <cstring>
#include <iterator>

#include "core/array.h"
#include "core/call.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "object/classes.h"
#include "rtl/extend.h"
#include "screen/get.h"
#include "screen/getsys.h"
#include "screen/screen.h"

namespace xrt {
namespace {

uint16_t getClass = 0;  // the handle while the class table has it

// The receiver sits one slot above the frame base. Null when it is not an array, which the
// messages below take as nothing to do; the class itself is not checked here.
const Item* Self() {
  const Item* self = Deref(vm.frame + 1);
  return self->type == TY_ARRAY ? self : nullptr;
}

// Arguments follow the receiver, so the first is at frame + 2. One that was not passed comes back
// as an empty Item, which lets callers test the type alone instead of the count.
Item Argument(uint16_t n = 1) { return vm.pcount >= n ? *Deref(vm.frame + 1 + n) : Item{}; }

// One instance for each element. A receiver that is no array, or an object without that element,
// answers an empty Item.
template <GetElement e>
uint16_t Read() {
  const Item* self = Self();
  const Item* f = self ? GetField(*self, e) : nullptr;
  ReturnSlot() = f ? *f : Item{};
  return 0;
}

// The answer is the value passed, even when there was no element to store it in, so an assignment
// used as an expression yields its right side. The value's type is not checked; messages that need
// a check have their own routine.
template <GetElement e>
uint16_t Write() {
  const Item* self = Self();
  Item value = Argument();
  if (Item* f = self ? GetField(*self, e) : nullptr) StoreElement(*f, value);
  ReturnSlot() = value;
  return 0;
}

// A method that answers the get itself after an operation.
template <uint16_t (*op)(const Item&)>
uint16_t Method() {
  const Item* self = Self();
  if (!self) return 0;
  // A local copy, because self points at a slot the operation's own evaluation might change before
  // the get is answered.
  Item get = *self;
  uint16_t status = op(get);
  // Set after the operation, so that whatever it left in the return slot is replaced by the get.
  // The status is passed on unchanged, since a nonzero one means the program is unwinding.
  ReturnSlot() = get;
  return status;
}

// An editing method: runs on a focused get, the display follows.
template <void (GetEditor::*op)()>
uint16_t Edit() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  GetEditor editor;
  uint16_t status = 0;
  // When no editor can be loaded the method changes nothing, but the get is still answered.
  if (GetLoadEditor(get, editor)) {
    (editor.*op)();
    status = GetSaveEditor(get, editor);
  }
  ReturnSlot() = get;
  return status;
}

// INSERT and OVERSTRIKE: the template flag says whether each character pushes the rest of the
// buffer right or replaces what is under the cursor.
template <bool insert>
uint16_t Type() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item c = Argument();
  GetEditor editor;
  uint16_t status = 0;
  if (c.IsString() && c.StringLength() > 0 && GetLoadEditor(get, editor)) {
    const char* bytes = StringBytes(c);
    // Each byte counts as one typed key, and a rejected one does not stop the rest: "1a2" typed
    // into an empty "99" leaves "12". Input resets the rejected mark each time, so REJECTED tells
    // only of the last byte. The state is saved once, after the whole string.
    for (uint32_t i = 0; i < c.StringLength(); ++i) editor.Input(static_cast<uint8_t>(bytes[i]), insert);
    status = GetSaveEditor(get, editor);
  }
  ReturnSlot() = get;
  return status;
}

uint16_t VarGetMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item value;
  // The value goes to a local first and reaches the return slot only when GetVarGet is done with
  // it.
  uint16_t status = GetVarGet(get, value);
  ReturnSlot() = value;
  return status;
}

uint16_t VarPutMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item value = Argument();
  uint16_t status = GetVarPut(get, value);
  // Answers the value passed in, not what the variable's block returned.
  ReturnSlot() = value;
  return status;
}

// Answers the value the buffer stands for and leaves the variable as it is; ASSIGN is the message
// that stores it.
uint16_t UntransformMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item value;
  GetUntransform(*self, value);
  ReturnSlot() = value;
  return 0;
}

// A receiver that is no array answers .F.
uint16_t BadDateMessage() {
  const Item* self = Self();
  SetReturnLogical(self && GetBadDate(*self));
  return 0;
}

// With focus the letter stored in the object is answered. Without it the variable is read afresh,
// so the letter follows whatever type it holds now.
uint16_t TypeMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  if (GetFlag(get, G_HASFOCUS)) return Read<G_TYPE>();
  Item value;
  uint16_t status = GetVarGet(get, value);
  // U stays for NIL and for types the switch does not name; integers and doubles both answer N.
  char letter[2] = {'U', 0};
  switch (value.type) {
    case TY_INTEGER:
    case TY_DOUBLE: letter[0] = 'N'; break;
    case TY_DATE: letter[0] = 'D'; break;
    case TY_LOGICAL: letter[0] = 'L'; break;
    case TY_MEMO: letter[0] = 'M'; break;
    case TY_STRING: letter[0] = 'C'; break;
    case TY_ARRAY: letter[0] = 'A'; break;
    case TY_BLOCK: letter[0] = 'B'; break;
    default: break;
  }
  SetReturnString(letter);
  return status;
}

// BUFFER assigned: a focused get edits the new text.
uint16_t SetBufferMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item value = Argument();
  GetEditor editor;
  uint16_t status = 0;
  if (value.IsString() && GetLoadEditor(get, editor)) {
    editor.SetBuffer(std::string(StringBytes(value), value.StringLength()));
    // SetBuffer replaces the text but leaves the changed mark alone, so the mark is set through a
    // saved state. Loading that state also puts the cursor back on an editable position of the new
    // buffer.
    GetEditor::State s = editor.Save();
    s.changed = true;
    editor.Load(s);
    status = GetSaveEditor(get, editor);
  } else if (Item* f = GetField(get, G_BUFFER)) {
    // Reached when the value is no string or no editor could be loaded: the element takes the
    // value as it is, with no template applied.
    StoreElement(*f, value);
  }
  ReturnSlot() = value;
  return status;
}

// The answer is the position asked for, which can differ from the one reached, as the editor only
// rests on editable positions.
uint16_t SetPosMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item value = Argument();
  GetEditor editor;
  uint16_t status = 0;
  if (value.IsNumeric() && GetLoadEditor(get, editor)) {
    int32_t n = IntOf(value);
    // Programs count positions from 1, the editor from 0: 5 becomes 4, while 0 and negative
    // numbers go to the start. With the template "99/99", POS 3 means index 2, the slash, and the
    // cursor lands on index 3.
    editor.SetPos(n > 0 ? static_cast<uint32_t>(n - 1) : 0);
    status = GetSaveEditor(get, editor);
  }
  ReturnSlot() = value;
  return status;
}

// PICTURE assigned: a focused get takes its value again through it.
uint16_t SetPictureMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item value = Argument();
  // Anything but a string clears the picture to NIL. The store comes before GetReset, which works
  // from the object and must find the new picture there.
  if (Item* f = GetField(get, G_PICTURE)) StoreElement(*f, value.IsString() ? value : Item{});
  uint16_t status = GetFlag(get, G_HASFOCUS) ? GetReset(get) : 0;
  ReturnSlot() = value;
  return status;
}

uint16_t DisplayMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  // The request flag makes this draw even without a terminal, unlike the reader's own redraws.
  uint16_t status = GetDisplay(get, true);
  ReturnSlot() = get;
  return status;
}

// The colours passed stay in the object for later displays; an argument that is no string keeps
// the present ones and the get is still drawn.
uint16_t ColorDispMessage() {
  const Item* self = Self();
  if (!self) return 0;
  Item get = *self;
  Item value = Argument();
  if (value.IsString())
    if (Item* f = GetField(get, G_COLORSPEC)) StoreElement(*f, value);
  uint16_t status = GetDisplay(get, true);
  ReturnSlot() = get;
  return status;
}

uint16_t ClassNameMessage() {
  SetReturnString("GET");
  return 0;
}

// A message name and the native routine that answers it.
struct Message {
  const char* name;
  NativeFn routine;
};

// A name with a leading underscore is the assignment form of the message. ORIGINAL, TYPE,
// HASFOCUS, TYPEOUT and REJECTED have none, so programs can only read them; the template and
// scroll elements have no message at all. GetClass takes the count from this table, so a new
// message needs only a new row.
constexpr Message kMessages[] = {
    {"CLASSNAME", ClassNameMessage},
    {"BLOCK", Read<G_BLOCK>},
    {"_BLOCK", Write<G_BLOCK>},
    {"NAME", Read<G_NAME>},
    {"_NAME", Write<G_NAME>},
    {"ROW", Read<G_ROW>},
    {"_ROW", Write<G_ROW>},
    {"COL", Read<G_COL>},
    {"_COL", Write<G_COL>},
    {"PICTURE", Read<G_PICTURE>},
    {"_PICTURE", SetPictureMessage},
    {"POSTBLOCK", Read<G_POSTBLOCK>},
    {"_POSTBLOCK", Write<G_POSTBLOCK>},
    {"PREBLOCK", Read<G_PREBLOCK>},
    {"_PREBLOCK", Write<G_PREBLOCK>},
    {"CARGO", Read<G_CARGO>},
    {"_CARGO", Write<G_CARGO>},
    {"EXITSTATE", Read<G_EXITSTATE>},
    {"_EXITSTATE", Write<G_EXITSTATE>},
    {"COLORSPEC", Read<G_COLORSPEC>},
    {"_COLORSPEC", Write<G_COLORSPEC>},
    {"SUBSCRIPT", Read<G_SUBSCRIPT>},
    {"_SUBSCRIPT", Write<G_SUBSCRIPT>},
    {"READER", Read<G_READER>},
    {"_READER", Write<G_READER>},
    {"MESSAGE", Read<G_MESSAGE>},
    {"_MESSAGE", Write<G_MESSAGE>},
    {"ORIGINAL", Read<G_ORIGINAL>},
    {"TYPE", TypeMessage},
    {"HASFOCUS", Read<G_HASFOCUS>},
    {"BUFFER", Read<G_BUFFER>},
    {"_BUFFER", SetBufferMessage},
    {"POS", Read<G_POS>},
    {"_POS", SetPosMessage},
    {"CHANGED", Read<G_CHANGED>},
    {"_CHANGED", Write<G_CHANGED>},
    {"CLEAR", Read<G_CLEAR>},
    {"_CLEAR", Write<G_CLEAR>},
    {"TYPEOUT", Read<G_TYPEOUT>},
    {"REJECTED", Read<G_REJECTED>},
    {"VARGET", VarGetMessage},
    {"VARPUT", VarPutMessage},
    {"DISPLAY", DisplayMessage},
    {"COLORDISP", ColorDispMessage},
    {"SETFOCUS", Method<GetSetFocus>},
    {"KILLFOCUS", Method<GetKillFocus>},
    {"ASSIGN", Method<GetAssign>},
    {"UNDO", Method<GetUndo>},
    {"RESET", Method<GetReset>},
    {"UPDATEBUFFER", Method<GetUpdateBuffer>},
    {"UNTRANSFORM", UntransformMessage},
    {"BADDATE", BadDateMessage},
    {"HOME", Edit<&GetEditor::Home>},
    {"END", Edit<&GetEditor::End>},
    {"LEFT", Edit<&GetEditor::Left>},
    {"RIGHT", Edit<&GetEditor::Right>},
    {"WORDLEFT", Edit<&GetEditor::WordLeft>},
    {"WORDRIGHT", Edit<&GetEditor::WordRight>},
    {"TODECPOS", Edit<&GetEditor::ToDecPos>},
    {"BACKSPACE", Edit<&GetEditor::BackSpace>},
    {"DELETE", Edit<&GetEditor::Delete>},
    {"DELEND", Edit<&GetEditor::DelEnd>},
    {"DELLEFT", Edit<&GetEditor::BackSpace>},
    {"DELRIGHT", Edit<&GetEditor::Delete>},
    {"DELWORDLEFT", Edit<&GetEditor::DelWordLeft>},
    {"DELWORDRIGHT", Edit<&GetEditor::DelWordRight>},
    {"INSERT", Type<true>},
    {"OVERSTRIKE", Type<false>},
};

}  // namespace

// The remembered handle is used only while the class table still has a class named GET under it;
// otherwise the class is built again and the handle replaced.
uint16_t GetClass() {
  if (getClass && ClassAt(getClass) && std::strcmp(ClassName(getClass), "GET") == 0) return getClass;
  uint16_t cls = CreateClass(std::size(kMessages), FindOrCreateSymbol("GET"));
  for (const Message& m : kMessages) (void)AddMethod(cls, FindOrCreateSymbol(m.name), Routine{m.routine, 0});
  getClass = cls;
  return cls;
}

// Does not create the class: while the handle is 0 no item can be a GET. The type is tested first
// because only an array has the record read here.
bool IsGet(const Item& item) {
  return item.type == TY_ARRAY && getClass && item.Record()->classHandle == getClass && ClassAt(getClass);
}

void NewGet(int32_t row, int32_t col, const Item& block, const Item& name, const Item& picture, const Item& colorSpec) {
  uint16_t cls = GetClass();
  NewArray(G_ELEMENTS);
  // The new array arrives in the return slot and is held from here on, while the steps below
  // create strings and fill elements.
  HeldItem held(&ReturnSlot());
  Item get = *held.get();
  // The handle in the record is shared by all references to the array, but classView belongs to
  // each Item, so it is set in the local copy and in the held one.
  get.Record()->classHandle = cls;
  get.v.a.classView = cls;
  held.get()->v.a.classView = cls;
  SetInt(get, G_ROW, row);
  SetInt(get, G_COL, col);
  StoreElement(*GetField(get, G_BLOCK), block);
  // A name or picture that is no string is stored as NIL, so later code needs to tell only these
  // two cases apart.
  StoreElement(*GetField(get, G_NAME), name.IsString() ? name : Item{});
  StoreElement(*GetField(get, G_PICTURE), picture.IsString() ? picture : Item{});
  SetInt(get, G_EXITSTATE, GE_NOEXIT);
  // Positions count from 1, so 0 means the cursor has not been placed yet.
  SetInt(get, G_POS, 0);
  SetInt(get, G_SCROLL, 0);
  for (GetElement e : {G_HASFOCUS, G_CHANGED, G_CLEAR, G_TYPEOUT, G_REJECTED}) SetFlag(get, e, false);
  if (colorSpec.IsString()) {
    StoreElement(*GetField(get, G_COLORSPEC), colorSpec);
  } else {
    // Builds the "unselected,enhanced" form that COLORSPEC holds, from the pairs in force now; a
    // later colour change does not reach this get.
    std::string spec = screen::ColourSpecOf(screen::ColourPair(screen::kUnselected));
    spec += ',';
    spec += screen::ColourSpecOf(screen::ColourPair(screen::kEnhanced));
    MakeString(*GetField(get, G_COLORSPEC), spec.data(), static_cast<uint32_t>(spec.size()));
  }
  MakeString(*GetField(get, G_MESSAGE), "", 0);
  // The finished get is put into the return slot last, as the calls above may have used it.
  ReturnSlot() = get;
}

// GETNEW([row], [col], [block], [name], [picture], [colorSpec]): a new Get;
// row and col default to the cursor.
uint16_t GETNEW() {
  Item row = Argument(1), col = Argument(2);
  // Any argument that is no number counts as omitted, not just a missing one.
  int32_t r = row.IsNumeric() ? IntOf(row) : screen::CursorRow();
  int32_t c = col.IsNumeric() ? IntOf(col) : screen::CursorCol();
  NewGet(r, c, Argument(3), Argument(4), Argument(5), Argument(6));
  return 0;
}

}  // namespace xrt
