// Comparison, logical and arithmetic operators.
//
// Two-operand operators take the left operand from the Item below the top and
// the right one from the top, leave the result in the left operand's place and
// pop the top; unary operators work on the top in place. A wrong operand
// returns the operator's error word with both operands still on the stack, so
// the error block sees them and may substitute the result.
//
// Rules kept here:
//  1. Integer + integer and integer comparisons are tested first and cost no
//     call (the loop has its own shortcut for the common range; these
//     handlers decide every case).
//  2. The memo bit is cleared from both operands of the comparisons, ADD and
//     SUB, so memo and string values mix freely.
//  3. Integer, date and double operands of different types meet as doubles
//     (the non-doubles converted in place, decimals 0); other mismatches fail.
//  4. New strings are allocated before the top is popped: both operands stay
//     collector roots until the result is in place.
#include <cmath>
#include <cstring>

#include "error/error.h"
#include "rtl/collate.h"
#include "rtl/numbers.h"
#include "vm/inline.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Error words of the operators: genCode 1, canSubstitute, the operand count.
constexpr uint16_t kErrExactEq = 0x9046;  // "=="
constexpr uint16_t kErrEq = 0x9047;       // "="
constexpr uint16_t kErrNe = 0x9048;       // "<>"
constexpr uint16_t kErrLt = 0x9049;       // "<"
constexpr uint16_t kErrLe = 0x904A;       // "<="
constexpr uint16_t kErrGt = 0x904B;       // ">"
constexpr uint16_t kErrGe = 0x904C;       // ">="
constexpr uint16_t kErrNot = 0x884D;      // ".NOT."
constexpr uint16_t kErrAnd = 0x904E;      // ".AND."
constexpr uint16_t kErrOr = 0x904F;       // ".OR."
constexpr uint16_t kErrNegate = 0x8850;   // "-", one operand
constexpr uint16_t kErrAdd = 0x9051;      // "+"
constexpr uint16_t kErrSub = 0x9052;      // "-"
constexpr uint16_t kErrMul = 0x9053;      // "*"
constexpr uint16_t kErrDiv = 0x9054;      // "/"
constexpr uint16_t kErrMod = 0x9055;      // "%"
constexpr uint16_t kErrInc = 0x8856;      // "++"
constexpr uint16_t kErrDec = 0x8857;      // "--"
constexpr uint16_t kErrPower = 0x9058;    // "^"
// A zero divisor: genCode 5.
constexpr uint16_t kErrDivZero = 0x9154;
constexpr uint16_t kErrModZero = 0x9155;
// A string result too long to allocate: genCode 3.
constexpr uint16_t kErrAddOverflow = MakeErrorWord(17, 3, 2, false, true);
constexpr uint16_t kErrSubOverflow = MakeErrorWord(18, 3, 2, false, true);
static_assert(kErrDivZero == MakeErrorWord(20, 5, 2, false, true));

constexpr uint16_t kMaxDecimals = 9;

inline uint16_t MaxDecimals(uint16_t a, uint16_t b) {
  uint16_t d = a > b ? a : b;
  return d > kMaxDecimals ? kMaxDecimals : d;
}

// Rule 3: makes both operands doubles when both are integer, date or double.
bool Unify(Item* a, Item* b) {
  if (!(a->type & kIntDateDoubleMask) || !(b->type & kIntDateDoubleMask)) return false;
  for (Item* it : {a, b})
    if (it->type != TY_DOUBLE) PutDouble(it, it->v.i, 0);
  return true;
}

inline bool IsIntOrDouble(const Item* it) { return it->type == TY_INTEGER || it->type == TY_DOUBLE; }
inline double AsDouble(const Item* it) { return it->type == TY_INTEGER ? it->v.i : it->v.d; }
inline uint16_t DecimalsOf(const Item* it) { return it->type == TY_INTEGER ? 0 : it->decimals; }

// ---------------------------------------------------------------------------
// Comparisons

// Orders left against right: mode exact compares bytes and every length
// difference; mode ordered uses the collation, an empty right operand equals
// anything, and without SET EXACT a longer left operand that starts with the
// right one is equal.
int CompareStrings(const Item& left, const Item& right, bool exact) {
  uint32_t l = left.StringLength(), r = right.StringLength();
  uint32_t m = l < r ? l : r;
  if (m == 0) {
    if (l == r) return 0;
    if (exact) return l < r ? -1 : 1;
    return r == 0 ? 0 : -1;
  }
  const char* a = StringBytes(left);
  const char* b = StringBytes(right);
  int c;
  if (exact) {
    c = std::memcmp(a, b, m);
    c = (c > 0) - (c < 0);
  } else {
    c = CollateCompare(a, b, l, r);
  }
  if (c) return c;
  if (l < r) return -1;
  return (exact || SetExact()) && l > r ? 1 : 0;
}

enum Rel : uint8_t { REL_EXACTEQ, REL_EQ, REL_NE, REL_LT, REL_LE, REL_GT, REL_GE };
constexpr uint16_t kCompareError[] = {kErrExactEq, kErrEq, kErrNe, kErrLt, kErrLe, kErrGt, kErrGe};

template <Rel R, class T>
inline bool Test(T x, T y) {
  if constexpr (R == REL_EXACTEQ || R == REL_EQ) return x == y;
  else if constexpr (R == REL_NE) return x != y;
  else if constexpr (R == REL_LT) return x < y;
  else if constexpr (R == REL_LE) return x <= y;
  else if constexpr (R == REL_GT) return x > y;
  else return x >= y;
}

// The comparisons other than integer against integer. Answers false when the
// rules give no result for the operands.
template <Rel R>
bool CompareSlow(Item* a, Item* b, bool& result) {
  a->type &= ~MEMO_BIT;
  b->type &= ~MEMO_BIT;
  if (a->type == TY_NIL || b->type == TY_NIL) {
    if constexpr (R >= REL_LT) return false;
    bool both = a->type == b->type;
    result = R == REL_NE ? !both : both;
    return true;
  }
  if (a->type != b->type) {
    if (!Unify(a, b)) return false;
    result = Test<R>(a->v.d, b->v.d);
    return true;
  }
  switch (a->type) {
    case TY_INTEGER:
    case TY_DATE:
    case TY_LOGICAL:
      result = Test<R>(a->v.i, b->v.i);
      return true;
    case TY_DOUBLE:
      result = Test<R>(a->v.d, b->v.d);
      return true;
    case TY_STRING:
      if constexpr (R == REL_EXACTEQ)
        result = a->StringLength() == b->StringLength() && CompareStrings(*a, *b, true) == 0;
      else
        result = Test<R>(CompareStrings(*a, *b, false), 0);
      return true;
    case TY_ARRAY:
      if constexpr (R != REL_EXACTEQ) return false;
      result = a->v.ref == b->v.ref;
      return true;
    default:
      return false;
  }
}

template <Rel R>
uint16_t OpCompare() {
  Item* b = stack.top;
  Item* a = b - 1;
  bool result;
  if (a->type == TY_INTEGER && b->type == TY_INTEGER) [[likely]] {
    result = Test<R>(a->v.i, b->v.i);
  } else if (!CompareSlow<R>(a, b, result)) {
    return kCompareError[R];
  }
  PutLogical(a, result);
  stack.top = a;
  return 0;
}

// ---------------------------------------------------------------------------
// Logical operators

uint16_t OpNot() {
  Item* a = stack.top;
  if (a->type != TY_LOGICAL) return kErrNot;
  a->v.i = !a->v.i;
  return 0;
}

uint16_t OpAnd() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (a->type != TY_LOGICAL || b->type != TY_LOGICAL) return kErrAnd;
  a->v.i = a->v.i && b->v.i;
  stack.top = a;
  return 0;
}

uint16_t OpOr() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (a->type != TY_LOGICAL || b->type != TY_LOGICAL) return kErrOr;
  a->v.i = a->v.i || b->v.i;
  stack.top = a;
  return 0;
}

// ---------------------------------------------------------------------------
// ADD and SUB

// Left string and right string into one new string in the left operand's
// place; SUB moves the left operand's trailing blanks behind the right one.
// Without blanks to move this is an append, which reuses the spare room of
// a string built by earlier appends (so a loop of appends costs linear time).
uint16_t Concatenate(Item* a, Item* b, bool moveBlanks, uint16_t overflow) {
  uint32_t l = a->StringLength(), r = b->StringLength();
  if (r == 0) {
    stack.top = a;
    return 0;
  }
  if (l == 0) {
    *a = *b;
    stack.top = a;
    return 0;
  }
  if (uint64_t{l} + r > kMaxStringLength) return overflow;
  uint32_t kept = moveBlanks ? static_cast<uint32_t>(TrimRightLength(StringBytes(*a), l)) : l;
  if (kept == l) {
    ConcatStrings(*a, StringBytes(*b), r);
  } else {
    char* out = NewString(l + r);
    std::memcpy(out, StringBytes(*a), kept);
    std::memcpy(out + kept, StringBytes(*b), r);
    std::memset(out + kept + r, ' ', l - kept);
  }
  *a = ReturnSlot();
  stack.top = a;
  return 0;
}

inline int32_t DaysOf(const Item* it) { return it->type == TY_DOUBLE ? IntOf(*it) : it->v.i; }
inline int32_t WrapAdd(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

// Integer sums from -2,147,483,648 to 2,147,483,646 stay integers (width
// unchanged); anything else becomes a double with SET DECIMALS.
inline void IntegerSum(Item* a, int64_t s) {
  if (s >= INT32_MIN && s <= 2147483646) a->v.i = static_cast<int32_t>(s);
  else PutDouble(a, static_cast<double>(s), SetDecimals());
}

// Two operands of one type without a sum or difference (logicals, NILs,
// arrays, blocks): the left operand is the result and the right one is
// dropped. References are refused instead: a pointer into a frame or the
// memvar table must not go on as a value.
inline bool NoSumKeepsLeft(const Item* a) { return !a->IsRef(); }

uint16_t AddSlow(Item* a, Item* b) {
  a->type &= ~MEMO_BIT;
  b->type &= ~MEMO_BIT;
  if (a->type == TY_DATE && (b->type & kIntDateDoubleMask)) {
    a->v.i = WrapAdd(a->v.i, DaysOf(b));
    stack.top = a;
    return 0;
  }
  if (a->type != b->type && !Unify(a, b)) return kErrAdd;
  switch (a->type) {
    case TY_INTEGER:
      IntegerSum(a, int64_t{a->v.i} + b->v.i);
      break;
    case TY_DOUBLE:
      PutDouble(a, a->v.d + b->v.d, MaxDecimals(a->decimals, b->decimals));
      break;
    case TY_STRING:
      return Concatenate(a, b, false, kErrAddOverflow);
    default:
      if (!NoSumKeepsLeft(a)) return kErrAdd;
      break;
  }
  stack.top = a;
  return 0;
}

uint16_t OpAdd() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (a->type == TY_INTEGER && b->type == TY_INTEGER) [[likely]] {
    int64_t s = int64_t{a->v.i} + b->v.i;
    if (s >= INT32_MIN && s <= 2147483646) [[likely]] {
      a->v.i = static_cast<int32_t>(s);
      stack.top = a;
      return 0;
    }
  }
  return AddSlow(a, b);
}

uint16_t SubSlow(Item* a, Item* b) {
  a->type &= ~MEMO_BIT;
  b->type &= ~MEMO_BIT;
  if (a->type == TY_DATE && (b->type & kIntDateDoubleMask)) {
    if (b->type == TY_DATE) {
      // Days between; only impossible day numbers leave the integer range.
      int64_t days = int64_t{a->v.i} - b->v.i;
      if (days < INT32_MIN || days > INT32_MAX) {
        PutDouble(a, static_cast<double>(days), 0);
      } else {
        a->type = TY_INTEGER;
        a->width = 10;
        a->decimals = 0;
        a->v.i = static_cast<int32_t>(days);
      }
    } else {
      a->v.i = WrapAdd(a->v.i, static_cast<int32_t>(0u - static_cast<uint32_t>(DaysOf(b))));
    }
    stack.top = a;
    return 0;
  }
  if (a->type != b->type && !Unify(a, b)) return kErrSub;
  switch (a->type) {
    case TY_INTEGER: {
      int64_t d = int64_t{a->v.i} - b->v.i;
      if (d >= -2147483647 && d <= INT32_MAX) a->v.i = static_cast<int32_t>(d);
      else PutDouble(a, static_cast<double>(d), MaxDecimals(a->decimals, b->decimals));
      break;
    }
    case TY_DOUBLE:
      PutDouble(a, a->v.d - b->v.d, MaxDecimals(a->decimals, b->decimals));
      break;
    case TY_STRING:
      return Concatenate(a, b, true, kErrSubOverflow);
    default:
      if (!NoSumKeepsLeft(a)) return kErrSub;
      break;
  }
  stack.top = a;
  return 0;
}

uint16_t OpSub() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (a->type == TY_INTEGER && b->type == TY_INTEGER) [[likely]] {
    int64_t d = int64_t{a->v.i} - b->v.i;
    if (d >= -2147483647 && d <= INT32_MAX) [[likely]] {
      a->v.i = static_cast<int32_t>(d);
      stack.top = a;
      return 0;
    }
  }
  return SubSlow(a, b);
}

// ---------------------------------------------------------------------------
// MUL, DIV, MOD, POWER: integer and double operands, a double result.

inline void DoubleResult(Item* a, double x, uint16_t decimals) {
  PutDouble(a, x, decimals);
  stack.top = a;
}

uint16_t OpMul() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsIntOrDouble(a) || !IsIntOrDouble(b)) return kErrMul;
  uint16_t decimals = static_cast<uint16_t>(DecimalsOf(a) + DecimalsOf(b));
  DoubleResult(a, AsDouble(a) * AsDouble(b), decimals > kMaxDecimals ? kMaxDecimals : decimals);
  return 0;
}

uint16_t OpDiv() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsIntOrDouble(a) || !IsIntOrDouble(b)) return kErrDiv;
  double y = AsDouble(b);
  if (y == 0.0) return kErrDivZero;
  DoubleResult(a, AsDouble(a) / y, SetDecimals());
  return 0;
}

uint16_t OpMod() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsIntOrDouble(a) || !IsIntOrDouble(b)) return kErrMod;
  double y = AsDouble(b);
  if (y == 0.0) return kErrModZero;
  DoubleResult(a, std::fmod(AsDouble(a), y), SetDecimals());
  return 0;
}

// An integral exponent multiplies out by repeated squaring; any other goes
// through pow, so that 2 ^ 0.5 is the square root and not 2 ^ 0.
double Power(double x, double y) {
  if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0) return PowerInt(x, static_cast<int32_t>(y));
  return std::pow(x, y);
}

uint16_t OpPower() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsIntOrDouble(a) || !IsIntOrDouble(b)) return kErrPower;
  double x = AsDouble(a), y = AsDouble(b);
  double r = x == 0.0 ? 0.0 : y == 0.0 ? 1.0 : Power(x, y);
  DoubleResult(a, r, SetDecimals());
  return 0;
}

// ---------------------------------------------------------------------------
// Unary arithmetic

uint16_t OpNegate() {
  Item* a = stack.top;
  if (a->type == TY_DOUBLE) {
    a->v.d = -a->v.d;
  } else if (a->type == TY_INTEGER) {
    // The one integer without a negative counterpart moves to double.
    if (a->v.i == INT32_MIN) PutDouble(a, 2147483648.0, a->decimals);
    else a->v.i = -a->v.i;
  } else {
    return kErrNegate;
  }
  a->width = 0;
  return 0;
}

template <int Step>
uint16_t OpStep() {
  Item* a = stack.top;
  constexpr int32_t kEdge = Step > 0 ? INT32_MAX : INT32_MIN;
  if (a->type == TY_INTEGER || a->type == TY_DATE) {
    if (a->v.i == kEdge) PutDouble(a, double{kEdge} + Step, 0);
    else a->v.i += Step;
  } else if (a->type == TY_DOUBLE) {
    a->v.d += Step;
  } else {
    return Step > 0 ? kErrInc : kErrDec;
  }
  return 0;
}

}  // namespace

void InstallOperatorOpcodes() {
  InstallOpcode(OP_EXACTEQ, OpCompare<REL_EXACTEQ>);
  InstallOpcode(OP_EQ, OpCompare<REL_EQ>);
  InstallOpcode(OP_NE, OpCompare<REL_NE>);
  InstallOpcode(OP_LT, OpCompare<REL_LT>);
  InstallOpcode(OP_LE, OpCompare<REL_LE>);
  InstallOpcode(OP_GT, OpCompare<REL_GT>);
  InstallOpcode(OP_GE, OpCompare<REL_GE>);
  InstallOpcode(OP_NOT, OpNot);
  InstallOpcode(OP_AND, OpAnd);
  InstallOpcode(OP_OR, OpOr);
  InstallOpcode(OP_NEGATE, OpNegate);
  InstallOpcode(OP_ADD, OpAdd);
  InstallOpcode(OP_SUB, OpSub);
  InstallOpcode(OP_MUL, OpMul);
  InstallOpcode(OP_DIV, OpDiv);
  InstallOpcode(OP_MOD, OpMod);
  InstallOpcode(OP_POWER, OpPower);
  InstallOpcode(OP_INC, OpStep<1>);
  InstallOpcode(OP_DEC, OpStep<-1>);
}

}  // namespace xrt
