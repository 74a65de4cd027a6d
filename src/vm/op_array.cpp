// Array access, assignment and construction; AADD as opcode and function.
#include <vector>

#include "error/error.h"
#include "core/array.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Error words: "array access" (4), "array assign" (5) and "AADD" (59).
constexpr uint16_t kGetType = MakeErrorWord(4, 1, 2, false, true);      // 0x9044
constexpr uint16_t kGetZero = MakeErrorWord(4, 2, 2, true, true);       // 0xD084
constexpr uint16_t kGetBound = MakeErrorWord(4, 2, 0, false, false);    // 0x0084
constexpr uint16_t kGetNType = MakeErrorWord(4, 1, 1, false, true);     // 0x8844
constexpr uint16_t kPutType = MakeErrorWord(5, 1, 3, false, false);     // 0x1845
constexpr uint16_t kPutZero = MakeErrorWord(5, 2, 3, true, false);      // 0x5885
constexpr uint16_t kPutBound = MakeErrorWord(5, 2, 0, false, false);    // 0x0085
constexpr uint16_t kPutNType = MakeErrorWord(5, 1, 2, false, false);    // 0x1045
constexpr uint16_t kAaddType = MakeErrorWord(59, 1, 2, false, true);    // 0x907B
constexpr uint16_t kAaddGrow = MakeErrorWord(59, 2, 2, false, true);    // 0x90BB
static_assert(kGetType == 0x9044 && kGetZero == 0xD084 && kGetBound == 0x0084 && kGetNType == 0x8844);
static_assert(kPutType == 0x1845 && kPutZero == 0x5885 && kPutBound == 0x0085 && kPutNType == 0x1045);
static_assert(kAaddType == 0x907B && kAaddGrow == 0x90BB);

constexpr uint32_t kBeyond = 0xFFFFFFFF;  // an index above every count

// The index operand: an integer, or a double truncated (converted in place
// so that an error shows the integer). Negative indexes lie beyond every
// count. False for any other type.
bool IndexOf(Item& it, uint32_t& index) {
  if (it.type == TY_DOUBLE) {
    double d = it.v.d;
    if (!(d > -2147483649.0 && d < 2147483648.0)) {
      index = kBeyond;
      return true;
    }
    it.type = TY_INTEGER;
    it.width = 10;
    it.decimals = 0;
    it.v.i = static_cast<int32_t>(d);
  } else if (it.type != TY_INTEGER) {
    return false;
  }
  index = it.v.i < 0 ? kBeyond : static_cast<uint32_t>(it.v.i);
  return true;
}

// Element i (1-based) of an array, or null for 0 and indexes past the count.
Item* ElementAt(const Item& array, uint32_t i) {
  GcRecord* r = array.Record();
  return i - 1 < r->count ? r->Elements() + (i - 1) : nullptr;
}

uint16_t ReadOperand() {
  uint16_t n = ReadU16(vm.ip);
  vm.ip += 2;
  return n;
}

// array, index -> element
uint16_t OpArrayGet() {
  Item* array = stack.top - 1;
  uint32_t i;
  if (array->type != TY_ARRAY || !IndexOf(*stack.top, i)) return kGetType;
  Item* e = ElementAt(*array, i);
  if (!e) return i == 0 ? kGetZero : kGetBound;
  *array = *e;
  Pop();
  return 0;
}

// array -> element n
uint16_t OpArrayGetN() {
  uint16_t i = ReadOperand();
  if (stack.top->type != TY_ARRAY) return kGetNType;
  Item* e = ElementAt(*stack.top, i);
  if (!e) return kGetBound;
  *stack.top = *e;
  return 0;
}

// value, array, index ->
uint16_t OpArrayPut() {
  Item* array = stack.top - 1;
  uint32_t i;
  if (array->type != TY_ARRAY || !IndexOf(*stack.top, i)) return kPutType;
  Item* e = ElementAt(*array, i);
  if (!e) return i == 0 ? kPutZero : kPutBound;
  StoreElement(*e, array[-1]);
  stack.top -= 3;
  return 0;
}

// value, array ->
uint16_t OpArrayPutN() {
  uint16_t i = ReadOperand();
  if (stack.top->type != TY_ARRAY) return kPutNType;
  Item* e = ElementAt(*stack.top, i);
  if (!e) return kPutBound;
  StoreElement(*e, stack.top[-1]);
  stack.top -= 2;
  return 0;
}

// d1 ... dn -> nested arrays
uint16_t OpArrayDim() {
  uint16_t n = ReadOperand();
  Item* first = stack.top - n + 1;
  std::vector<uint32_t> dims(n);
  for (uint16_t k = 0; k < n; ++k) dims[k] = DimensionOf(first[k]);
  stack.top -= n;
  NewNestedArray(dims);
  PushItem(ReturnSlot());
  return 0;
}

// x1 ... xn -> {x1, ..., xn}
uint16_t OpArrayLit() {
  uint16_t n = ReadOperand();
  NewArray(n);  // the elements stay on the stack, reachable, meanwhile
  Item* first = stack.top - n + 1;
  Item* e = ReturnSlot().Record()->Elements();
  for (uint16_t k = 0; k < n; ++k) StoreElement(e[k], first[k]);
  stack.top -= n;
  PushItem(ReturnSlot());
  return 0;
}

// Appends v to a; answers 0, or the error word of the failure.
uint16_t Append(const Item& a, const Item& v) {
  if (a.type != TY_ARRAY) return kAaddType;
  if (!ArrayCanGrow(a, 1)) return kAaddGrow;
  ArrayGrow(a, 1);
  StoreElement(*ArrayAt(a, ArrayLength(a)), v);
  return 0;
}

// array, value -> value
uint16_t OpAadd() {
  if (uint16_t s = Append(stack.top[-1], *stack.top)) return s;
  stack.top[-1] = *stack.top;
  Pop();
  return 0;
}

const Item* Argument(int n) {
  static const Item nil{};
  return n <= vm.pcount ? Deref(vm.frame + 1 + n) : &nil;
}

}  // namespace

uint16_t ARRAY() {
  std::vector<uint32_t> dims(vm.pcount);
  for (uint16_t k = 0; k < vm.pcount; ++k) dims[k] = DimensionOf(*Argument(k + 1));
  NewNestedArray(dims);
  return 0;
}

uint16_t AADD() {
  Item v = *Argument(2);
  uint16_t s = Append(*Argument(1), v);
  if (s == kAaddType) return ArgumentError("BASE", 1000 + (s & 0x7FF), EF_SUBSTITUTE);
  if (s) return RaiseArgumentError(2, "BASE", 1000 + (s & 0x7FF), EF_SUBSTITUTE);
  ReturnSlot() = v;
  return 0;
}

void InstallArrayOpcodes() {
  InstallOpcode(OP_ARRAYGET, OpArrayGet);
  InstallOpcode(OP_ARRAYGETN, OpArrayGetN);
  InstallOpcode(OP_ARRAYPUT, OpArrayPut);
  InstallOpcode(OP_ARRAYPUTN, OpArrayPutN);
  InstallOpcode(OP_ARRAYDIM, OpArrayDim);
  InstallOpcode(OP_ARRAYLIT, OpArrayLit);
  InstallOpcode(OP_AADD, OpAadd);
}

}  // namespace xrt
