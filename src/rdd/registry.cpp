// The driver registry: registration, the default driver, loading a driver
// through its class record and completing its method table, releasing and
// unloading.
#include <cstring>

#include "error/error.h"
#include "rdd/rdd.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/memory.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// A requested name cut to 58 characters, trailing blanks removed and upper
// case (ASCII letters for class lookups, the collation for registration).
void NormalName(const char* text, size_t length, char* out, bool collate) {
  // The cut to kNameLength comes before the trimming, so a blank left last by the cut goes too.
  // `out` needs kNameLength + 1 bytes; empty or all-blank text gives "".
  size_t n = length < kNameLength ? length : kNameLength;
  while (n > 0 && text[n - 1] == ' ') --n;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(text[i]);
    out[i] = static_cast<char>(collate ? UpperChar(c) : (c >= 'a' && c <= 'z' ? c - 32 : c));
  }
  out[n] = 0;
}

// Class records store a length byte and then the characters, without relying on a NUL: "WEP"
// matches the bytes 3, 'W', 'E', 'P'. The comparison is case-sensitive, so callers pass upper
// case.
bool SameName(const char* prefixed, const char* name) {
  size_t n = std::strlen(name);
  return static_cast<uint8_t>(prefixed[0]) == n && std::memcmp(prefixed + 1, name, n) == 0;
}

const ClassRecord* FindClass(const char* name) {
  // Folds ASCII letters only, so finding a class does not depend on the collation in force.
  char wanted[kNameLength + 1];
  NormalName(name, std::strlen(name), wanted, false);
  for (const ClassRecord* r : rddRegistry.classes)
    if (r && r->name && SameName(r->name, wanted)) return r;
  return nullptr;
}

// The class's first or second method of that name (at most 64 characters).
void (*ClassMethodNamed(const ClassRecord* r, const char* name))() {
  // `methods` has two entries whatever methodCount says, hence the second bound. Null answers both
  // a missing name and a named entry without a function; Load tells the two apart.
  for (uint32_t i = 0; i < r->methodCount && i < 2; ++i)
    if (r->methods[i].name && SameName(r->methods[i].name, name)) return r->methods[i].function;
  return nullptr;
}

RddDriver* FindDriver(const char* name) {
  char wanted[kNameLength + 1];
  NormalName(name, std::strlen(name), wanted, true);
  for (uint16_t i = 0; i < rddRegistry.count; ++i)
    if (std::strcmp(rddRegistry.drivers[i].name, wanted) == 0) return &rddRegistry.drivers[i];
  return nullptr;
}

void CallWep(const ClassRecord* r) {
  if (auto wep = reinterpret_cast<WepFn>(ClassMethodNamed(r, "WEP"))) wep(nullptr);
}

void Unload(RddDriver& d) {
  // WEP runs while the table still exists; only then is the table freed. Every pointer to it that
  // LoadDriver handed out is stale afterwards. The registry entry itself stays, so a later Load
  // can bring the driver back.
  if (d.classRecord) CallWep(d.classRecord);
  MemFree(d.table);
  d.classRecord = nullptr;
  d.references = 0;
  d.table = nullptr;
}

const RddMethodTable* Load(const char* name, uint16_t& failure, bool count) {
  failure = 0;
  RddDriver* d = name ? FindDriver(name) : nullptr;
  if (!d) {
    failure = 1;
    return nullptr;
  }
  // A driver that has both its class record and its table is reused as it is. Otherwise only the
  // lacking half is built.
  if (!d->classRecord || !d->table) {
    const ClassRecord* r = FindClass(d->name);
    if (!r) {
      failure = 4;
      return nullptr;
    }
    // classRecord is set before the constructor runs and survives a failing GETFUNCTABLE, so a
    // retry after failure 6 or 8 does not construct the class again.
    if (!d->classRecord) {
      d->classRecord = r;
      if (r->constructor) (void)r->constructor(0, 0, 0, 0);
    }
    auto get = reinterpret_cast<GetFuncTableFn>(ClassMethodNamed(r, "GETFUNCTABLE"));
    if (!get) {
      CallWep(r);
      d->classRecord = nullptr;
      // Both codes mean there is no function to call: 6 when entry 0 is named GETFUNCTABLE but its
      // pointer is null, 5 when the name is not found there.
      failure = r->methodCount && r->methods[0].name && SameName(r->methods[0].name, "GETFUNCTABLE") ? 6 : 5;
      return nullptr;
    }
    // GETFUNCTABLE is called twice: first with a null table, just to learn the slot count that
    // sizes the zeroed allocation, then with the table to fill. A driver's function must therefore
    // accept null.
    uint16_t slots = 0;
    (void)get(&slots, nullptr);
    if (!d->table) d->table = static_cast<RddMethodTable*>(MemAllocZero(slots * sizeof(void*)));
    if (uint16_t rc = get(&slots, d->table)) {
      // Code 8 from CompleteTable passes through, so the caller learns that the super is missing;
      // any other nonzero answer becomes 6.
      failure = rc == 8 ? 8 : 6;
      MemFree(d->table);
      d->table = nullptr;
      return nullptr;
    }
  }
  // Counted only after everything succeeded, so a failed load leaves no reference to give back.
  if (count) ++d->references;
  return d->table;
}

}  // namespace

const RddMethodTable* LoadDriver(const char* name, uint16_t& failure) { return Load(name, failure, true); }
const RddMethodTable* LoadDriverUncounted(const char* name, uint16_t& failure) { return Load(name, failure, false); }

void ReleaseDriverByTable(const RddMethodTable* table) {
  for (uint16_t i = 0; i < rddRegistry.count; ++i) {
    RddDriver& d = rddRegistry.drivers[i];
    // Entries without references are skipped, so a driver loaded only through LoadDriverUncounted
    // is not unloaded here; it stays until UnloadAllDrivers. Unloaded drivers have a null table
    // and no references, so a null argument matches nothing.
    if (d.table != table || d.references <= 0) continue;
    if (--d.references == 0) Unload(d);
    return;
  }
}

uint16_t ReleaseDriverByName(const char* name) {
  RddDriver* d = FindDriver(name);
  if (!d) return 7;
  // The test for a positive count keeps surplus releases from going negative; they still answer 0.
  // Only an unregistered name answers 7.
  if (d->references > 0 && --d->references == 0) Unload(*d);
  return 0;
}

bool ClassExists(const char* name) {
  const ClassRecord* r = FindClass(name);
  // Stricter than Load, which accepts a null constructor and finds GETFUNCTABLE in either entry:
  // here a constructor is required and GETFUNCTABLE must come first.
  return r && r->methodCount > 0 && r->constructor && r->methods[0].name &&
         SameName(r->methods[0].name, "GETFUNCTABLE");
}

void DefaultDriverName(char* buffer) {
  if (rddRegistry.defaultSet && rddRegistry.defaultName) {
    std::strcpy(buffer, rddRegistry.defaultName);
    return;
  }
  // The fallback must be registered with type 1; a DBFNTX registered as hidden is as fatal as
  // none.
  std::strcpy(buffer, "DBFNTX");
  RddDriver* d = FindDriver("DBFNTX");
  if (!d || d->type != 1) FatalError(9006);
}

void UnloadAllDrivers() {
  // Reference counts are ignored. Testing either pointer also catches a driver whose GETFUNCTABLE
  // failed: it has a class record but no table, and its WEP is still due.
  for (uint16_t i = 0; i < rddRegistry.count; ++i)
    if (rddRegistry.drivers[i].classRecord || rddRegistry.drivers[i].table) Unload(rddRegistry.drivers[i]);
}

uint16_t CompleteTable(RddMethodTable* table, const RddMethodTable& own, RddMethodTable& super,
                       const char* superName) {
  if (!superName) {
    *table = DefaultTable();
  } else {
    uint16_t failure = 0;
    // Loading the super runs its own GETFUNCTABLE, so a chain of drivers completes from the root
    // down. The reference counted here keeps the super loaded under its descendant. On failure
    // `table` is left untouched.
    const RddMethodTable* parent = LoadDriver(superName, failure);
    if (!parent) return 8;
    *table = *parent;
  }
  // Saved before the overlay; taken afterwards, `super` would hold the driver's own functions, and
  // an inherited call would come back to its caller.
  super = *table;
// Expands to one test per slot. A null entry in `own` keeps the inherited function, so a complete
// parent table yields a complete result.
#define RDD_SLOT(n, name, def, ...) \
  if (own.name) table->name = own.name;
#include "rdd/slots.def"
#undef RDD_SLOT
  return 0;
}

const void* SlotAt(const RddMethodTable& t, unsigned i) {
  switch (i) {
#define RDD_SLOT(n, name, def, ...) \
  case n: return reinterpret_cast<const void*>(t.name);
#include "rdd/slots.def"
#undef RDD_SLOT
    default: return nullptr;
  }
}

// --- Native functions ---------------------------------------------------

void RegisterDriver(const char* name, uint16_t type) {
  // A full registry is ignored silently, like a name already present, whose first type stays in
  // force.
  if (FindDriver(name) || rddRegistry.count >= kMaxDrivers) return;
  RddDriver& d = rddRegistry.drivers[rddRegistry.count++];
  d = RddDriver{};
  NormalName(name, std::strlen(name), d.name, true);
  d.type = type;
}

// RDDREGISTER(name, type)
uint16_t RDDREGISTER() {
  if (!(ParamInfo(1) & PT_CHARACTER) || ParamLength(1) == 0) FatalError(9001);
  if (ParamLength(1) > kNameLength) FatalError(9003);
  const char* text = ParamString(1);
  if (!ClassExists(text)) FatalError(9002);
  uint16_t type = (ParamInfo(2) & PT_NUMERIC) ? static_cast<uint16_t>(ParamInt(2)) : 0;
  char name[kNameLength + 1];
  NormalName(text, ParamLength(1), name, true);
  ReturnNil();
  if (FindDriver(name) || rddRegistry.count >= kMaxDrivers) return 0;
  RddDriver& d = rddRegistry.drivers[rddRegistry.count++];
  d = RddDriver{};
  std::strcpy(d.name, name);
  d.type = type;
  return 0;
}

// RDDSETDEFAULT([name]): the current default ("" when none); sets a new one.
uint16_t RDDSETDEFAULT() {
  const char* current = rddRegistry.defaultSet && rddRegistry.defaultName ? rddRegistry.defaultName : "";
  // Copied because the old default is freed below, before it is returned.
  char before[kNameLength + 1];
  std::strcpy(before, current);
  if (ParamInfo(1) & PT_CHARACTER) {
    const char* text = ParamString(1);
    // Only a linked class is required; whether the driver is registered is not checked here.
    if (!ClassExists(text)) {
      uint16_t status = ArgumentError("DBCMD", 1015, 0);
      if (status == kUnwind) return kUnwind;  // the return slot carries the BREAK value
      ReturnString(before, static_cast<uint32_t>(std::strlen(before)));
      return 0;
    }
    char name[kNameLength + 1];
    NormalName(text, ParamLength(1), name, true);
    MemFree(rddRegistry.defaultName);
    rddRegistry.defaultName = static_cast<char*>(MemAlloc(static_cast<uint32_t>(std::strlen(name) + 1)));
    std::strcpy(rddRegistry.defaultName, name);
    rddRegistry.defaultSet = true;
  }
  ReturnString(before, static_cast<uint32_t>(std::strlen(before)));
  return 0;
}

// RDDLIST([type]): names of the registered drivers of that type (1 when
// missing or 0); type 255 is never listed.
uint16_t RDDLIST() {
  uint16_t type = (ParamInfo(1) & PT_NUMERIC) ? static_cast<uint16_t>(ParamInt(1)) : 1;
  if (type == 0) type = 1;
  // Counted first because the array is created at its final size. With types 1, 255, 1 registered,
  // RDDLIST(0) counts 2 and RDDLIST(255) gives an empty array.
  uint32_t n = 0;
  for (uint16_t i = 0; i < rddRegistry.count; ++i)
    if (rddRegistry.drivers[i].type == type && type != 255) ++n;
  NewArray(n);
  Item array = ReturnSlot();
  // The array stays held while the strings for its elements are made.
  HeldItem hold(&array);
  uint32_t k = 0;
  for (uint16_t i = 0; i < rddRegistry.count; ++i) {
    const RddDriver& d = rddRegistry.drivers[i];
    if (d.type != type || type == 255) continue;
    Item s{};
    MakeString(s, d.name, static_cast<uint32_t>(std::strlen(d.name)));
    *ArrayAt(array, ++k) = s;
  }
  ReturnSlot() = array;
  return 0;
}

}  // namespace xrt
