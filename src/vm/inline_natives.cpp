// The built-in functions that compile to inline opcodes, also callable by
// name: a call through a symbol (a name the compiler did not turn into the
// opcode, "&" of a name, a function name given as text) runs the opcode's
// own handler on the call's arguments, so that both forms behave alike,
// errors and substitutions included.
#include "error/error.h"
#include "core/functions.h"
#include "vm/inline.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Pushes the call's arguments (missing ones as NIL, extra ones dropped)
// and runs the handler of the opcode for that count; the result moves to
// the return slot and the stack is left as it was found. A failure raises
// the opcode's error word with the arguments as its operands.
template <uint8_t Op, uint8_t Min, uint8_t Max>
uint16_t ByName() {
  const uint16_t given = vm.pcount;
  const uint16_t n = given < Min ? Min : given > Max ? Max : given;
  const uint8_t op = static_cast<uint8_t>(Op + (n - Min));
  Item* const base = stack.top;
  for (uint16_t i = 1; i <= n; ++i) {
    if (i <= given) PushDeref(vm.frame + 1 + i);
    else PushNil();
  }
  for (;;) {
    const uint16_t s = HandlerOf(op)();
    if (s == 0) break;
    if (s == kUnwind) {
      stack.top = base;
      return kUnwind;
    }
    const uint16_t r = RaiseForOperands(ErrorInfoFromWord(s), static_cast<uint16_t>(ErrorWordOperands(s)));
    if (r == kUnwind) {
      stack.top = base;
      return kUnwind;
    }
    if (r != 1) break;  // substituted or defaulted: the value is on top
  }
  ReturnSlot() = stack.top > base ? *stack.top : Item{};
  stack.top = base;
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"ABS", ByName<OP_ABS, 1, 1>},
    {"INT", ByName<OP_INT, 1, 1>},
    {"WORD", ByName<OP_WORD, 1, 1>},
    {"MIN", ByName<OP_MIN, 2, 2>},
    {"MAX", ByName<OP_MAX, 2, 2>},
    {"ROUND", ByName<OP_ROUND, 2, 2>},
    {"LOG", ByName<OP_LOG, 1, 1>},
    {"EXP", ByName<OP_EXP, 1, 1>},
    {"SQRT", ByName<OP_SQRT, 1, 1>},
    {"STR", ByName<OP_STR1, 1, 3>},
    {"VAL", ByName<OP_VAL, 1, 1>},
    {"LEN", ByName<OP_LEN, 1, 1>},
    {"ASC", ByName<OP_ASC, 1, 1>},
    {"CHR", ByName<OP_CHR, 1, 1>},
    {"SPACE", ByName<OP_SPACE, 1, 1>},
    {"REPLICATE", ByName<OP_REPLICATE, 2, 2>},
    {"LEFT", ByName<OP_LEFT, 2, 2>},
    {"SUBSTR", ByName<OP_SUBSTR2, 2, 3>},
    {"TRIM", ByName<OP_TRIM, 1, 1>},
    {"RTRIM", ByName<OP_TRIM, 1, 1>},
    {"LTRIM", ByName<OP_LTRIM, 1, 1>},
    {"UPPER", ByName<OP_UPPER, 1, 1>},
    {"LOWER", ByName<OP_LOWER, 1, 1>},
    {"VALTYPE", ByName<OP_VALTYPE, 1, 1>},
    {"EMPTY", ByName<OP_EMPTY, 1, 1>},
    {"TRANSFORM", ByName<OP_TRANSFORM, 2, 2>},
    {"DAY", ByName<OP_DAY, 1, 1>},
    {"MONTH", ByName<OP_MONTH, 1, 1>},
    {"YEAR", ByName<OP_YEAR, 1, 1>},
    {"DOW", ByName<OP_DOW, 1, 1>},
    {"CMONTH", ByName<OP_CMONTH, 1, 1>},
    {"CDOW", ByName<OP_CDOW, 1, 1>},
    {"DTOC", ByName<OP_DTOC, 1, 1>},
    {"DTOS", ByName<OP_DTOS, 1, 1>},
    {"CTOD", ByName<OP_CTOD, 1, 1>},
    {"DATE", ByName<OP_DATE, 0, 0>},
    {"TIME", ByName<OP_TIME, 0, 0>},
    {"SECONDS", ByName<OP_SECONDS, 0, 0>},
    {"ROW", ByName<OP_ROW, 0, 0>},
    {"COL", ByName<OP_COL, 0, 0>},
    {"PROW", ByName<OP_PROW, 0, 0>},
    {"PCOL", ByName<OP_PCOL, 0, 0>},
};

}  // namespace

std::span<const NativeDef> InlineNatives() { return kNatives; }

}  // namespace xrt
