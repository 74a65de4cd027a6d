// The database opcodes (BOF ... RECNO, SELECT, aliased expressions) and the
// field opcodes (PUSHFIELD, POPFIELD, PUSHALIASFIELD, POPALIASFIELD in both
// operand forms), installed into the opcode table when the framework
// starts, and the field hooks that PUSHVARIABLE, MACROPUSH and
// MACROPOPFIELD consult.
#include <cstring>

#include "rdd/generic.h"
#include "rtl/extend.h"
#include "core/memvar.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Carries out the database operations for two kinds of caller: opcode handlers that work on the
// evaluation stack, and natives that answer in the return slot. Both take their values from the
// same helpers, which report a slot failure through a status reference; handlers pass that status
// on, while natives let only kUnwind through. The field handlers resolve a symbol to a field of
// one area and then read or write it through PushFieldValue or PutValue. InstallDatabaseOpcodes
// has to run before code that uses these opcodes or the field hooks.
Item Logical(bool v) {
  Item it{};
  it.type = TY_LOGICAL;
  it.v.i = v;
  return it;
}

Item Integer(int32_t v, uint16_t width = 10) {
  Item it{};
  it.type = TY_INTEGER;
  it.width = width;
  it.v.i = v;
  return it;
}

// The values of the database operations; `status` carries a slot failure.
using FlagSlot = uint16_t (*)(WorkArea*, int16_t*);

// `none` is the answer when no table is in use: BOF and EOF pass true, FOUND and DELETED false,
// and no error is raised.
Item FlagOf(FlagSlot RddMethodTable::*slot, bool none, uint16_t& status) {
  WorkArea* a = CurrentArea();
  if (!a) return Logical(none);
  int16_t v = 0;
  status = (a->methods->*slot)(a, &v);
  return Logical(v != 0);
}

Item RecNoValue(uint16_t& status) {
  WorkArea* a = CurrentArea();
  Item it = Integer(0, 7);
  if (!a) return it;
  status = a->methods->RecNo(a, &it);
  // Numbers of up to seven digits are shown seven wide; from 10000000 on, the width the slot gave
  // is kept.
  if (it.type == TY_INTEGER && it.v.i < 10000000) it.width = 7;
  return it;
}

Item RecCountValue(uint16_t& status) {
  WorkArea* a = CurrentArea();
  uint32_t n = 0;
  if (a) status = a->methods->RecCount(a, &n);
  return Integer(static_cast<int32_t>(n));
}

Item FieldCountValue(uint16_t& status) {
  WorkArea* a = CurrentArea();
  int16_t n = 0;
  if (a) status = a->methods->FieldCount(a, &n);
  return Integer(n);
}

// FIELDNAME(n) of the Item n; the name is built into `out` (a held Item).
uint16_t FieldNameValue(const Item& n, Item& out) {
  if (!n.IsNumeric()) return ArgumentError("DBCMD", 1009, 0);
  char name[16] = "";
  WorkArea* a = CurrentArea();
  uint16_t status = 0;
  const int32_t i = IntOf(n);
  // The range is checked before narrowing, since 65537 would otherwise wrap to field 1. With no
  // area or an index out of range the name stays empty, and that is not an error.
  if (a && i > 0 && i <= 0xFFFF) status = a->methods->FieldName(a, static_cast<uint16_t>(i), name);
  MakeString(out, name, static_cast<uint32_t>(std::strlen(name)));
  return status;
}

// Unlike the flag and count helpers, a lock without a table in use raises an error. Whether the
// lock was obtained is read from info.result; the status tells only how the slot call ended.
Item LockValue(uint16_t method, uint16_t& status) {
  WorkArea* a = CurrentArea();
  if (!a) {
    status = NotInUseError("DBCMD", 2001);
    return Logical(false);
  }
  LockInfo info{0, method, false};
  status = a->methods->Lock(a, &info);
  return Logical(info.result);
}

// The value is pushed even when the status reports a failure.
uint16_t PushValue(const Item& it, uint16_t status) {
  PushItem(it);
  return status;
}

// The value is computed in a statement of its own: as arguments of one call, the status could be
// read before the helper had set it.
uint16_t OpBof() { uint16_t s = 0; Item v = FlagOf(&RddMethodTable::Bof, true, s); return PushValue(v, s); }
uint16_t OpEof() { uint16_t s = 0; Item v = FlagOf(&RddMethodTable::Eof, true, s); return PushValue(v, s); }
uint16_t OpFound() { uint16_t s = 0; Item v = FlagOf(&RddMethodTable::Found, false, s); return PushValue(v, s); }
uint16_t OpDeleted() { uint16_t s = 0; Item v = FlagOf(&RddMethodTable::Deleted, false, s); return PushValue(v, s); }
uint16_t OpRecNo() { uint16_t s = 0; Item v = RecNoValue(s); return PushValue(v, s); }
uint16_t OpLastRec() { uint16_t s = 0; Item v = RecCountValue(s); return PushValue(v, s); }
uint16_t OpFCount() { uint16_t s = 0; Item v = FieldCountValue(s); return PushValue(v, s); }
uint16_t OpRLock() { uint16_t s = 0; Item v = LockValue(1, s); return PushValue(v, s); }
uint16_t OpFLock() { uint16_t s = 0; Item v = LockValue(3, s); return PushValue(v, s); }
uint16_t OpSelect0() { return PushValue(Integer(areas.current), 0); }

uint16_t OpFieldName() {
  if (!stack.top->IsNumeric()) return ArgumentError("DBCMD", 1009, 0);
  // The argument is copied because the name is built over it in the same stack position.
  Item n = *stack.top;
  return FieldNameValue(n, *stack.top);
}

// Answers the area number of an alias, or 0 when the text is not a string, names no symbol, or
// names one whose area is 0xFFFF.
uint16_t AreaOfText(const Item& it) {
  if (!it.IsString()) return 0;
  std::string text(StringBytes(it), it.StringLength());
  DynSymbol* s = FindSymbolTrimmed(text.c_str());
  return s && s->area != 0xFFFF ? s->area : 0;
}

uint16_t OpSelect1() {
  *stack.top = Integer(AreaOfText(*stack.top));
  return 0;
}

// Begins an aliased expression: the operand on the stack is replaced by the number of the area
// being left, which OpEndAlias needs later. Going from area 2 to area 5 leaves 2 on the stack and
// 5 selected.
uint16_t OpSelectArea() {
  Item& top = *stack.top;
  int32_t n = 0;
  if (top.type == TY_INTEGER) n = top.v.i;
  else if (top.type == TY_ALIAS) n = top.v.u16;
  else if (top.type == TY_DOUBLE) n = top.v.d >= 0 && top.v.d < kAreaCount ? static_cast<int32_t>(top.v.d) : -1;
  else if (top.IsString()) n = AreaOfText(top);
  if (n < 0 || n >= static_cast<int32_t>(kAreaCount)) FatalError(1101);
  // The old number has to be stored before SelectArea changes areas.current.
  top = Integer(areas.current);
  (void)SelectArea(static_cast<uint16_t>(n));
  return 0;
}

// Ends what OpSelectArea began. The stack holds the saved area number with the expression's value
// above it; the value moves down one place and the area is selected again. With 2 and 42 on the
// stack, 42 remains and area 2 is current.
uint16_t OpEndAlias() {
  const int32_t saved = stack.top[-1].v.i;
  stack.top[-1] = stack.top[0];
  Pop();
  (void)SelectArea(static_cast<uint16_t>(saved));
  return 0;
}

// --- Fields ---------------------------------------------------------------

// The field s of area n with its area; raises the missing-variable error
// while there is none. Answers 0, or the abandoning status.
uint16_t LookupField(DynSymbol* s, uint16_t n, WorkArea*& a, FieldDef*& f) {
  for (uint16_t tries = 1;; ++tries) {
    // Area numbers 0 and 0xFFFF never hold a field, so they go straight to the error. The search
    // is repeated on each pass, as the error handling may have changed what can be found.
    f = n && n != 0xFFFF ? FindField(s, n) : nullptr;
    if (f) {
      a = AreaAt(n);
      if (!a) FatalError(1101);
      return 0;
    }
    // Only the answer 1 tries again; any other abandons the operation.
    if (VariableNotFoundError(s, tries) != 1) return kUnwind;
  }
}

uint16_t PushField(DynSymbol* s, uint16_t n) {
  WorkArea* a = nullptr;
  FieldDef* f = nullptr;
  if (uint16_t status = LookupField(s, n, a, f)) return status;
  return PushFieldValue(a, f);
}

uint16_t PopField(DynSymbol* s, uint16_t n) {
  WorkArea* a = nullptr;
  FieldDef* f = nullptr;
  if (uint16_t status = LookupField(s, n, a, f)) return status;
  // The value leaves the stack only after it was stored; on failure it is still on top.
  if (uint16_t status = a->methods->PutValue(a, FieldIndex(a, f), stack.top)) return status;
  Pop();
  return 0;
}

using Operand = DynSymbol* (*)();

uint16_t AliasAreaOf(const Item& it) { return it.type == TY_ALIAS ? it.v.u16 : static_cast<uint16_t>(IntOf(it)); }

template <Operand operand>
uint16_t OpPushField() { return PushField(operand(), areas.current); }

template <Operand operand>
uint16_t OpPopField() { return PopField(operand(), areas.current); }

template <Operand operand>
uint16_t OpPushAliasField() {
  DynSymbol* s = operand();
  // The alias is read and popped first, so the value pushed next takes its place on the stack.
  const uint16_t n = AliasAreaOf(*stack.top);
  Pop();
  // Area 0xFFFF marks the memory variable alias, so no field is looked for.
  if (n == 0xFFFF) return PushMemvar(s);
  return PushField(s, n);
}

template <Operand operand>
uint16_t OpPopAliasField() {
  DynSymbol* s = operand();
  // The alias lies above the value to store; once it is popped, the value is on top, where
  // PopField takes it from.
  const uint16_t n = AliasAreaOf(*stack.top);
  Pop();
  if (n == 0xFFFF) {
    PopMemvar(s);
    return 0;
  }
  return PopField(s, n);
}

// Answers false without an error when no table is in use or the current area lacks the field, so
// the caller can look elsewhere. `status` is set only when the answer is true.
bool PushCurrentField(DynSymbol* s, uint16_t& status) {
  WorkArea* a = CurrentArea();
  if (!a) return false;
  FieldDef* f = FindField(s, areas.current);
  if (!f) return false;
  status = PushFieldValue(a, f);
  return true;
}

// Always claims the variable: a missing field raises the error in LookupField instead of being
// declined.
bool PopCurrentField(DynSymbol* s, uint16_t& status) {
  status = PopField(s, areas.current);
  return true;
}

}  // namespace

// Natives for the same operations called by name.
uint16_t NativeBOF() { uint16_t s = 0; ReturnSlot() = FlagOf(&RddMethodTable::Bof, true, s); return s == kUnwind ? s : 0; }
// The assignment evaluates its right side first, so the helper has finished before the return slot
// is written, even if a driver's slot used it meanwhile.
uint16_t NativeEOF() { uint16_t s = 0; ReturnSlot() = FlagOf(&RddMethodTable::Eof, true, s); return s == kUnwind ? s : 0; }
uint16_t NativeFOUND() { uint16_t s = 0; ReturnSlot() = FlagOf(&RddMethodTable::Found, false, s); return s == kUnwind ? s : 0; }
uint16_t NativeDELETED() { uint16_t s = 0; ReturnSlot() = FlagOf(&RddMethodTable::Deleted, false, s); return s == kUnwind ? s : 0; }
uint16_t NativeRECNO() { uint16_t s = 0; ReturnSlot() = RecNoValue(s); return s == kUnwind ? s : 0; }
uint16_t NativeLASTREC() { uint16_t s = 0; ReturnSlot() = RecCountValue(s); return s == kUnwind ? s : 0; }
uint16_t NativeFCOUNT() { uint16_t s = 0; ReturnSlot() = FieldCountValue(s); return s == kUnwind ? s : 0; }
uint16_t NativeRLOCK() { uint16_t s = 0; ReturnSlot() = LockValue(1, s); return s == kUnwind ? s : 0; }
uint16_t NativeFLOCK() { uint16_t s = 0; ReturnSlot() = LockValue(3, s); return s == kUnwind ? s : 0; }
uint16_t NativeFIELDNAME() {
  Item n = *ParamRef(1);
  Item out{};
  HeldItem hold(&out);
  uint16_t s = FieldNameValue(n, *hold.get());
  // With a non-numeric argument FieldNameValue returns before building a name, so the held Item is
  // not a string.
  if (hold.get()->IsString()) ReturnSlot() = *hold.get();
  else ReturnString("", 0);
  return s == kUnwind ? s : 0;
}
// Text gives the area of that alias, or 0 when there is none. With no argument the answer is the
// current area, and an argument of another type gives 0.
uint16_t NativeSELECT() {
  if (vm.pcount >= 1 && (ParamInfo(1) & PT_CHARACTER)) ReturnLong(AreaOfText(*ParamRef(1)));
  else ReturnLong(vm.pcount >= 1 ? 0 : areas.current);
  return 0;
}

void InstallDatabaseOpcodes() {
  InstallOpcode(OP_BOF, OpBof);
  InstallOpcode(OP_EOF, OpEof);
  InstallOpcode(OP_FOUND, OpFound);
  InstallOpcode(OP_DELETED, OpDeleted);
  InstallOpcode(OP_FCOUNT, OpFCount);
  InstallOpcode(OP_FIELDNAME, OpFieldName);
  InstallOpcode(OP_LASTREC, OpLastRec);
  InstallOpcode(OP_RECNO, OpRecNo);
  InstallOpcode(OP_RLOCK, OpRLock);
  InstallOpcode(OP_FLOCK, OpFLock);
  InstallOpcode(OP_SELECT0, OpSelect0);
  InstallOpcode(OP_SELECT1, OpSelect1);
  InstallOpcode(OP_SELECTAREA, OpSelectArea);
  InstallOpcode(OP_ENDALIAS, OpEndAlias);
  // The template argument decides only how the symbol is fetched; both operand forms share the
  // code behind it.
  InstallOpcode(OP_PUSHFIELD, OpPushField<SymOperand>);
  InstallOpcode(OP_PUSHFIELD_P, OpPushField<SymPtrOperand>);
  InstallOpcode(OP_POPFIELD, OpPopField<SymOperand>);
  InstallOpcode(OP_POPFIELD_P, OpPopField<SymPtrOperand>);
  InstallOpcode(OP_PUSHALIASFIELD, OpPushAliasField<SymOperand>);
  InstallOpcode(OP_PUSHALIASFIELD_P, OpPushAliasField<SymPtrOperand>);
  InstallOpcode(OP_POPALIASFIELD, OpPopAliasField<SymOperand>);
  InstallOpcode(OP_POPALIASFIELD_P, OpPopAliasField<SymPtrOperand>);
  fieldHooks.pushCurrentField = PushCurrentField;
  fieldHooks.popCurrentField = PopCurrentField;
}

}  // namespace xrt
