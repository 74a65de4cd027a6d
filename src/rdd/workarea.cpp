// Work areas: the area table and selection, binding an area's fields and
// alias, opening (USE), closing and releasing areas, and reading fields.
#include <cstring>

#include "rdd/generic.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/memory.h"
#include "core/sets.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

// Slot 0 is left out of the scan because it mirrors the current area, so an answer of 0 means that
// no area is free.
uint16_t LowestFreeArea() {
  for (uint16_t n = 1; n < kAreaCount; ++n)
    if (!areas.entries[n]) return n;
  return 0;
}

// Each selection refreshes slot 0, so code that reads areas.entries[0] sees the selected area, or
// null if nothing is open there. Passing 0 picks the lowest free area without reserving it: until
// an area is bound there, another call with 0 picks the same number.
uint16_t SelectArea(uint16_t n) {
  const uint16_t previous = areas.current;
  if (n == 0) n = LowestFreeArea();
  if (n == 0 || n >= kAreaCount) FatalError(1101);
  areas.current = n;
  areas.entries[0] = areas.entries[n];
  return previous;
}

// Fields of the same name in different areas share one chain, headed at the symbol and linked by
// cage offsets. BindArea adds new fields at the head. Null means that the area has no field of
// this name.
FieldDef* FindField(const DynSymbol* s, uint16_t area) {
  for (FieldDef* f = static_cast<FieldDef*>(platform::CagePtr(s->fields)); f; f = f->Next())
    if (f->areaNumber == area) return f;
  return nullptr;
}

// The stack slot is pushed first and filled in place: this method sets its type and room, then the
// driver's GetValue writes the value. On success one item stays on the stack; on failure it is
// popped again, so the caller gets only the status.
uint16_t PushFieldValue(WorkArea* a, FieldDef* f) {
  const uint16_t index = FieldIndex(a, f);
  Item* it = PushSlot();
  *it = Item{};
  switch (f->type) {
    case TY_STRING:
      NewString(f->length);
      *it = ReturnSlot();
      break;
    case TY_MEMO: {
      int32_t length = 0;
      // The string has to be allocated before GetValue fills it, so the driver is asked for the
      // memo's length first. A negative length is treated as 0.
      if (uint16_t status = a->methods->GetVarLen(a, index, &length)) {
        Pop();
        return status;
      }
      NewString(static_cast<uint32_t>(length < 0 ? 0 : length));
      *it = ReturnSlot();
      it->type = TY_MEMO;
      break;
    }
    case TY_INTEGER:
    case TY_LOGICAL:
    case TY_DATE:
      it->type = f->type;
      it->width = f->length;
      break;
    case TY_DOUBLE:
      it->type = TY_DOUBLE;
      it->width = f->length;
      it->decimals = f->decimals;
      break;
    default: it->type = f->type; break;
  }
  if (uint16_t status = a->methods->GetValue(a, index, it)) {
    Pop();
    return status;
  }
  return 0;
}

namespace {

bool IsAliasStart(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@'; }
bool IsAliasChar(uint8_t c) { return IsAliasStart(c) || (c >= '0' && c <= '9'); }

uint16_t AliasError(WorkArea* a, uint16_t genCode, uint16_t subCode, const char* text) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.flags = EF_DEFAULT;
  info.subSystem = "DBCMD";
  info.operation = text;
  return AreaError(a, info);
}

// Walking the address of each link lets the head in the symbol and a link inside another field be
// replaced in the same way.
void UnchainField(FieldDef* f) {
  DynSymbol* s = f->Name();
  uint32_t* link = &s->fields;
  const uint32_t self = platform::CageOffset(f);
  while (*link && *link != self) link = &static_cast<FieldDef*>(platform::CagePtr(*link))->nextSameName;
  if (*link) *link = f->nextSameName;
  f->nextSameName = 0;
}

}  // namespace

// Fields are chained first, then the alias is checked, and the area enters the table last. A
// rejected alias therefore leaves the table as it was, while the fields are already chained.
uint16_t BindArea(WorkArea* a, const OpenInfo* info) {
  a->areaNumber = info->areaNumber;
  for (uint16_t i = 0; i < a->fieldCount; ++i) {
    FieldDef& f = a->fields[i];
    DynSymbol* s = f.Name();
    f.areaNumber = info->areaNumber;
    f.nextSameName = s->fields;
    s->fields = platform::CageOffset(&f);
  }
  // Null and empty both open the area without an alias, but blanks alone trim to length 0 and are
  // rejected with 1010. For example, " cust1 " is trimmed to "cust1" and accepted, while "1cust"
  // fails on its first character.
  if (info->alias && info->alias[0]) {
    const char* p = info->alias;
    size_t n = std::strlen(p);
    while (n && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    while (n && (*p == ' ' || *p == '\t')) ++p, --n;
    bool valid = n > 0 && IsAliasStart(static_cast<uint8_t>(p[0]));
    for (size_t i = 1; valid && i < n; ++i) valid = IsAliasChar(static_cast<uint8_t>(p[i]));
    if (!valid) return AliasError(a, 17, 1010, info->alias);
    std::string name(p, n);
    DynSymbol* s = FindOrCreateSymbol(name.c_str());
    if (s->area) return AliasError(a, 18, 1011, info->alias);
    a->alias = s;
    s->area = areas.current;
  }
  areas.entries[a->areaNumber] = a;
  if (a->areaNumber == areas.current) areas.entries[0] = a;
  return 0;
}

uint16_t GenericOpen(WorkArea* a, OpenInfo* info) { return BindArea(a, info); }
uint16_t GenericCreate(WorkArea* a, OpenInfo* info) { return BindArea(a, info); }

// The three clearing calls stop at the first failure, but the unlinking below runs regardless. It
// has to happen before GenericRelease frees the fields array, since the symbols' chains point into
// that array.
uint16_t GenericClose(WorkArea* a) {
  uint16_t status = a->methods->ClearFilter(a);
  if (!status) status = a->methods->ClearRelations(a);
  if (!status) status = a->methods->ClearLocate(a);
  if (a->childCount > 0) {
    for (unsigned n = 1; n < kAreaCount; ++n) {
      WorkArea* p = areas.entries[n];
      if (!p) continue;
      // link is the address of the pointer that leads to r. After a removal it already holds the
      // next relation, so it advances only past relations to other areas; advancing in both cases
      // would skip one.
      for (Relation** link = &p->relations; *link;) {
        Relation* r = *link;
        if (r->child != a) {
          link = &r->next;
          continue;
        }
        *link = r->next;
        ReleaseHeld(r->block);
        ReleaseHeld(r->text);
        MemFree(r);
      }
    }
    a->childCount = 0;
  }
  for (uint16_t i = 0; i < a->fieldCount; ++i)
    if (a->fields[i].areaNumber) UnchainField(&a->fields[i]);
  if (a->alias) {
    a->alias->area = 0;
    a->alias = nullptr;
  }
  return status;
}

uint16_t GenericRelease(WorkArea* a) {
  MemFree(a->fields);
  a->fields = nullptr;
  a->fieldCount = a->fieldCapacity = 0;
  ReleaseHeld(a->result);
  if (a->areaNumber && areas.entries[a->areaNumber] == a) {
    areas.entries[a->areaNumber] = nullptr;
    if (a->areaNumber == areas.current) areas.entries[0] = nullptr;
  }
  // The table pointer is saved because the area's own copy is cleared before the driver is given
  // back. The area is freed last, so the caller's pointer is dead after this call.
  const RddMethodTable* table = a->methods;
  a->methods = nullptr;
  ReleaseDriverByTable(table);
  MemFree(a);
  return 0;
}

namespace {

// Closes and releases the area's table; answers the first failure.
uint16_t CloseArea(WorkArea* a) {
  const RddMethodTable* m = a->methods;
  uint16_t status = m->Close(a);
  // Release runs even when Close failed, because it frees the area; a must not be used after it.
  uint16_t released = m->Release(a);
  return status ? status : released;
}

}  // namespace

// Each area is made current while it closes, and area 1 is selected at the end. A failed close
// does not stop the loop, so the remaining areas still get their turn.
void CloseAllAreas() {
  if (!areas.entries) return;
  for (uint16_t n = 1; n < kAreaCount; ++n) {
    if (!areas.entries[n]) continue;
    uint16_t saved = SelectArea(n);
    (void)CloseArea(areas.entries[n]);
    (void)SelectArea(saved);
  }
  (void)SelectArea(1);
}

// --- Opening and creating -----------------------------------------------

namespace {

// Loads the driver named by parameter `p` (a string of two characters or
// more naming a class), else the default driver. Raises 1015 on failure.
const RddMethodTable* DriverFromParam(int p, uint16_t& status) {
  status = 0;
  char name[64];
  // A missing, short or unknown name falls back to the default driver, so 1015 arises only when
  // the chosen driver fails to load.
  if ((ParamInfo(p) & PT_CHARACTER) && ParamLength(p) >= 2 && ClassExists(ParamString(p))) {
    std::strncpy(name, ParamString(p), 58);
    name[58] = 0;
  } else {
    DefaultDriverName(name);
  }
  uint16_t failure = 0;
  const RddMethodTable* t = LoadDriver(name, failure);
  if (!t) status = ArgumentError("DBCMD", 1015, 0);
  return t;
}

// A new zeroed area of the driver's size with NewArea done, or null.
WorkArea* NewArea(const RddMethodTable* t, uint16_t& status) {
  int16_t size = 0;
  status = t->StructSize(nullptr, &size);
  if (status) {
    ReleaseDriverByTable(t);
    return nullptr;
  }
  // A size above 32767 comes back negative in the signed variable, and the cast restores it, for
  // example -25536 to 40000.
  auto* a = static_cast<WorkArea*>(MemAllocZero(static_cast<uint16_t>(size)));
  a->methods = t;
  a->areaNumber = areas.current;
  // Once set up, the area carries the driver reference, which GenericRelease gives back. If this
  // step fails, the area and the reference are released here instead.
  if ((status = t->NewArea(a))) {
    MemFree(a);
    ReleaseDriverByTable(t);
    areas.entries[areas.current] = nullptr;
    areas.entries[0] = nullptr;
    return nullptr;
  }
  return a;
}

// Steps shared by USE and DBCREATE: new-area flag, close the occupant.
uint16_t PrepareArea(bool newArea) {
  if (newArea) (void)SelectArea(0);
  if (WorkArea* old = CurrentArea()) return CloseArea(old);
  return 0;
}

std::string ParamText(int n) { return std::string(ParamString(n), ParamLength(n)); }

// A file name parameter that names no file: not a string, only blanks, or
// holding a NUL (which the file system would take as its end).
bool NoFileName(int n) {
  if (!(ParamInfo(n) & PT_CHARACTER)) return true;
  const std::string text = ParamText(n);
  return text.find('\0') != std::string::npos || text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

// DBUSEAREA([new], [driver], file, [alias], [shared], [readOnly])
uint16_t DBUSEAREA() {
  ReturnNil();
  errors.netError = false;
  // Only kUnwind is passed on as a failure; with any other status the function returns 0 and its
  // result stays NIL.
  if (uint16_t status = PrepareArea(ParamInfo(1) & PT_LOGICAL && ParamLogical(1))) return status == kUnwind ? kUnwind : 0;
  uint16_t status = 0;
  const RddMethodTable* t = DriverFromParam(2, status);
  if (!t) return status == kUnwind ? kUnwind : 0;
  if (NoFileName(3)) {
    ReleaseDriverByTable(t);
    status = ArgumentError("DBCMD", 1005, 0);
    return status == kUnwind ? kUnwind : 0;
  }
  // info keeps bare pointers into these strings, so they have to live until Open returns.
  const std::string file = ParamText(3);
  const bool hasAlias = ParamInfo(4) & PT_CHARACTER;
  const std::string alias = hasAlias ? ParamText(4) : std::string();
  OpenInfo info{};
  info.areaNumber = areas.current;
  info.fileName = file.c_str();
  info.alias = hasAlias ? alias.c_str() : nullptr;
  // Without a logical argument the opposite of SET_EXCLUSIVE applies. RddStart turns that setting
  // on, so by default a table opens unshared.
  info.shared = (ParamInfo(5) & PT_LOGICAL) ? ParamLogical(5) != 0 : !sets.logical[SET_EXCLUSIVE];
  info.readOnly = (ParamInfo(6) & PT_LOGICAL) ? ParamLogical(6) != 0 : false;
  WorkArea* a = NewArea(t, status);
  if (!a) return status == kUnwind ? kUnwind : 0;
  if ((status = t->Open(a, &info))) {
    (void)t->Release(a);
    ReturnNil();
    return status == kUnwind ? kUnwind : 0;
  }
  ReturnNil();
  return 0;
}

// DBCREATE(file, structure, [driver], [new], [alias]): creates the table
// and leaves it open in the current (or, with new, a new) area only when
// new or alias is given; otherwise it is closed again and the area keeps
// what it had.
uint16_t DBCREATE() {
  ReturnNil();
  if (NoFileName(1)) return ArgumentError("DBCMD", 1005, 0) == kUnwind ? kUnwind : 0;
  if (!(ParamInfo(2) & PT_ARRAY)) return ArgumentError("DBCMD", 1014, 0) == kUnwind ? kUnwind : 0;
  // Only the argument types are tested, so passing false for new still leaves the table open, in
  // the current area.
  const bool keepOpen = (ParamInfo(4) & PT_LOGICAL) || (ParamInfo(5) & PT_CHARACTER);
  const uint16_t home = areas.current;
  uint16_t status = 0;
  if (keepOpen) {
    if ((status = PrepareArea((ParamInfo(4) & PT_LOGICAL) && ParamLogical(4)))) return status == kUnwind ? kUnwind : 0;
  } else {
    (void)SelectArea(0);
  }
  const RddMethodTable* t = DriverFromParam(3, status);
  if (!t) {
    if (!keepOpen) (void)SelectArea(home);
    return status == kUnwind ? kUnwind : 0;
  }
  const std::string file = ParamText(1);
  const bool hasAlias = ParamInfo(5) & PT_CHARACTER;
  const std::string alias = hasAlias ? ParamText(5) : std::string();
  Item structure = *ParamRef(2);
  WorkArea* a = NewArea(t, status);
  if (!a) {
    if (!keepOpen) (void)SelectArea(home);
    return status == kUnwind ? kUnwind : 0;
  }
  OpenInfo info{};
  info.areaNumber = areas.current;
  info.fileName = file.c_str();
  info.alias = hasAlias ? alias.c_str() : (keepOpen ? nullptr : "");
  // The fields have to exist before Create, since BindArea chains those the area has at that
  // moment.
  status = t->CreateFields(a, &structure);
  if (status) {
    ErrorInfo e;
    e.genCode = 1;
    e.subCode = 1014;
    e.subSystem = "DBCMD";
    e.operation = "DBCREATE";
    if (structure.type == TY_ARRAY && ArrayLength(structure) > 2046)
      e.description = "more than 2046 fields (the header holds at most 65535 bytes)";
    status = RaiseForAction(e);
  } else {
    status = t->Create(a, &info);
  }
  if (status || !keepOpen) {
    if (!status) status = t->Close(a);
    else (void)t->Close(a);
    (void)t->Release(a);
  }
  if (!keepOpen) (void)SelectArea(home);
  ReturnNil();
  return status == kUnwind ? kUnwind : 0;
}

uint16_t DBCLOSEAREA() {
  ReturnNil();
  if (WorkArea* a = CurrentArea()) return CloseArea(a) == kUnwind ? kUnwind : 0;
  return 0;
}

uint16_t DBCLOSEALL() {
  ReturnNil();
  CloseAllAreas();
  return 0;
}

namespace {

const RddMethodTable* DriverNamed(const char* driver, uint16_t& status) {
  status = 0;
  char name[64];
  if (driver && std::strlen(driver) >= 2 && ClassExists(driver)) {
    std::strncpy(name, driver, 58);
    name[58] = 0;
  } else {
    DefaultDriverName(name);
  }
  uint16_t failure = 0;
  const RddMethodTable* t = LoadDriver(name, failure);
  if (!t) status = ArgumentError("DBCMD", 1015, 0);
  return t;
}

// Runs `step` on a new area of the driver in the lowest free area and
// selects the caller's area again; the area, or null when it failed.
template <typename Step>
WorkArea* InFreeArea(const char* driver, uint16_t& status, Step step) {
  // NewArea and step read the free area's number from areas.current, so both must run before the
  // caller's area is selected again. On success the area stays bound under its own number although
  // it is not current.
  const uint16_t home = SelectArea(0);
  WorkArea* a = nullptr;
  if (const RddMethodTable* t = DriverNamed(driver, status)) {
    a = NewArea(t, status);
    if (a && (status = step(a, t))) {
      (void)t->Close(a);
      (void)t->Release(a);
      a = nullptr;
    }
  }
  (void)SelectArea(home);
  return a;
}

}  // namespace

WorkArea* OpenTableArea(const char* driver, const char* file, bool shared, bool readOnly, uint16_t& status) {
  return InFreeArea(driver, status, [&](WorkArea* a, const RddMethodTable* t) {
    OpenInfo info{};
    info.areaNumber = areas.current;
    info.fileName = file;
    info.alias = "";
    info.shared = shared;
    info.readOnly = readOnly;
    return t->Open(a, &info);
  });
}

WorkArea* CreateTableArea(const char* driver, const char* file, std::span<const FieldSpec> fields,
                          uint16_t& status) {
  return InFreeArea(driver, status, [&](WorkArea* a, const RddMethodTable* t) {
    if (uint16_t s = t->SetFieldExtent(a, static_cast<uint16_t>(fields.size()))) return s;
    for (const FieldSpec& f : fields)
      if (uint16_t s = t->AddField(a, &f)) return s;
    OpenInfo info{};
    info.areaNumber = areas.current;
    info.fileName = file;
    info.alias = "";
    return t->Create(a, &info);
  });
}

uint16_t CloseTableArea(WorkArea* a) {
  // Closing runs with the area selected, and its number is read before CloseArea frees it. If it
  // was the caller's current area, it is selected again afterwards, now empty.
  const uint16_t home = SelectArea(a->areaNumber);
  const uint16_t status = CloseArea(a);
  (void)SelectArea(home);
  return status;
}

void RddStart(std::span<const ClassRecord* const> classes, void (*poll)()) {
  // The registry is reset before the drivers are registered below, as a later reset would drop
  // them.
  rddRegistry = DriverRegistry{};
  rddRegistry.classes = classes;
  areas = AreaTable{};
  areas.entries = static_cast<WorkArea**>(MemAllocZero(kAreaCount * sizeof(WorkArea*)));
  areas.poll = poll;
  sets.logical[SET_EXCLUSIVE] = true;
  InstallDatabaseOpcodes();
  for (const DriverExtension& e : DriverExtensions()) RegisterDriver(e.name, e.type);
}

void RddEnd() {
  if (!areas.entries) return;
  // Areas close before the drivers are unloaded, because closing and releasing run through the
  // drivers' method tables.
  CloseAllAreas();
  UnloadAllDrivers();
  for (Item*& e : areas.pendingEvents) ReleaseHeld(e);
  MemFree(areas.entries);
  areas.entries = nullptr;
  MemFree(rddRegistry.defaultName);
  rddRegistry.defaultName = nullptr;
  rddRegistry.defaultSet = false;
}

}  // namespace xrt
