// The interpreter loop and its status check.
//
// The loop keeps the instruction pointer, the stack top and the frame base
// in locals. The most frequent opcodes have a fast path here for their
// common case (integer operands, plain locals); every other case, and every
// opcode without a fast path, goes through its handler in the dispatch
// table with the registers saved first, so the handlers alone define what
// an opcode does and a fast path only ever takes a shortcut they would take.
#include <cstdio>

#include "error/error.h"
#include "vm/sequence.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// The 60 operation names of the error-word encoding, index 1 first.
constexpr const char* kOperationNames[60] = {
    "&", "conditional", "array dimension", "array access", "array assign", "==", "=", "<>", "<",
    "<=", ">", ">=", ".NOT.", ".AND.", ".OR.", "-", "+", "-", "*", "/", "%", "++", "--", "^",
    "ABS", "INT", "WORD", "MIN", "MAX", "ROUND", "LOG", "EXP", "SQRT", "VAL", "STR", "TRIM",
    "LTRIM", "UPPER", "LOWER", "CHR", "SPACE", "REPLICATE", "ASC", "AT", "$", "SUBSTR", "LEN",
    "YEAR", "MONTH", "DAY", "DOW", "CMONTH", "CDOW", "DTOC", "CTOD", "DTOS", "TYPE", "TRANSFORM",
    "AADD", "LEFT"};

// What a handler's nonzero status does to the loop: 0 continue, else leave.
uint16_t StatusCheck(uint16_t s) {
  if (vm.flags & VF_NOERRORS) return kUnwind;
  if (s != kUnwind) {
    uint16_t r = RaiseForOperands(ErrorInfoFromWord(s), static_cast<uint16_t>(ErrorWordOperands(s)));
    if (r == 0) return 0;
    if (r == 1) {
      --vm.ip;
      return 0;
    }
    s = r;
  }
  vm.callStatus = s;
  if (const uint8_t* at = RecoverPointFor(vm.nestingLevel)) {
    vm.ip = at;
    vm.callStatus = 0;
    return 0;
  }
  return kUnwind;
}

// Integer results the fast paths produce themselves; anything near the
// 32-bit edges goes to the handlers, which own the overflow rules.
constexpr int64_t kFastRange = int64_t{1} << 30;
inline bool Fast(int64_t v) { return v > -kFastRange && v < kFastRange; }

inline void SetLogical(Item* it, bool v) {
  it->type = TY_LOGICAL;
  it->v.i = v;
}

}  // namespace

uint16_t InvalidOpcode() {
  char text[32];
  std::snprintf(text, sizeof text, "_0ERR() %lX", static_cast<unsigned long>(vm.ip[-1]));
  ErrorOutput(text);
  FatalError(999);
}

void BuildOpcodeTable() {
  for (auto& e : OpcodeTable) e.handler = InvalidOpcode;
  for (auto& d : OpcodeDispatch) d = InvalidOpcode;
  for (unsigned i = 1; i <= 60; ++i) OpcodeTable[125 + i].name = kOperationNames[i - 1];
  InstallCoreOpcodes();
  InstallCallOpcodes();
  InstallOperatorOpcodes();
  InstallInlineOpcodes();
  InstallTransformOpcode();
  InstallMemvarOpcodes();
  InstallBlockOpcodes();
  InstallArrayOpcodes();
}

void InstallOpcode(uint8_t op, OpcodeHandler handler) {
  if (op >= 208) return;
  OpcodeTable[op < 126 ? op : op + 60].handler = handler;
  OpcodeDispatch[op] = handler;
}

uint16_t PcodeRun(const uint8_t* pcode, SymbolRecord* module) {
  const uint8_t* savedIp = vm.ip;
  SymbolRecord* savedModule = vm.module;
  vm.module = module;
  if (vm.nestingLevel == 0xFFFF || stack.top > stack.limit) FatalError(667);
  ++vm.nestingLevel;
  vm.flags |= VF_PCODE;
  uint8_t savedRun = vm.run;
  vm.run = 1;
  uint16_t result = 0;

  const uint8_t* ip = pcode;
  Item* top = stack.top;
  Item* frame = vm.frame;
  Item* const limit = stack.limit;
  for (;;) {
    uint8_t op = *ip++;
    switch (op) {
      case OP_PUSHLOCAL: {
        const Item* s = frame + 1 + ReadU16(ip);
        if (s->IsRef() || top >= limit) break;
        *++top = *s;
        ip += 2;
        continue;
      }
      case OP_POPLOCAL: {
        Item* s = frame + 1 + ReadU16(ip);
        if (s->IsRef()) break;
        *s = *top--;
        s->type &= ~MEMO_BIT;
        ip += 2;
        continue;
      }
      case OP_PUSHSHORT:
      case OP_PUSHUSHORT: {
        if (top >= limit) break;
        ++top;
        top->type = TY_INTEGER;
        top->width = 10;
        top->decimals = 0;
        top->v.i = op == OP_PUSHSHORT ? ReadI16(ip) : ReadU16(ip);
        ip += 2;
        continue;
      }
      case OP_PUSHZERO:
      case OP_PUSHONE:
        if (top >= limit) break;
        ++top;
        top->type = TY_INTEGER;
        top->width = 10;
        top->decimals = 0;
        top->v.i = op == OP_PUSHONE;
        continue;
      case OP_PUSHNIL:
        if (top >= limit) break;
        (++top)->type = TY_NIL;
        continue;
      case OP_POP:
        --top;
        continue;
      case OP_LINE:
        vm.line = ReadU16(ip);
        ip += 2;
        continue;
      case OP_JUMP:
      case OP_JUMPX:
        ip += 2 + ReadI16(ip);
        continue;
      case OP_JUMPFALSE:
      case OP_JUMPTRUE:
        if (top->type != TY_LOGICAL) break;
        ip += (top->v.i != 0) == (op == OP_JUMPTRUE) ? 2 + ReadI16(ip) : 2;
        --top;
        continue;
      case OP_ADD:
      case OP_SUB: {
        Item* a = top - 1;
        if (a->type != TY_INTEGER || top->type != TY_INTEGER) break;
        int64_t r = op == OP_ADD ? int64_t{a->v.i} + top->v.i : int64_t{a->v.i} - top->v.i;
        if (!Fast(r)) break;
        a->v.i = static_cast<int32_t>(r);
        top = a;
        continue;
      }
      case OP_INC:
      case OP_DEC: {
        if (top->type != TY_INTEGER) break;
        int64_t r = int64_t{top->v.i} + (op == OP_INC ? 1 : -1);
        if (!Fast(r)) break;
        top->v.i = static_cast<int32_t>(r);
        continue;
      }
      case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_EQ: case OP_NE: {
        Item* a = top - 1;
        if (a->type != TY_INTEGER || top->type != TY_INTEGER) break;
        int32_t x = a->v.i, y = top->v.i;
        bool v = op == OP_LT ? x < y : op == OP_LE ? x <= y : op == OP_GT ? x > y
               : op == OP_GE ? x >= y : op == OP_EQ ? x == y : x != y;
        SetLogical(a, v);
        top = a;
        continue;
      }
      case OP_PUSHFUNC: {
        if (top + 1 >= limit) break;
        ++top;
        top->type = TY_SYMBOL;
        top->v.f.ref = module[ReadU16(ip)].pointer;
        top->v.f.symbol = 0;
        (++top)->type = TY_NIL;
        ip += 2;
        continue;
      }
      case OP_ENDPROC:
      case OP_ENDBLOCK:
        goto done;
      default:
        break;
    }
    // The handler's turn, with the registers saved.
    vm.ip = ip;
    stack.top = top;
    if (uint16_t s = OpcodeDispatch[op]()) [[unlikely]] {
      if (uint16_t r = StatusCheck(s)) {
        result = r;
        goto leave;
      }
    }
    if (!vm.run) goto leave;
    ip = vm.ip;
    top = stack.top;
    frame = vm.frame;
  }
done:
  stack.top = top;
leave:
  vm.module = savedModule;
  vm.ip = savedIp;
  vm.run = savedRun;
  --vm.nestingLevel;
  return result;
}

}  // namespace xrt
