// The database functions of the run-time library: thin layers over the
// slots of the current area.
#include <cstring>

#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/memory.h"
#include "core/sets.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

// Gives programs their database functions by checking parameters, filling in defaults and calling
// the matching slot in the method table of the current work area. Functions that need a table
// start with WITH_AREA, which supplies `a` and `status`; those for which a closed table is an
// ordinary case ask CurrentArea() and answer an empty value. Results travel through the return
// slot and statuses mostly through Done, while kUnwind is passed up without setting a result. The
// table at the end binds program-visible names to these functions, including the ones declared
// first.
uint16_t DBUSEAREA();
uint16_t DBCREATE();
uint16_t DBCLOSEAREA();
uint16_t DBCLOSEALL();
uint16_t DBSETRELATION();
uint16_t RDDREGISTER();
uint16_t RDDSETDEFAULT();
uint16_t RDDLIST();
uint16_t NativeBOF();
uint16_t NativeEOF();
uint16_t NativeFOUND();
uint16_t NativeDELETED();
uint16_t NativeRECNO();
uint16_t NativeLASTREC();
uint16_t NativeFCOUNT();
uint16_t NativeFIELDNAME();
uint16_t NativeRLOCK();
uint16_t NativeFLOCK();
uint16_t NativeSELECT();

namespace {

uint16_t DBEVAL() {
  WITH_AREA(a);
  if (!IsBlockParam(1)) return Done(ArgumentError("DBCMD", 2019, 0));
  // The initialisers follow the member order of EvalScope: block, for, while, next, record, rest,
  // with nulls for the two members that have no parameter here. Reordering that struct would
  // silently shift these arguments.
  EvalScope s{ParamRef(1), OptionalParam(2), nullptr, OptionalParam(3), nullptr,
              OptionalParam(4), OptionalParam(5), OptionalParam(6)};
  status = a->methods->EvalRecords(a, &s);
  // Evaluating blocks leaves their values in the return slot, so nil is set after the walk, not
  // before it.
  ReturnNil();
  return Done(status);
}

uint16_t DBSEEK() {
  WITH_AREA(a);
  const uint16_t kt = ParamInfo(1);
  if (!(kt & (PT_CHARACTER | PT_NUMERIC | PT_LOGICAL | PT_DATE))) return Done(ArgumentError("DBCMD", 1001, 0));
  // The key is a copy, so the type and width changes below do not reach the caller's value.
  Item key = *ParamRef(1);
  // A memo value is sought as a plain string.
  if (key.type == TY_MEMO) key.type = TY_STRING;
  if (key.type == TY_INTEGER && key.width == 0) key.width = 10;
  // SET SOFTSEEK is only the default; a logical second parameter overrides it, and an undefined
  // one leaves it in force.
  bool soft = sets.logical[SET_SOFTSEEK];
  if (vm.pcount >= 2 && ParamInfo(2) != PT_UNDEF) {
    if (ParamInfo(2) & PT_LOGICAL) soft = ParamLogical(2);
    else {
      status = ArgumentError("DBCMD", 1001, 0);
      // This error path answers false so that the caller still gets a logical, unless the error
      // unwinds.
      if (status != kUnwind) SetReturnLogical(0);
      return Done(status);
    }
  }
  bool last = false;
  if (vm.pcount == 3 && ParamInfo(3) != PT_UNDEF) {
    if (ParamInfo(3) & PT_LOGICAL) last = ParamLogical(3);
    else return Done(ArgumentError("DBCMD", 1001, 0));
  }
  status = a->methods->Seek(a, soft, &key, last);
  // Stays 0 when Seek fails, so a failed search answers false just like a key that was not found.
  int16_t found = 0;
  if (!status) status = a->methods->Found(a, &found);
  if (status != kUnwind) SetReturnLogical(found);
  return Done(status);
}

uint16_t DBSKIP() {
  WITH_AREA(a);
  // Without a number the step is 1; DBSKIP(0) does pass 0 on to the driver.
  const int32_t n = (ParamInfo(1) & PT_NUMERIC) ? ParamLong(1) : 1;
  return Done(a->methods->Skip(a, n));
}

uint16_t DBGOTOP() {
  WITH_AREA(a);
  return Done(a->methods->GoTop(a));
}

uint16_t DBGOBOTTOM() {
  WITH_AREA(a);
  return Done(a->methods->GoBottom(a));
}

uint16_t DBGOTO() {
  WITH_AREA(a);
  if (vm.pcount != 1) return Done(ArgumentError("DBCMD", 1003, 0));
  Item id = *ParamRef(1);
  return Done(a->methods->GoToId(a, &id));
}

uint16_t DBAPPEND() {
  WITH_AREA(a);
  // Cleared before the call, so that a flag left by an earlier operation is not taken for a
  // failure of this append.
  errors.netError = false;
  // Anything but a logical parameter counts as true.
  const bool release = (ParamInfo(1) & PT_LOGICAL) ? ParamLogical(1) != 0 : true;
  return Done(a->methods->Append(a, release));
}

uint16_t DBDELETE() {
  WITH_AREA(a);
  return Done(a->methods->DeleteRecord(a));
}

uint16_t DBRECALL() {
  WITH_AREA(a);
  return Done(a->methods->Recall(a));
}

uint16_t DBPACK() {
  WITH_AREA(a);
  return Done(a->methods->Pack(a));
}

uint16_t DBZAP() {
  WITH_AREA(a);
  return Done(a->methods->Zap(a));
}

uint16_t DBCOMMIT() {
  WITH_AREA(a);
  return Done(a->methods->Flush(a));
}

// Flushes the areas from 1 upwards, passing over unused ones. Only kUnwind stops the loop; after
// another failure the remaining areas are still flushed and the answer is 0.
uint16_t DBCOMMITALL() {
  ReturnNil();
  for (unsigned n = 1; n < kAreaCount; ++n)
    if (WorkArea* a = AreaAt(n))
      if (a->methods->Flush(a) == kUnwind) return kUnwind;
  return 0;
}

uint16_t DBUNLOCK() {
  WITH_AREA(a);
  // Record 0 stands for a call without a record number, the same value DBUNLOCKALL passes for each
  // area.
  const uint32_t record = (ParamInfo(1) & PT_NUMERIC) ? static_cast<uint32_t>(ParamLong(1)) : 0;
  status = a->methods->Unlock(a, record);
  ReturnNil();
  return Done(status);
}

uint16_t DBUNLOCKALL() {
  ReturnNil();
  for (unsigned n = 1; n < kAreaCount; ++n)
    if (WorkArea* a = AreaAt(n))
      if (a->methods->Unlock(a, 0) == kUnwind) return kUnwind;
  return 0;
}

uint16_t DBRLOCK() {
  WITH_AREA(a);
  LockInfo info{};
  info.record = (ParamInfo(1) & PT_NUMERIC) ? static_cast<uint32_t>(ParamLong(1)) : 0;
  // The method follows from the record: DBRLOCK(7) gives record 7 with method 2, DBRLOCK() gives
  // record 0 with method 1.
  info.method = info.record ? 2 : 1;
  status = a->methods->Lock(a, &info);
  if (status != kUnwind) SetReturnLogical(info.result);
  return Done(status);
}

uint16_t DBRLOCKLIST() {
  WITH_AREA(a);
  Item out{};
  HeldItem hold(&out);
  status = a->methods->Info(a, DBI_LockList, hold.get());
  if (status == kUnwind) return status;
  // A driver that hands back no array yields an empty one, so callers can take the length without
  // a type check. NewArray puts its array straight into the return slot.
  if (hold.get()->type != TY_ARRAY) NewArray(0);
  else ReturnSlot() = *hold.get();
  return Done(status);
}

uint16_t USED() {
  SetReturnLogical(CurrentArea() != nullptr);
  return 0;
}

// Without a number, or with 0, the current area is meant. A number out of range or an unused area
// answers "".
uint16_t ALIAS() {
  int32_t n = (ParamInfo(1) & PT_NUMERIC) ? ParamLong(1) : 0;
  if (n == 0) n = areas.current;
  char name[64] = "";
  if (n > 0 && n < static_cast<int32_t>(kAreaCount))
    if (WorkArea* a = AreaAt(static_cast<unsigned>(n))) (void)a->methods->Alias(a, name);
  ReturnString(name, static_cast<uint32_t>(std::strlen(name)));
  return 0;
}

uint16_t RDDNAME() {
  WITH_AREA(a);
  char name[64] = "";
  status = a->methods->SysName(a, name);
  if (status != kUnwind) ReturnString(name, static_cast<uint32_t>(std::strlen(name)));
  return Done(status);
}

// DBTABLEEXT(): the table extension of the current area's driver, or of the
// default driver when no table is open.
uint16_t DBTABLEEXT() {
  Item out{};
  HeldItem hold(&out);
  uint16_t status = 0;
  if (WorkArea* a = CurrentArea()) {
    status = a->methods->Info(a, DBI_TableExt, hold.get());
  } else {
    char name[64];
    DefaultDriverName(name);
    uint16_t failure = 0;
    const RddMethodTable* t = LoadDriver(name, failure);
    if (!t) FatalError(9005);
    // No area exists on this path, so Info is called with a null area; a driver's Info must answer
    // DBI_TableExt without one. The driver is loaded just for this question and released right
    // after.
    status = t->Info(nullptr, DBI_TableExt, hold.get());
    ReleaseDriverByTable(t);
  }
  if (status == kUnwind) return status;
  if (hold.get()->IsString()) ReturnSlot() = *hold.get();
  else ReturnString("", 0);
  return Done(status);
}

uint16_t DBSETFILTER() {
  WITH_AREA(a);
  if (!IsBlockParam(1)) return Done(ArgumentError("DBCMD", 2019, 0));
  FilterInfo info{ParamRef(1), (ParamInfo(2) & PT_CHARACTER) ? ParamRef(2) : nullptr};
  status = a->methods->SetFilter(a, &info);
  ReturnNil();
  return Done(status);
}

uint16_t DBCLEARFILTER() {
  WITH_AREA(a);
  // A null block is how SetFilter is told to drop the filter.
  FilterInfo info{nullptr, nullptr};
  return Done(a->methods->SetFilter(a, &info));
}

// Answers "" both without a table and when the driver reports a failure, whose status is not
// passed on.
uint16_t DBFILTER() {
  char text[256] = "";
  if (WorkArea* a = CurrentArea())
    if (a->methods->FilterText(a, text)) text[0] = 0;
  ReturnString(text, static_cast<uint32_t>(std::strlen(text)));
  return 0;
}

uint16_t DBCLEARRELATION() {
  ReturnNil();
  if (WorkArea* a = CurrentArea()) return Done(a->methods->ClearRelations(a));
  return 0;
}

uint16_t DBRELATION() {
  char text[256] = "";
  // Relations count from 1, and the first one is the default.
  const uint16_t n = (ParamInfo(1) & PT_NUMERIC) ? static_cast<uint16_t>(ParamInt(1)) : 1;
  if (WorkArea* a = CurrentArea())
    if (a->methods->RelationText(a, n, text)) text[0] = 0;
  ReturnString(text, static_cast<uint32_t>(std::strlen(text)));
  return 0;
}

uint16_t DBRSELECT() {
  int16_t area = 0;
  const uint16_t n = (ParamInfo(1) & PT_NUMERIC) ? static_cast<uint16_t>(ParamInt(1)) : 1;
  if (WorkArea* a = CurrentArea())
    if (a->methods->RelationArea(a, n, &area)) area = 0;
  ReturnLong(area);
  return 0;
}

// DBSETEVENTS(b1, ..., b8): blocks kept for the next table opened.
uint16_t DBSETEVENTS() {
  for (int i = 0; i < 8; ++i) {
    // The earlier block is released in every slot, even where no new block is given, so a call
    // without parameters drops all eight. Parameter i + 1 goes to slot i.
    ReleaseHeld(areas.pendingEvents[i]);
    if (IsBlockParam(i + 1)) areas.pendingEvents[i] = HoldItem(ParamRef(i + 1));
  }
  ReturnNil();
  return 0;
}

// DBSELECTAREA(n or alias): selects an area; an alias must be open.
uint16_t DBSELECTAREA() {
  ReturnNil();
  int32_t n = 0;
  if (ParamInfo(1) & PT_NUMERIC) {
    n = ParamLong(1);
  } else if (ParamInfo(1) & PT_CHARACTER) {
    const char* s = ParamString(1);
    while (*s == ' ') ++s;
    // Text starting with a digit is an area number: " 12" selects area 12 and is never looked up
    // as an alias.
    if (*s >= '0' && *s <= '9') {
      n = std::atoi(s);
    } else {
      DynSymbol* sym = FindOrCreateSymbol(s);
      // An area of 0 in the symbol means the alias is not open. The error handler sees the attempt
      // count and may answer 1 to have the symbol checked again, for instance after opening the
      // table; any other answer leaves the selection as it was.
      for (uint16_t tries = 1; !sym->area; ++tries)
        if (AliasNotFoundError(sym, tries) != 1) return 0;
      // Since 0 already means "not open", area 0 itself is stored as 0xFFFF and translated back
      // here.
      n = sym->area == 0xFFFF ? 0 : sym->area;
    }
  } else {
    return Done(ArgumentError("DBCMD", 1009, 0));
  }
  // Checked before the cast to 16 bits, which would otherwise turn 65537 into area 1.
  if (n < 0 || n >= static_cast<int32_t>(kAreaCount)) FatalError(1101);
  (void)SelectArea(static_cast<uint16_t>(n));
  return 0;
}

// DBSTRUCT(): {{name, type, length, decimals}, ...} of the current area.
uint16_t DBSTRUCT() {
  WorkArea* a = CurrentArea();
  const uint16_t n = a ? a->fieldCount : 0;
  NewArray(n);
  // NewArray answers in the return slot, which the next NewArray overwrites, so the outer array is
  // copied out and held while the rows are made.
  Item array = ReturnSlot();
  HeldItem hold(&array);
  for (uint16_t i = 1; i <= n; ++i) {
    NewArray(4);
    Item row = ReturnSlot();
    HeldItem holdRow(&row);
    *ArrayAt(array, i) = row;
    for (uint16_t what = 1; what <= 4; ++what) {
      Item v{};
      if (a->methods->FieldInfo(a, i, what, &v) == kUnwind) return kUnwind;
      *ArrayAt(row, what) = v;
    }
  }
  // The slot still refers to the last row at this point, so the outer array is put back as the
  // result.
  ReturnSlot() = array;
  return 0;
}

// The 1-based field index of parameter 1 in the current area, or 0.
uint16_t FieldParam(WorkArea* a) {
  if (!a) return 0;
  const int32_t n = ParamLong(1);
  // With five fields, 1 to 5 pass and 0, 6 or -1 give 0. The comparison is made on the 32-bit
  // value, before narrowing.
  return n >= 1 && n <= a->fieldCount ? static_cast<uint16_t>(n) : 0;
}

uint16_t FIELDGET() {
  ReturnNil();
  WorkArea* a = CurrentArea();
  const uint16_t n = FieldParam(a);
  if (!n) return 0;
  // PushFieldValue leaves the value on the evaluation stack; it is copied to the return slot
  // before the top goes back to this mark.
  Item* base = stack.top;
  uint16_t status = PushFieldValue(a, &a->fields[n - 1]);
  if (status) return Done(status);
  ReturnSlot() = *stack.top;
  stack.top = base;
  return 0;
}

uint16_t FIELDPUT() {
  ReturnNil();
  WorkArea* a = CurrentArea();
  const uint16_t n = FieldParam(a);
  if (!n) return 0;
  Item value = *ParamRef(2);
  // PutValue counts fields from 0, whereas FieldInfo, as used in DBSTRUCT, counts from 1.
  uint16_t status = a->methods->PutValue(a, n - 1, &value);
  if (status) return Done(status);
  // The assigned value is answered only after the driver accepted it; an index out of range
  // answers nil.
  ReturnSlot() = value;
  return 0;
}

// Answers the 1-based position, or 0 when there is no table, the parameter is no string, or the
// current area has no such field.
uint16_t FIELDPOS() {
  int32_t pos = 0;
  WorkArea* a = CurrentArea();
  if (a && (ParamInfo(1) & PT_CHARACTER)) {
    if (DynSymbol* s = FindSymbolTrimmed(ParamString(1)))
      if (FieldDef* f = FindField(s, a->areaNumber)) pos = FieldIndex(a, f) + 1;
  }
  ReturnLong(pos);
  return 0;
}

// HEADER(), RECSIZE(), LUPDATE(): information codes of the current area.
uint16_t InfoOf(uint16_t code) {
  WorkArea* a = CurrentArea();
  Item out{};
  HeldItem hold(&out);
  if (a && a->methods->Info(a, code, hold.get()) == kUnwind) return kUnwind;
  // Without a table or an answer, the result keeps the type callers expect: a zero date for the
  // last update, the number 0 for the other codes.
  if (!a || hold.get()->type == TY_NIL) {
    if (code == DBI_LastUpdate) {
      Item d{};
      d.type = TY_DATE;
      ReturnSlot() = d;
    } else {
      ReturnLong(0);
    }
    return 0;
  }
  ReturnSlot() = *hold.get();
  return 0;
}
uint16_t HEADER() { return InfoOf(DBI_HeaderLength); }
uint16_t RECSIZE() { return InfoOf(DBI_RecordLength); }
uint16_t LUPDATE() { return InfoOf(DBI_LastUpdate); }

// DBINFO(code): any information code of the current area.
uint16_t DBINFO() {
  WITH_AREA(a);
  Item out{};
  HeldItem hold(&out);
  status = a->methods->Info(a, static_cast<uint16_t>(ParamInt(1)), hold.get());
  if (status != kUnwind) ReturnSlot() = *hold.get();
  return Done(status);
}

// Several names may share one function, as RECCOUNT and LASTREC do, so a change to such a function
// shows under each of its names.
constexpr NativeDef kNatives[] = {
    {"RDDREGISTER", RDDREGISTER},
    {"RDDSETDEFAULT", RDDSETDEFAULT},
    {"RDDLIST", RDDLIST},
    {"RDDNAME", RDDNAME},
    {"DBTABLEEXT", DBTABLEEXT},
    {"DBUSEAREA", DBUSEAREA},
    {"DBCREATE", DBCREATE},
    {"DBCLOSEAREA", DBCLOSEAREA},
    {"DBCLOSEALL", DBCLOSEALL},
    {"DBSELECTAREA", DBSELECTAREA},
    {"DBEVAL", DBEVAL},
    {"DBSEEK", DBSEEK},
    {"DBSKIP", DBSKIP},
    {"DBGOTOP", DBGOTOP},
    {"DBGOBOTTOM", DBGOBOTTOM},
    {"DBGOTO", DBGOTO},
    {"DBAPPEND", DBAPPEND},
    {"DBDELETE", DBDELETE},
    {"DBRECALL", DBRECALL},
    {"__DBPACK", DBPACK},
    {"DBPACK", DBPACK},
    {"__DBZAP", DBZAP},
    {"DBZAP", DBZAP},
    {"DBCOMMIT", DBCOMMIT},
    {"DBCOMMITALL", DBCOMMITALL},
    {"DBUNLOCK", DBUNLOCK},
    {"DBRUNLOCK", DBUNLOCK},
    {"DBUNLOCKALL", DBUNLOCKALL},
    {"DBRLOCK", DBRLOCK},
    {"DBRLOCKLIST", DBRLOCKLIST},
    {"USED", USED},
    {"ALIAS", ALIAS},
    {"DBSETFILTER", DBSETFILTER},
    {"DBCLEARFILTER", DBCLEARFILTER},
    {"DBFILTER", DBFILTER},
    {"DBCLEARRELATION", DBCLEARRELATION},
    {"DBCLEARREL", DBCLEARRELATION},
    {"DBRELATION", DBRELATION},
    {"DBRSELECT", DBRSELECT},
    {"DBSETRELATION", DBSETRELATION},
    {"DBSETEVENTS", DBSETEVENTS},
    {"DBSTRUCT", DBSTRUCT},
    {"DBINFO", DBINFO},
    {"FIELDGET", FIELDGET},
    {"FIELDPUT", FIELDPUT},
    {"FIELDPOS", FIELDPOS},
    {"HEADER", HEADER},
    {"RECSIZE", RECSIZE},
    {"LUPDATE", LUPDATE},
    {"BOF", NativeBOF},
    {"EOF", NativeEOF},
    {"FOUND", NativeFOUND},
    {"DELETED", NativeDELETED},
    {"RECNO", NativeRECNO},
    {"RECCOUNT", NativeLASTREC},
    {"LASTREC", NativeLASTREC},
    {"FCOUNT", NativeFCOUNT},
    {"FIELDNAME", NativeFIELDNAME},
    {"RLOCK", NativeRLOCK},
    {"FLOCK", NativeFLOCK},
    {"SELECT", NativeSELECT},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run.
std::span<const NativeDef> RddNatives() { return kNatives; }

}  // namespace xrt
