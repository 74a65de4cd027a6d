#pragma once
// Run-time classes: the class table, method entries, message dispatch for
// SEND, and the routines that entries run (data accessors, delegation,
// properties, CLASSNAME and CLASSH).
//
// Objects are arrays whose record carries a class handle; an object Item's
// class view names the class its messages are looked up in (normally its own
// class; the parent after SUPERSELF; the defining class while a delegated
// method or a property runs).
//
// Class table rules:
//  1. A class handle is the class's position in the table, from 1; 0 is no
//     class. Classes are never removed before the machine is released.
//  2. A class's entries are sorted by key (the message symbol's hash),
//     descending; entries with equal keys are told apart by their message
//     symbol, so every message has at most one entry.
//  3. A parent always has a smaller handle than its subclasses, so walking
//     the ancestors ends.
//  4. Templates and class data are held Items (collector roots).
#include <cstdint>

#include "core/functions.h"
#include "core/item.h"

namespace xrt {

struct DynSymbol;

// What an entry runs: a native routine, or else a function id (a pcode or
// native function of a symbol; 0 = nothing).
struct Routine {
  NativeFn native = nullptr;
  uint32_t function = 0;
  bool Empty() const { return !native && !function; }
};

// Entry kinds.
enum : int8_t { KIND_METHOD = 0, KIND_INSTANCE = 1, KIND_CLASSDATA = 2 };
// Entry scopes.
enum : int8_t { SCOPE_OPEN = 0, SCOPE_OWNER = 1, SCOPE_FAMILY = 2 };

struct MethodEntry {
  DynSymbol* message;
  uint32_t key;             // the message symbol's hash
  Routine routine;
  int8_t scope;
  int8_t kind;              // properties: what they stand for; data: 0 instance, 1 class
  uint16_t dataIndex;       // element of the instance or class data, from 1; 0 unresolved
  uint16_t definingClass;
  uint32_t definingOwner;
  DynSymbol* targetSymbol;  // properties: the member they stand for
  Routine target;           // delegating entries: what they run
};

struct ClassDef {
  DynSymbol* name;
  MethodEntry* methods;
  uint16_t methodCount;
  uint16_t methodCapacity;
  uint32_t owner;           // module identity of the defining code; 0 = none
  uint16_t parent;
  Item* instanceTemplate;   // held array: a new object is a deep copy of it
  Item* classData;          // held array shared by all objects of the class
  // Extension points for native code: the constructor answers a 32-bit
  // result for each new object; the init hook then answers the object to
  // give (in the return slot) from the object and that result.
  uint32_t (*constructorHook)(uint16_t cls);
  uint16_t (*initHook)(const Item& object, uint32_t result);
  uint32_t pendingResult;   // a constructor result kept for the next creation
  NativeFn fallback;        // for messages the class does not answer
};

struct ClassTable {
  ClassDef** classes = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};
inline ClassTable classTable;

inline constexpr uint32_t kMaxClasses = 0xFFFF;

// Creates a class; answers its handle, or 0 when the table is full. The
// first creation installs SUPERSELF (a different handler found there is the
// fatal error 30).
uint16_t CreateClass(uint16_t methodCapacity, DynSymbol* name);
// The class of a handle, or null for 0 and handles beyond the table.
ClassDef* ClassAt(uint32_t handle);
// Adds an entry or replaces the routine of the message's entry; answers the
// entry (valid until the next addition to the class).
MethodEntry* AddMethod(uint16_t cls, DynSymbol* message, Routine routine);
MethodEntry* FindMethod(const ClassDef* c, const DynSymbol* message);
// The class's name, or "" for an unknown handle.
const char* ClassName(uint32_t handle);
// True when the class or an ancestor has the name (case-insensitive).
bool ClassIsA(uint32_t handle, const char* name);
// True when the class or an ancestor has the owner.
bool FamilyHasOwner(uint32_t handle, uint32_t owner);
// The module identity of a block: its module base.
uint32_t BlockIdentity(const Item& block);

// The method lookup of SEND: always answers a routine to run in the frame.
NativeFn Dispatch(Item* frame);
// Runs a routine in the running frame.
[[nodiscard]] uint16_t RunRoutine(const Routine& routine);

// A new object of the class into `out` (a held or stack Item): a deep copy
// of the template carrying the class. Answers 0, or the status of a hook.
[[nodiscard]] uint16_t NewObject(uint16_t cls, Item& out);
// Deep copy of an array into `out`: nested arrays copied once each (shared
// and cyclic structure kept), classes kept.
void DeepCopyArray(const Item& source, Item& out);

// Routines of entries; they run as native functions in the message's frame.
uint16_t MessageNotUnderstoodRoutine();
uint16_t ReadOnlyRoutine();
uint16_t InstanceGetter();
uint16_t InstanceSetter();
uint16_t ClassDataGetter();
uint16_t ClassDataSetter();
uint16_t DelegateRoutine();        // kind 0: the target's result is the answer
uint16_t DelegateNoResultRoutine();  // kind 1: the answer is NIL
uint16_t AnswerSelfRoutine();
uint16_t DoNothingRoutine();
uint16_t RunProperty();
uint16_t ClassNameRoutine();
uint16_t ClassHRoutine();

// Frees every class's methods and the table, releases the held templates
// and forgets the class layer (machine release).
void ReleaseClasses();

}  // namespace xrt
