// Built-in functions compiled as one-byte opcodes: numbers, types and the
// console position. The string and date functions are in op_strings.cpp and
// op_dates.cpp. A wrong argument returns the function's error word with every
// argument still on the stack.
#include <cmath>
#include <cstring>

#include "rtl/collate.h"
#include "rtl/numbers.h"
#include "core/array.h"
#include "vm/inline.h"
#include "rtl/settings.h"
#include "vm/vm.h"

namespace xrt {

void PutString(Item* out, const char* bytes, uint32_t length) {
  char* buf = NewString(length);
  if (length) std::memcpy(buf, bytes, length);
  *out = ReturnSlot();
}

namespace {

// Error words: genCode 1, canSubstitute (WORD: none), the argument count.
constexpr uint16_t kErrAbs = 0x8859;
constexpr uint16_t kErrInt = 0x885A;
constexpr uint16_t kErrWord = 0x085B;
constexpr uint16_t kErrMin = 0x905C;
constexpr uint16_t kErrMax = 0x905D;
constexpr uint16_t kErrRound = 0x905E;
constexpr uint16_t kErrLog = 0x885F;
constexpr uint16_t kErrExp = 0x8860;
constexpr uint16_t kErrSqrt = 0x8861;
constexpr uint16_t kErrVal = 0x8862;
constexpr uint16_t kErrStr1 = 0x8863;
constexpr uint16_t kErrStr2 = 0x9063;
constexpr uint16_t kErrStr3 = 0x9863;

inline double AsDouble(const Item* it) { return it->type == TY_INTEGER ? it->v.i : it->v.d; }

// ---------------------------------------------------------------------------
// Numbers

uint16_t OpAbs() {
  Item* a = stack.top;
  if (a->type == TY_INTEGER) {
    // The one integer without a positive counterpart moves to double.
    if (a->v.i == INT32_MIN) PutDouble(a, 2147483648.0, 0);
    else if (a->v.i < 0) a->v.i = -a->v.i;
  } else if (a->type == TY_DOUBLE) {
    a->v.d = std::fabs(a->v.d);
  } else {
    return kErrAbs;
  }
  return 0;
}

// The factor lifts a value a rounding step below an integer (2.9999999999999996)
// onto it before the cut.
uint16_t OpInt() {
  Item* a = stack.top;
  if (a->type == TY_DOUBLE) PutDouble(a, std::trunc(a->v.d * 1.0000000000000002), 0);
  else if (a->type != TY_INTEGER) return kErrInt;
  return 0;
}

uint16_t OpWord() {
  Item* a = stack.top;
  if (!IsNumber(a)) return kErrWord;
  a->v.i = IntOf(*a);
  a->type = TY_WORD;
  return 0;
}

// MIN and MAX: two of integer, date, logical or double of one type, or an
// integer and a double (the integer becomes a double). Ties keep the first.
template <bool Larger>
uint16_t OpMinMax() {
  Item* b = stack.top;
  Item* a = b - 1;
  constexpr uint16_t kErr = Larger ? kErrMax : kErrMin;
  if (a->type != b->type) {
    if (!IsNumber(a) || !IsNumber(b)) return kErr;
    for (Item* it : {a, b})
      if (it->type == TY_INTEGER) PutDouble(it, it->v.i, 0);
  } else if (!(a->type & (TY_INTEGER | TY_DATE | TY_LOGICAL | TY_DOUBLE))) {
    return kErr;
  }
  bool takeSecond = a->type == TY_DOUBLE ? (Larger ? b->v.d > a->v.d : b->v.d < a->v.d)
                                         : (Larger ? b->v.i > a->v.i : b->v.i < a->v.i);
  if (takeSecond) *a = *b;
  stack.top = a;
  return 0;
}

uint16_t OpRound() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsNumber(a) || !IsNumber(b)) return kErrRound;
  int32_t places = IntegerArg(b);
  uint16_t decimals = places <= 0 ? 0 : places > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(places);
  PutDouble(a, RoundTo(AsDouble(a), places), decimals);
  stack.top = a;
  return 0;
}

template <double (*F)(double), uint16_t Err>
uint16_t OpMath() {
  Item* a = stack.top;
  if (!IsNumber(a)) return Err;
  PutDouble(a, F(AsDouble(a)), SetDecimals());
  return 0;
}
double Log(double x) { return std::log(x); }
double Exp(double x) { return std::exp(x); }
double Sqrt(double x) { return std::sqrt(x); }

// STR with 1, 2 or 3 arguments; the text replaces the number.
uint16_t OpStr1() {
  Item* n = stack.top;
  if (!IsNumber(n)) return kErrStr1;
  ReturnStr(*n, StrShape(*n));
  *n = ReturnSlot();
  return 0;
}

uint16_t OpStr2() {
  Item* w = stack.top;
  Item* n = w - 1;
  if (!IsNumber(n) || !IsNumber(w)) return kErrStr2;
  ReturnStr(*n, StrShape(*n, IntegerArg(w)));
  *n = ReturnSlot();
  stack.top = n;
  return 0;
}

uint16_t OpStr3() {
  Item* d = stack.top;
  Item* w = d - 1;
  Item* n = d - 2;
  if (!IsNumber(n) || !IsNumber(w) || !IsNumber(d)) return kErrStr3;
  ReturnStr(*n, StrShape(*n, IntegerArg(w), IntegerArg(d)));
  *n = ReturnSlot();
  stack.top = n;
  return 0;
}

uint16_t OpVal() {
  Item* s = stack.top;
  if (!IsText(s)) return kErrVal;
  *s = ValItem(StringBytes(*s), s->StringLength());
  return 0;
}

// ---------------------------------------------------------------------------
// Types and values

uint16_t OpValType() {
  Item* a = stack.top;
  char letter = TypeLetter(*a);
  PutString(a, &letter, 1);
  return 0;
}

bool IsEmpty(const Item& it) {
  switch (it.type) {
    case TY_INTEGER:
    case TY_DATE:
    case TY_LOGICAL: return it.v.i == 0;
    case TY_DOUBLE: return it.v.d == 0.0;
    case TY_STRING:
    case TY_MEMO: {
      uint32_t n = it.StringLength();
      return n == 0 || SkipBlanks(StringBytes(it), n) == n;
    }
    case TY_ARRAY: return ArrayLength(it) == 0;
    case TY_BLOCK: return false;
    default: return true;
  }
}

uint16_t OpEmpty() {
  Item* a = stack.top;
  PutLogical(a, IsEmpty(*a));
  return 0;
}

// ---------------------------------------------------------------------------
// Console position

uint16_t OpRow() {
  PushInteger(cursor.row);
  return 0;
}

uint16_t OpCol() {
  PushInteger(cursor.col);
  return 0;
}

uint16_t OpPRow() {
  PushInteger(printHead.row);
  return 0;
}

uint16_t OpPCol() {
  PushInteger(printHead.col);
  return 0;
}

// Only the column is popped: the row argument stays as the result.
uint16_t OpSetPos() {
  Item* col = stack.top;
  Item* row = col - 1;
  if (IsNumber(row) && IsNumber(col)) {
    cursor.row = static_cast<uint16_t>(IntOf(*row));
    cursor.col = static_cast<uint16_t>(IntOf(*col));
    if (cursor.moved) cursor.moved();
  }
  stack.top = row;
  return 0;
}

}  // namespace

void InstallInlineOpcodes() {
  InstallOpcode(OP_ABS, OpAbs);
  InstallOpcode(OP_INT, OpInt);
  InstallOpcode(OP_WORD, OpWord);
  InstallOpcode(OP_MIN, OpMinMax<false>);
  InstallOpcode(OP_MAX, OpMinMax<true>);
  InstallOpcode(OP_ROUND, OpRound);
  InstallOpcode(OP_LOG, OpMath<Log, kErrLog>);
  InstallOpcode(OP_EXP, OpMath<Exp, kErrExp>);
  InstallOpcode(OP_SQRT, OpMath<Sqrt, kErrSqrt>);
  InstallOpcode(OP_STR1, OpStr1);
  InstallOpcode(OP_STR2, OpStr2);
  InstallOpcode(OP_STR3, OpStr3);
  InstallOpcode(OP_VAL, OpVal);
  InstallOpcode(OP_VALTYPE, OpValType);
  InstallOpcode(OP_EMPTY, OpEmpty);
  InstallOpcode(OP_ROW, OpRow);
  InstallOpcode(OP_COL, OpCol);
  InstallOpcode(OP_SETPOS, OpSetPos);
  InstallOpcode(OP_PROW, OpPRow);
  InstallOpcode(OP_PCOL, OpPCol);
  InstallStringOpcodes();
  InstallDateOpcodes();
}

}  // namespace xrt
