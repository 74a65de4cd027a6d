// The class table: creating classes, adding and finding entries, names,
// ancestry, new objects and the release at shutdown.
#include "object/classes.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/raise.h"
#include "rtl/collate.h"
#include "core/array.h"
#include "core/memory.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "core/registers.h"

namespace xrt {

// Keeps the classes in one table and builds objects from them. A class is named by its handle, its
// table index plus 1, so 0 can mean no class. CreateClass appends a class, AddMethod keeps its
// entries sorted by message hash, and FindMethod looks them up through a small shared cache that
// must be emptied before entries move. NewObject deep-copies the class's instance template and
// runs its hooks. ReleaseClasses gives everything back and leaves an empty table.
void InstallClassLayer();  // dispatch.cpp

namespace {

constexpr uint32_t kTableStep = 64;
constexpr uint32_t kMethodStep = 128;

// A new empty array, held.
Item* HeldEmptyArray() {
  // NewArray leaves its result in the return slot, so whatever stood there is lost; the hold keeps
  // the array until ReleaseHeldItem.
  NewArray(0);
  return HoldItem(&ReturnSlot());
}

// The first entry whose key is not above `key` (entries run descending).
uint32_t LowerBound(const ClassDef* c, uint32_t key) {
  uint32_t lo = 0, hi = c->methodCount;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    // With keys 90 70 70 40 and 70 sought this ends at 1, the first of the equal keys, from where
    // FindMethod can scan all entries of the same hash. If no key matches, the result is where
    // such an entry belongs.
    if (c->methods[mid].key > key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// True when `test` holds for the class or an ancestor. Parents have smaller
// handles (rule 3), which also ends a walk through a wrongly set parent.
template <typename Test>
bool AnyAncestor(uint32_t handle, Test test) {
  // The class itself is tested first. A parent of 0 ends the walk, since ClassAt(0) is null.
  for (const ClassDef* c = ClassAt(handle); c; c = ClassAt(handle)) {
    if (test(*c)) return true;
    if (c->parent >= handle) break;
    handle = c->parent;
  }
  return false;
}

// Entries found by class and message, so that repeated sends skip the
// search. Emptied whenever entries move or classes come and go.
struct FoundMethod {
  const ClassDef* cls;
  const DynSymbol* message;
  MethodEntry* entry;
};
// Must stay a power of two, because FindMethod picks the slot by masking with kFoundMethods - 1.
constexpr uint32_t kFoundMethods = 256;
FoundMethod foundMethods[kFoundMethods];

void ForgetFoundMethods() {
  for (FoundMethod& f : foundMethods) f = FoundMethod{};
}

bool GrowMethods(ClassDef* c) {
  uint32_t capacity = uint32_t{c->methodCapacity} + kMethodStep;
  // The capacity is stored in 16 bits: 65500 + 128 would not fit and becomes 65535. Once that many
  // entries are in use, growth fails and AddMethod answers null.
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  if (capacity <= c->methodCount) return false;
  // The entries may move to a new block, so a MethodEntry pointer taken before this call must not
  // be used after it.
  c->methods = static_cast<MethodEntry*>(MemRealloc(c->methods, capacity * sizeof(MethodEntry)));
  c->methodCapacity = static_cast<uint16_t>(capacity);
  return true;
}

}  // namespace

ClassDef* ClassAt(uint32_t handle) {
  return handle >= 1 && handle <= classTable.count ? classTable.classes[handle - 1] : nullptr;
}

uint16_t CreateClass(uint16_t methodCapacity, DynSymbol* name) {
  if (classTable.count >= kMaxClasses) return 0;
  // Runs for the first class only, and again for the first one after ReleaseClasses has reset the
  // table.
  if (classTable.count == 0) InstallClassLayer();
  if (classTable.count == classTable.capacity) {
    classTable.capacity += kTableStep;
    // Only the array of pointers moves here; the ClassDef objects stay where they are, so pointers
    // to them remain valid.
    classTable.classes =
        static_cast<ClassDef**>(MemRealloc(classTable.classes, classTable.capacity * sizeof(ClassDef*)));
  }
  // Zeroed, so that a new class starts with no parent, no methods and no hooks. The method array
  // below is not zeroed; only its first methodCount entries may be read.
  auto* c = static_cast<ClassDef*>(MemAllocZero(sizeof(ClassDef)));
  ForgetFoundMethods();
  c->name = name;
  c->methodCapacity = methodCapacity;
  c->methods = methodCapacity ? static_cast<MethodEntry*>(MemAlloc(methodCapacity * sizeof(MethodEntry))) : nullptr;
  c->instanceTemplate = HeldEmptyArray();
  c->classData = HeldEmptyArray();
  c->fallback = MessageNotUnderstoodRoutine;
  classTable.classes[classTable.count++] = c;
  // The count after the append is the handle: the first class gets 1.
  return static_cast<uint16_t>(classTable.count);
}

MethodEntry* FindMethod(const ClassDef* c, const DynSymbol* message) {
  if (!c || !message) return nullptr;
  // Different pairs can share a slot, and the later one simply replaces the earlier; that is why
  // both the class and the message are compared before the entry is used.
  FoundMethod& found =
      foundMethods[(message->hash ^ (reinterpret_cast<uintptr_t>(c) >> 6)) & (kFoundMethods - 1)];
  if (found.cls == c && found.message == message) return found.entry;
  // Two messages can have the same hash, so all neighbours with that key are checked by message
  // pointer. Only hits are remembered; a miss is searched again next time.
  for (uint32_t i = LowerBound(c, message->hash); i < c->methodCount && c->methods[i].key == message->hash; ++i) {
    if (c->methods[i].message == message) {
      found = FoundMethod{c, message, &c->methods[i]};
      return found.entry;
    }
  }
  return nullptr;
}

MethodEntry* AddMethod(uint16_t cls, DynSymbol* message, Routine routine) {
  ClassDef* c = ClassAt(cls);
  if (!c || !message) return nullptr;
  // Only the class's own entries are looked at, not a parent's. An existing entry keeps its place
  // and other fields and just gets the new routine, so the cache stays valid.
  if (MethodEntry* e = FindMethod(c, message)) {
    e->routine = routine;
    return e;
  }
  ForgetFoundMethods();  // the entries move
  if (c->methodCount == c->methodCapacity && !GrowMethods(c)) return nullptr;
  uint32_t at = LowerBound(c, message->hash);
  // Opens the slot: with 4 entries and at = 1, the 3 entries from index 1 move up by one. The move
  // may overlap, hence memmove.
  std::memmove(c->methods + at + 1, c->methods + at, (c->methodCount - at) * sizeof(MethodEntry));
  MethodEntry& e = c->methods[at];
  // After the move the slot still holds the bytes of its former entry, so it is cleared before the
  // new fields are set.
  e = MethodEntry{};
  e.message = message;
  e.key = message->hash;
  e.routine = routine;
  ++c->methodCount;
  // Valid only until the next new method is added to this class, which may shift or reallocate the
  // entries.
  return &e;
}

const char* ClassName(uint32_t handle) {
  const ClassDef* c = ClassAt(handle);
  return c && c->name ? c->name->Name() : "";
}

bool ClassIsA(uint32_t handle, const char* name) {
  size_t n = std::strlen(name);
  // Names are compared without regard to case; the length test first keeps the loop inside both
  // strings and rules out mere prefixes.
  return AnyAncestor(handle, [&](const ClassDef& c) {
    const char* own = c.name ? c.name->Name() : "";
    if (std::strlen(own) != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (UpperChar(static_cast<uint8_t>(own[i])) != UpperChar(static_cast<uint8_t>(name[i]))) return false;
    return true;
  });
}

bool FamilyHasOwner(uint32_t handle, uint32_t owner) {
  return AnyAncestor(handle, [&](const ClassDef& c) { return c.owner == owner; });
}

uint32_t BlockIdentity(const Item& block) {
  auto* b = static_cast<const BlockRecord*>(platform::CagePtr(block.Record()->data));
  return b ? b->module : 0;
}

void DeepCopyArray(const Item& source, Item& out) {
  // Explicit work list, never native recursion; each copy is stored where it
  // belongs before the next allocation, so the collector always reaches it.
  std::unordered_map<GcRecord*, GcRecord*> copies;
  std::vector<std::pair<GcRecord*, GcRecord*>> work;
  auto copyRecord = [&](GcRecord* from, Item& into, const Item& like) {
    NewArray(from->count);
    into = ReturnSlot();
    // The assignment took the views of the fresh array, so those of the item being copied are put
    // back.
    into.v.a.selfView = like.v.a.selfView;
    into.v.a.classView = like.v.a.classView;
    GcRecord* to = into.Record();
    to->classHandle = from->classHandle;
    // Recorded before any element is copied, so an array that contains itself finds its copy here
    // and the work ends.
    copies.emplace(from, to);
    work.emplace_back(from, to);
  };
  copyRecord(source.Record(), out, source);
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    for (uint32_t i = 0; i < from->count; ++i) {
      const Item& e = from->Elements()[i];
      Item* slot = to->Elements() + i;
      if (e.type != TY_ARRAY) {
        *slot = e;
        continue;
      }
      auto found = copies.find(e.Record());
      // An array met before is not copied twice: if two elements of the source refer to the same
      // array, both elements of the copy refer to its one copy.
      if (found == copies.end()) {
        copyRecord(e.Record(), *slot, e);
      } else {
        *slot = e;
        // The slot keeps the type and views of the source item; only the reference is turned to
        // the copy.
        slot->v.a.ref = RefOf(found->second);
      }
    }
  }
}

uint16_t NewObject(uint16_t cls, Item& out) {
  ClassDef* c = ClassAt(cls);
  out.type = TY_NIL;
  if (!c) return 0;
  uint32_t result = 0;
  if (c->constructorHook) {
    // A pending result stands in for one call of the constructor hook and is cleared on use, so
    // the next object calls the hook again.
    if (c->pendingResult) {
      result = c->pendingResult;
      c->pendingResult = 0;
    } else {
      result = c->constructorHook(cls);
    }
  }
  DeepCopyArray(*c->instanceTemplate, out);
  // The copy carried over the template's class handle and views; these lines make it an object of
  // cls.
  out.Record()->classHandle = cls;
  out.v.a.selfView = 0;
  out.v.a.classView = cls;
  if (c->initHook) return c->initHook(out, result);
  return 0;
}

void ReleaseClasses() {
  // The cache points into the method arrays freed below.
  ForgetFoundMethods();
  for (uint32_t i = 0; i < classTable.count; ++i) {
    ClassDef* c = classTable.classes[i];
    if (c->methods) MemFree(c->methods);
    ReleaseHeldItem(c->instanceTemplate);
    ReleaseHeldItem(c->classData);
    MemFree(c);
  }
  if (classTable.classes) MemFree(classTable.classes);
  classTable = ClassTable{};
}

}  // namespace xrt
