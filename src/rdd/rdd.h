#pragma once
// The database framework: the driver registry and method tables, work
// areas with their fields and aliases, relations, and the database
// functions. Drivers build on it through their method tables.
//
// Class records. A driver is found by name through its ClassRecord. The
// records form one list that the host hands the framework at start-up
// (RddStart); each is laid out as {name (length-prefixed), constructor,
// method count, methods {name, function}}, and a driver class carries
// GETFUNCTABLE first and, except the root driver, WEP second.
//
// Rules:
//  1. A completed method table has no null slot: it is the super's
//     completed table (the default table at the root) overlaid with the
//     driver's own non-null entries, resolved once when the driver loads.
//  2. A driver calls the inherited behaviour of a slot through its saved
//     super table, never through its completed table.
//  3. Entry 0 of the area table always equals the entry of the current area.
//  4. A name symbol's field chain holds exactly the FieldDefs of the open
//     areas that have a field of that name; an alias symbol's area number is
//     the area it names while that area is open, else 0 (A-K keep 1-11).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/error.h"
#include "core/functions.h"
#include "core/item.h"
#include "core/symbols.h"

namespace xrt {

struct WorkArea;
struct Relation;

// Field description given to AddField.
struct FieldSpec {
  const char* name;    // NUL-terminated, upper case
  uint16_t type;       // TY_* of the values, or 0
  uint16_t typeLetter; // letter when the type word does not tell it ("F")
  uint16_t length;
  uint16_t decimals;
};

// One field of an area; areas keep them in a memory-manager array so that
// a DynSymbol's 32-bit field-list head can point at them.
struct FieldDef {
  uint16_t type;        // TY_STRING, TY_DATE, TY_LOGICAL, TY_MEMO, TY_DOUBLE, or 0
  uint16_t typeLetter;  // 0, or the field's letter when type does not tell it
  uint16_t length;      // width in the record
  uint16_t decimals;
  uint16_t areaNumber;  // owning area, set when the area is bound
  uint16_t spare;
  uint32_t name;          // Ref of the name's DynSymbol
  uint32_t nextSameName;  // Ref of the next FieldDef with this name (another area)

  DynSymbol* Name() const { return static_cast<DynSymbol*>(platform::CagePtr(name)); }
  FieldDef* Next() const { return static_cast<FieldDef*>(platform::CagePtr(nextSameName)); }
};

// Argument of Open and Create.
struct OpenInfo {
  uint16_t areaNumber;
  const char* fileName;
  const char* alias;  // null: none given
  bool shared;
  bool readOnly;
};

// Scope of EvalRecords and Transfer; every pointer may be null.
struct EvalScope {
  const Item* block;
  const Item* forBlock;
  const Item* forText;
  const Item* whileBlock;
  const Item* whileText;
  const Item* next;
  const Item* record;
  const Item* rest;
};

inline constexpr uint16_t kTransferSameLayout = 1;  // flags bit 0
inline constexpr uint16_t kTransferRaw = 2;         // flags bit 1

struct FieldPair {
  uint16_t source, destination;  // 0-based
};

struct TransferInfo {
  WorkArea* destination;
  EvalScope scope;  // block unused
  uint16_t flags;
  uint16_t pairCount;
  const FieldPair* pairs;
};

// Argument of the Sort slot: the records of a scope, ordered by the keys,
// go to the destination area (which must be empty of nothing in
// particular: they are appended), field by field through the pairs or raw
// when kTransferSameLayout is set and the drivers allow it.
struct SortField {
  uint16_t field;  // 0-based field index in the source
  uint16_t flags;  // 0x04 descending; 0x01 ascending (informational)
};
struct SortInfo {
  TransferInfo transfer;
  uint16_t keyCount;
  const SortField* keys;
};

struct RelationInfo {
  const Item* block;
  const Item* text;  // null: none
  WorkArea* parent;
  WorkArea* child;
};

struct FilterInfo {
  const Item* block;
  const Item* text;
};

struct LockInfo {
  uint32_t record;  // 0: the current record
  uint16_t method;  // 1 lock and release others, 2 add, 3 file
  bool result;
};

// Argument of OrderListFocus, OrderDestroy and OrderInfo.
struct OrderInfoArgs {
  const Item* bagName;    // index file name, or null (compound files use it)
  const Item* orderSpec;  // order name (string) or number, or null: the controlling order
  Item* value;            // held by the caller: on entry the new value (NIL: none), on return the result
};

// Argument of OrderCreate.
struct OrderCreateArgs {
  const char* bagName;    // index file name; null: the production file where the driver has one
  const char* orderName;  // null or "": none
  bool unique;
  const Item* keyBlock;   // null: the key expression is compiled
  const Item* keyText;    // string Item: the key expression
};

// OrderInfo codes.
enum OrderInfoCode : uint16_t {
  DBOI_CONDITION = 1,     // condition text
  DBOI_EXPRESSION = 2,    // key expression text
  DBOI_POSITION = 3,      // key position of the current record; with a number, go to that key
  DBOI_NAME = 5,          // order name
  DBOI_NUMBER = 6,        // order number
  DBOI_BAGNAME = 7,       // full index file name
  DBOI_BAGEXT = 8,        // index file extension
  DBOI_KEYCOUNT = 26,     // number of keys
  DBOI_SCOPETOP = 39,     // top scope (a given value sets it); answers the previous one
  DBOI_SCOPEBOTTOM = 40,  // bottom scope, likewise
  DBOI_SCOPETOPCLEAR = 41,
  DBOI_SCOPEBOTTOMCLEAR = 42,
  DBOI_ISDESC = 43,       // logical: descending order
  DBOI_UNIQUE = 44,       // logical: unique order
};

// The method table: one typed pointer per slot, generated from slots.def.
struct RddMethodTable {
#define RDD_SLOT(n, name, def, ...) uint16_t (*name)(WorkArea* __VA_OPT__(, ) __VA_ARGS__);
#include "rdd/slots.def"
#undef RDD_SLOT
};
inline constexpr unsigned kSlotCount = 92;
static_assert(sizeof(RddMethodTable) == kSlotCount * sizeof(void*));

enum RddSlot : uint16_t {
#define RDD_SLOT(n, name, def, ...) SLOT_##name = n,
#include "rdd/slots.def"
#undef RDD_SLOT
};

enum InfoCode : uint16_t {
#define RDD_INFO(code, name, what) DBI_##name = code,
#include "rdd/info_codes.def"
#undef RDD_INFO
};

// Slot i of a table as an untyped pointer (null when empty).
const void* SlotAt(const RddMethodTable& t, unsigned i);
// The default table: every slot filled.
const RddMethodTable& DefaultTable();

// A relation from parent to child, in the parent's list in creation order.
struct Relation {
  Item* block;  // held copy
  Item* text;   // held copy or null
  WorkArea* parent;
  WorkArea* child;
  Relation* next;
};

// The base work-area record; a driver's record begins with it.
struct WorkArea {
  const RddMethodTable* methods;  // the driver's completed table
  uint16_t areaNumber;            // 1-255
  DynSymbol* alias;               // null without alias
  uint16_t fieldCapacity;         // FieldDef slots allocated
  uint16_t fieldCount;            // fields described so far
  FieldDef* fields;               // fieldCapacity entries (memory manager)
  Item* result;                   // held result Item
  uint32_t topMarker, bottomMarker;
  uint32_t bof, eof, found;
  Item* locate[7];                // held, or null
  Item* filterBlock;              // held, or null
  Item* filterText;               // held, or null
  Relation* relations;            // first relation from this area
  int32_t childCount;             // relations leading into this area
};

// --- Class records and the driver registry ------------------------------
using ClassConstructor = int (*)(uint32_t, uint32_t, uint32_t, uint32_t);
using GetFuncTableFn = uint16_t (*)(uint16_t* count, RddMethodTable* table);
using WepFn = void (*)(void*);

struct ClassMethod {
  const char* name;  // length-prefixed
  void (*function)();
};

struct ClassRecord {
  const char* name;  // length-prefixed, upper case
  ClassConstructor constructor;
  uint32_t methodCount;
  ClassMethod methods[2];
};

struct RddDriver {
  char name[60];
  uint16_t type;                 // 1 listed, 255 hidden
  const ClassRecord* classRecord;  // null while not loaded
  int16_t references;
  RddMethodTable* table;         // completed table, null while not loaded
};

inline constexpr unsigned kMaxDrivers = 32;

struct DriverRegistry {
  RddDriver drivers[kMaxDrivers] = {};
  uint16_t count = 0;
  char* defaultName = nullptr;  // memory-manager copy, upper case
  bool defaultSet = false;
  std::span<const ClassRecord* const> classes;
};
inline DriverRegistry rddRegistry;

// Load by name: answers the completed table with one reference counted, or
// null and the failure code (1 not registered, 4 no class, 5 no
// GETFUNCTABLE, 6 GETFUNCTABLE failed, 8 super missing).
const RddMethodTable* LoadDriver(const char* name, uint16_t& failure);
// The same without counting a reference (supers).
const RddMethodTable* LoadDriverUncounted(const char* name, uint16_t& failure);
void ReleaseDriverByTable(const RddMethodTable* table);
uint16_t ReleaseDriverByName(const char* name);
// The default driver name into buffer (60 bytes); fatal 9006 when none is
// set and DBFNTX is not registered.
void DefaultDriverName(char* buffer);
bool ClassExists(const char* name);
void UnloadAllDrivers();

// A driver built as a library of its own and linked only into the programs
// that want it: its class record, the name and type it is registered under
// at start-up (before the INIT procedures run) and its native functions.
// Extensions add themselves before the machine starts (a static
// initializer of the library); the host lists their classes and natives.
struct DriverExtension {
  const ClassRecord* classRecord;
  const char* name;  // upper case
  uint16_t type;
  std::span<const NativeDef> natives;
};
void AddDriverExtension(const DriverExtension& e);
// Registers a driver whose class record is linked (RDDREGISTER without its
// checks); a second registration of a name is ignored.
void RegisterDriver(const char* name, uint16_t type);
std::span<const DriverExtension> DriverExtensions();

// Completes `table` inside a driver's GETFUNCTABLE: the super's completed
// table (or the default table) overlaid with `own`; saves the super's copy.
// Answers 0, or 8 when the super cannot be loaded.
[[nodiscard]] uint16_t CompleteTable(RddMethodTable* table, const RddMethodTable& own,
                                     RddMethodTable& super, const char* superName);

// --- Work areas ---------------------------------------------------------
inline constexpr unsigned kAreaCount = 256;

struct AreaTable {
  WorkArea** entries = nullptr;  // kAreaCount; entry 0 = the current area
  uint16_t current = 1;
  void (*poll)() = nullptr;      // the runtime's periodic service hook
  Item* pendingEvents[8] = {};   // table events for the next open (held)
};
inline AreaTable areas;

inline WorkArea* CurrentArea() { return areas.entries ? areas.entries[0] : nullptr; }
inline WorkArea* AreaAt(unsigned n) { return areas.entries && n < kAreaCount ? areas.entries[n] : nullptr; }
// Selects area n (0: the lowest free one); answers the previous number.
// n >= 256 or no free area is fatal 1101.
uint16_t SelectArea(uint16_t n);
uint16_t LowestFreeArea();

// The field named s in area n, or null.
FieldDef* FindField(const DynSymbol* s, uint16_t area);
inline uint16_t FieldIndex(const WorkArea* a, const FieldDef* f) { return static_cast<uint16_t>(f - a->fields); }
// Pushes the value of field f of area a (prepared as its type asks, then
// GetValue). Answers the status; nothing stays pushed on failure.
[[nodiscard]] uint16_t PushFieldValue(WorkArea* a, FieldDef* f);

// The default Open/Create step: fields into their chains, the alias bound,
// the area stored in the table.
[[nodiscard]] uint16_t BindArea(WorkArea* a, const OpenInfo* info);
// Closes and releases every area, then selects area 1.
void CloseAllAreas();

// Raises through the area's Error slot (subsystem filled from SysName).
[[nodiscard]] uint16_t AreaError(WorkArea* a, ErrorInfo& info);

// Start (event 20747): the area table, the database opcodes, the class
// records. End (event 20748): close everything, unload drivers, free.
void RddStart(std::span<const ClassRecord* const> classes, void (*poll)());
void RddEnd();

std::span<const NativeDef> RddNatives();
// The order functions (orders.cpp).
std::span<const NativeDef> OrderNatives();
// Shows one line of LIST and DISPLAY as `?` does; the screen library sets
// it at start (unset: a "QOUT" notice).
inline void (*listLine)(const char* text, size_t length) = nullptr;
std::span<const NativeDef> RddCopyNatives();
std::span<const NativeDef> RddLocateNatives();
// The text, structure and file commands of the language (joined in db_lang.cpp).
std::span<const NativeDef> RddTextNatives();
std::span<const NativeDef> RddStructNatives();
std::span<const NativeDef> RddInfoNatives();
std::span<const NativeDef> RddJoinNatives();
std::span<const NativeDef> RddLanguageNatives();

// Tables opened or created by the copy functions in the lowest free area;
// the current area stays selected. Null with the status of the failure
// (already raised). driver null: the default driver.
WorkArea* OpenTableArea(const char* driver, const char* file, bool shared, bool readOnly, uint16_t& status);
WorkArea* CreateTableArea(const char* driver, const char* file, std::span<const FieldSpec> fields,
                          uint16_t& status);
// Runs each() on every record of the scope as EvalRecords visits them (a
// record number, a next count, a while block, rest, a for block); stops at
// the first nonzero status and answers it. kScopeStop from each() ends the
// walk at that record and answers 0.
inline constexpr uint16_t kScopeStop = 0xFFFE;
uint16_t ForEachInScope(WorkArea* a, const EvalScope& s, uint16_t (*each)(void*), void* context);
template <typename F>
uint16_t ForEachInScope(WorkArea* a, const EvalScope& s, F&& f) {
  return ForEachInScope(a, s, [](void* c) -> uint16_t { return (*static_cast<F*>(c))(); }, static_cast<void*>(&f));
}
// Closes and releases an area opened by the two above.
uint16_t CloseTableArea(WorkArea* a);
// Installs the handlers of the database and field opcodes.
void InstallDatabaseOpcodes();

// Expressions read from index files (keys and conditions). An index this
// process created (or rebuilt from its own text) in this run is trusted;
// any other is compiled in the restricted mode (macro.h), with the
// program's own functions allowed when the program opted in with
// DBKEYFUNCTIONS(.T.). `restrictAll` (set by tools that inspect files)
// restricts every index and never allows program functions.
struct StoredKeyPolicy {
  bool programFunctions = false;
  bool restrictAll = false;
  std::vector<std::string> created;  // absolute names, upper case
};
inline StoredKeyPolicy storedKeys;
void NoteIndexCreated(const std::string& fileName);
// Compiles `text` into a block in a->result as the Compile slot does. A
// text the restricted mode refuses answers 2 with the function (or
// operator) it uses in *refused; any other failure leaves *refused empty.
[[nodiscard]] uint16_t CompileStored(WorkArea* a, const std::string& text, const std::string& fileName,
                                     std::string* refused);
// Runs the code of a compiled "{||...}" text (freeing it) into a->result;
// null code answers 2.
[[nodiscard]] uint16_t RunCompiledBlock(WorkArea* a, uint8_t* code);
// Raises the driver's error 30/1045 "key uses NAME, not evaluated" for a
// key or condition the restricted mode refused.
[[nodiscard]] uint16_t RaiseRefusedKey(WorkArea* a, const char* subSystem, const std::string& file,
                                       const std::string& refused);
// A key text that expands a macro ("&name") means nothing to another
// program, which would read the text and not the value: creation refuses
// it with 1/1046 (0 when the text is fine).
[[nodiscard]] uint16_t RefuseMacroKey(WorkArea* a, const char* subSystem, const char* file, const std::string& key);
std::span<const NativeDef> StoredKeyNatives();

// DBJOURNALSYNC(.T.): the changes of shared tables also survive a power
// loss: the journal reaches the disk before the bytes it protects, the
// files before the journal is emptied (an fsync each time).
inline bool journalSync = false;
std::span<const NativeDef> DurabilityNatives();

// Held Item helpers.
Item* HoldCopy(const Item* src);  // null for null
void ReleaseHeld(Item*& item);     // releases and clears

}  // namespace xrt
