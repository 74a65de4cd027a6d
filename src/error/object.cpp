// The error object: class "ERROR", its 29 messages, and the object that a
// raise hands to the error block.
//
// An error object is an array of 7 elements carrying the class:
//   1  the numeric fields, a private 12-byte owned string read and written
//      in place (u16 each, little-endian):
//        offset 0 severity, 2 genCode, 4 osCode, 6 flags, 8 tries, 10 subCode
//   2  ARGS (NIL, or an array of the arguments' values)
//   3  SUBSYSTEM   4  DESCRIPTION   5  OPERATION   6  FILENAME   (strings)
//   7  CARGO
#include <cmath>
#include <cstring>

#include "error/error.h"
#include "object/classes.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/call.h"
#include "core/stack.h"
#include "core/symbols.h"

namespace xrt {
namespace {

enum Field : uint32_t { SEVERITY = 0, GENCODE = 2, OSCODE = 4, FLAGS = 6, TRIES = 8, SUBCODE = 10 };
constexpr uint32_t kFieldBytes = 12;
enum Element : uint32_t { E_FIELDS = 1, E_ARGS, E_SUBSYSTEM, E_DESCRIPTION, E_OPERATION, E_FILENAME, E_CARGO };
constexpr uint32_t kElements = 7;

void PutField(char* fields, uint32_t at, uint16_t v) {
  fields[at] = static_cast<char>(v & 0xFF);
  fields[at + 1] = static_cast<char>(v >> 8);
}
uint16_t GetField(const char* fields, uint32_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(fields[at]) | static_cast<uint8_t>(fields[at + 1]) << 8);
}

const Item* Self() {
  const Item* self = Deref(vm.frame + 1);
  return self->type == TY_ARRAY ? self : nullptr;
}

// The field bytes of the receiver; null when the receiver does not hold
// them (a blank or hand-made object of the class), so nothing is written
// into bytes the object does not own.
char* Fields() {
  const Item* self = Self();
  if (!self || ArrayLength(*self) < E_FIELDS) return nullptr;
  const Item* f = ArrayAt(*self, E_FIELDS);
  if (f->type != TY_STRING || f->StringLength() != kFieldBytes || f->Record()->Kind() != GC_STRING) return nullptr;
  return f->Record()->Chars();
}

Item Argument() { return vm.pcount >= 1 ? *Deref(vm.frame + 2) : Item{}; }

template <uint32_t element>
uint16_t GetElement() {
  const Item* self = Self();
  if (!self || !ArrayGet(*self, element, ReturnSlot())) ReturnSlot().type = TY_NIL;
  return 0;
}

template <uint32_t at>
uint16_t GetNumber() {
  const char* f = Fields();
  ReturnLong(f ? static_cast<int16_t>(GetField(f, at)) : 0);
  return 0;
}

template <uint16_t bit>
uint16_t GetFlag() {
  const char* f = Fields();
  SetReturnLogical(f && (GetField(f, FLAGS) & bit));
  return 0;
}

// Stores the argument when `accept` holds for it; answers the argument.
template <uint32_t element, bool (*accept)(const Item&)>
uint16_t SetElement() {
  Item value = Argument();
  const Item* self = Self();
  if (self && accept(value)) (void)ArraySet(*self, element, value);
  ReturnSlot() = value;
  return 0;
}

bool IsText(const Item& v) { return v.IsString(); }
bool IsArray(const Item& v) { return v.type == TY_ARRAY; }
bool IsNotNil(const Item& v) { return v.type != TY_NIL; }

// A numeric argument of 0 or more, truncated, as its low 16 bits.
bool FieldValue(const Item& v, uint16_t& out) {
  if (v.type == TY_INTEGER && v.v.i >= 0) {
    out = static_cast<uint16_t>(v.v.i);
    return true;
  }
  if (v.type == TY_DOUBLE && std::isfinite(v.v.d) && v.v.d >= 0) {
    out = static_cast<uint16_t>(std::fmod(std::trunc(v.v.d), 65536.0));
    return true;
  }
  return false;
}

// Stores a numeric field (for genCode also the code's standard text as
// DESCRIPTION); any other argument raises an argument error whose answer
// becomes the assignment's result.
uint16_t SetNumberAt(uint32_t at, bool describe) {
  Item value = Argument();
  uint16_t n;
  if (!FieldValue(value, n)) return ArgumentError("ERROR", 0, EF_SUBSTITUTE);
  if (char* f = Fields()) {
    PutField(f, at, n);
    const Item* self = Self();
    if (describe && ArrayLength(*self) >= E_DESCRIPTION) {
      const char* text = StandardDescription(n);
      MakeString(*ArrayAt(*self, E_DESCRIPTION), text, static_cast<uint32_t>(std::strlen(text)));
    }
  }
  ReturnSlot() = value;
  return 0;
}

template <uint32_t at>
uint16_t SetNumber() {
  return SetNumberAt(at, false);
}

uint16_t SetGenCode() { return SetNumberAt(GENCODE, true); }

template <uint16_t bit>
uint16_t SetFlag() {
  Item value = Argument();
  if (value.type != TY_LOGICAL) {
    ReturnSlot().type = TY_NIL;
    return 0;
  }
  if (char* f = Fields()) {
    uint16_t flags = GetField(f, FLAGS);
    PutField(f, FLAGS, static_cast<uint16_t>(value.v.i ? flags | bit : flags & ~bit));
  }
  ReturnSlot() = value;
  return 0;
}

uint16_t ErrorClassName() {
  SetReturnString("ERROR");
  return 0;
}

struct Message {
  const char* name;
  NativeFn routine;
};

// In the order of registration.
constexpr Message kMessages[] = {
    {"CLASSNAME", ErrorClassName},
    {"SUBSYSTEM", GetElement<E_SUBSYSTEM>},
    {"SUBCODE", GetNumber<SUBCODE>},
    {"GENCODE", GetNumber<GENCODE>},
    {"OSCODE", GetNumber<OSCODE>},
    {"SEVERITY", GetNumber<SEVERITY>},
    {"CANDEFAULT", GetFlag<EF_DEFAULT>},
    {"CANRETRY", GetFlag<EF_RETRY>},
    {"CANSUBSTITUTE", GetFlag<EF_SUBSTITUTE>},
    {"OPERATION", GetElement<E_OPERATION>},
    {"DESCRIPTION", GetElement<E_DESCRIPTION>},
    {"FILENAME", GetElement<E_FILENAME>},
    {"ARGS", GetElement<E_ARGS>},
    {"TRIES", GetNumber<TRIES>},
    {"CARGO", GetElement<E_CARGO>},
    {"_SUBSYSTEM", SetElement<E_SUBSYSTEM, IsText>},
    {"_SUBCODE", SetNumber<SUBCODE>},
    {"_GENCODE", SetGenCode},
    {"_OSCODE", SetNumber<OSCODE>},
    {"_SEVERITY", SetNumber<SEVERITY>},
    {"_CANDEFAULT", SetFlag<EF_DEFAULT>},
    {"_CANRETRY", SetFlag<EF_RETRY>},
    {"_CANSUBSTITUTE", SetFlag<EF_SUBSTITUTE>},
    {"_OPERATION", SetElement<E_OPERATION, IsText>},
    {"_DESCRIPTION", SetElement<E_DESCRIPTION, IsText>},
    {"_FILENAME", SetElement<E_FILENAME, IsText>},
    {"_ARGS", SetElement<E_ARGS, IsArray>},
    {"_TRIES", SetNumber<TRIES>},
    {"_CARGO", SetElement<E_CARGO, IsNotNil>},
};
static_assert(std::size(kMessages) == 29);

void PutText(const Item& object, uint32_t element, const char* text) {
  MakeString(*ArrayAt(object, element), text, static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace

uint16_t ErrorClass() {
  if (ClassAt(errors.errorClass)) return errors.errorClass;
  uint16_t cls = CreateClass(std::size(kMessages), FindOrCreateSymbol("ERROR"));
  for (const Message& m : kMessages) (void)AddMethod(cls, FindOrCreateSymbol(m.name), Routine{m.routine, 0});
  errors.errorClass = cls;
  return cls;
}

void MakeErrorObject(const ErrorInfo& info, const Item* args, uint16_t count, Item& out) {
  uint16_t cls = ErrorClass();
  // Each new value is stored into the object (reachable through `out`)
  // before the next allocation.
  NewArray(kElements);
  out = ReturnSlot();
  out.Record()->classHandle = cls;
  out.v.a.classView = cls;
  char* f = NewString(kFieldBytes);
  PutField(f, SEVERITY, info.severity);
  PutField(f, GENCODE, info.genCode);
  PutField(f, OSCODE, info.osCode);
  PutField(f, FLAGS, info.flags);
  PutField(f, TRIES, info.tries);
  PutField(f, SUBCODE, info.subCode);
  *ArrayAt(out, E_FIELDS) = ReturnSlot();
  PutText(out, E_SUBSYSTEM, info.subSystem ? info.subSystem : "");
  PutText(out, E_DESCRIPTION, info.description ? info.description : "");
  PutText(out, E_OPERATION, info.operation ? info.operation : "");
  PutText(out, E_FILENAME, info.filename ? info.filename : "");
  if (count > 0) {
    NewArray(count);
    Item list = ReturnSlot();
    // Values, not references: the object may outlive the frames they name.
    for (uint16_t i = 0; i < count; ++i) *ArrayAt(list, i + 1u) = *Deref(const_cast<Item*>(args + i));
    *ArrayAt(out, E_ARGS) = list;
  }
  ReturnSlot().type = TY_NIL;
}

}  // namespace xrt
