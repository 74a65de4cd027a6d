// The interpreter loop and its status check.
//
// The loop keeps the instruction pointer, the stack top and the frame base
// in locals. The most frequent opcodes have a fast path here for their
// common case (integer operands, plain locals); every other case, and every
// opcode without a fast path, goes through its handler in the dispatch
// table with the registers saved first, so the handlers alone define what
// an opcode does and a fast path only ever takes a shortcut they would take.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/call.h"
#include "error/error.h"
#include "core/array.h"
#include "core/block.h"
#include "vm/sequence.h"
#include "vm/translate.h"
#include "vm/vm.h"

namespace xrt {
namespace {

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

// A numeric operand as a double, and the decimals it counts with (an
// integer converted to a double has none).
inline double AsDouble(const Item* it) { return it->type == TY_DOUBLE ? it->v.d : it->v.i; }
inline uint16_t DecimalsOf(const Item* it) { return it->type == TY_DOUBLE ? it->decimals : 0; }

// The fast paths write an Item they make whole, in one store of its head
// (type, width, decimals, spare) and value, never one field of an Item they
// have just copied: a copy of an Item read soon after a store of one of its
// fields cannot be served from the pending stores and waits for them, which
// costs far more than the instructions saved.
static_assert(sizeof(Item) == 16 && offsetof(Item, v) == 8 && std::endian::native == std::endian::little);
inline uint64_t HeadOf(const Item* it) {
  uint64_t h;
  std::memcpy(&h, it, 8);
  return h;
}
inline uint64_t ValueOf(const Item* it) {
  uint64_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(it) + 8, 8);
  return v;
}
inline void PutWhole(Item* to, uint64_t head, uint64_t value) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_set_epi64x(static_cast<int64_t>(value), static_cast<int64_t>(head)));
#else
  std::memcpy(to, &head, 8);
  std::memcpy(reinterpret_cast<char*>(to) + 8, &value, 8);
#endif
}
// `like` with the integer v.
inline void PutInteger(Item* to, const Item* like, int32_t v) {
  PutWhole(to, HeadOf(like), (ValueOf(like) & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(v));
}
// `from` without the memo mark.
inline void PutPlain(Item* to, const Item* from) {
  PutWhole(to, HeadOf(from) & ~uint64_t{MEMO_BIT}, ValueOf(from));
}
// The double d with width 0, `decimals` and the spare field of `like`.
inline void PutDouble(Item* to, const Item* like, double d, uint16_t decimals) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  PutWhole(to, (HeadOf(like) & ~uint64_t{0xFFFFFFFFFFFF}) | (uint64_t{decimals} << 32) | TY_DOUBLE, bits);
}

// The record of an array and the symbol of a symbol Item, whose references
// are never 0: CagePtr without its test.
inline GcRecord* RecordAt(const Item* it) { return static_cast<GcRecord*>(platform::CageAt(it->v.ref)); }
inline DynSymbol* SymbolAt(const Item* it) { return static_cast<DynSymbol*>(platform::CageAt(it->v.ref)); }

// An element as an array stores it: a memo becomes a plain string.
inline void PutElement(Item* to, const Item* from) {
  uint64_t head = HeadOf(from);
  if (static_cast<uint16_t>(head) == TY_MEMO) head = (head & ~uint64_t{0xFFFF}) | TY_STRING;
  PutWhole(to, head, ValueOf(from));
}

// The remainder of two integers as the double MOD makes of them: the sign
// of the dividend, so that -6 % 3 is -0.0 as with the doubles; y is not 0.
// A 32-bit division (much quicker than a 64-bit one), with -1 apart since
// the smallest integer over -1 overflows it.
inline double IntegerRemainder(int32_t x, int32_t y) {
  const int32_t r = y == -1 ? 0 : x % y;
  return std::copysign(static_cast<double>(r), static_cast<double>(x));
}

inline void SetLogical(Item* it, bool v) {
  it->type = TY_LOGICAL;
  it->v.i = v;
}

// A call the loop runs in place, without entering itself again: what the
// caller's run gets back when the callee ends.
// (The caller's ip and module are kept apart: read together into the
// registers, where they are neighbours, they would make one wide load of two
// narrow stores made a moment before, which stalls.)
struct InlineCall {
  const uint8_t* ip;          // past the call
  const void* const* table;   // the dispatch table of the caller's code
  SymbolRecord* module;
  Item* frame;                // the callee slot
  Item* statics;
  CallKind kind;
  BlockCall block;            // for a block evaluation only
};
// Calls nested deeper than this run the loop again, as every call did once.
constexpr uint32_t kInlineCalls = 1024;
// Constant-initialized, so that it lies in zero pages that a program touches
// only as deep as its calls go (a dynamic initializer would write it all).
constinit InlineCall inlineCalls[kInlineCalls]{};
uint32_t inlineDepth = 0;

}  // namespace

void BuildOpcodeTable() {
  translation = Translation{};  // an earlier machine's, gone with its heap
  inlineDepth = 0;
  for (auto& e : OpcodeTable) e.handler = InvalidOpcode;
  for (auto& d : OpcodeDispatch) d = InvalidOpcode;
  InstallOperationNames();
  callHooks.runPcode = PcodeRun;
  InstallCoreOpcodes();
  InstallCallOpcodes();
  InstallOperatorOpcodes();
  InstallInlineOpcodes();
  InstallTransformOpcode();
  InstallMemvarOpcodes();
  InstallBlockOpcodes();
  InstallArrayOpcodes();
  InstallMacroOpcodes();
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
  const uint32_t outerCalls = inlineDepth;  // the calls below belong to outer runs

  // Threaded dispatch: each fast path ends with its own jump to the next
  // opcode; every other opcode goes to `slow`, its handler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wgnu-label-as-value"
#endif
  // Two tables: `raw` for any pcode, `fused` for the translated program,
  // which adds the fused opcodes (translate.h).
  static const void* raw[256];
  static const void* fused[256];
  if (!raw[0]) [[unlikely]] {
    const void** jump = raw;
    for (auto& j : raw) j = &&slow;
    jump[OP_PUSHLOCAL] = &&pushlocal;
    jump[OP_POPLOCAL] = &&poplocal;
    jump[OP_PUSHSHORT] = &&pushshort;
    jump[OP_PUSHUSHORT] = &&pushushort;
    jump[OP_PUSHZERO] = &&pushzero;
    jump[OP_PUSHONE] = &&pushone;
    jump[OP_PUSHNIL] = &&pushnil;
    jump[OP_POP] = &&pop;
    jump[OP_LINE] = &&line;
    jump[OP_JUMP] = jump[OP_JUMPX] = &&jumpAlways;
    jump[OP_JUMPFALSE] = &&jumpFalse;
    jump[OP_JUMPTRUE] = &&jumpTrue;
    jump[OP_ADD] = &&add;
    jump[OP_SUB] = &&sub;
    jump[OP_INC] = &&inc;
    jump[OP_DEC] = &&dec;
    jump[OP_LT] = &&lt;
    jump[OP_LE] = &&le;
    jump[OP_GT] = &&gt;
    jump[OP_GE] = &&ge;
    jump[OP_EQ] = &&eq;
    jump[OP_NE] = &&ne;
    jump[OP_PUSHFUNC] = &&pushfunc;
    jump[OP_FRAME] = &&frameOp;
    jump[OP_PUSHSYM] = &&pushsym;
    jump[OP_DUP] = &&dup;
    jump[OP_PUSHOUTER] = &&pushouter;
    jump[OP_POPOUTER] = &&popouter;
    jump[OP_ARRAYGET] = &&arrayget;
    jump[OP_ARRAYPUT] = &&arrayput;
    jump[OP_AADD] = &&aadd;
    jump[OP_MOD] = &&mod;
    jump[OP_POPRETURN] = &&popreturn;
    jump[OP_ENDPROC] = jump[OP_ENDBLOCK] = &&done;
    jump[OP_DO] = jump[OP_FUNCALL] = &&callFunction;
    jump[OP_SEND] = &&callSend;
    jump[OP_EVALBLOCK] = &&callBlock;
    std::copy(std::begin(raw), std::end(raw), std::begin(fused));
    const void* localsCompare[] = {
#define X(name, rel) &&localsCompare##name##False, &&localsCompare##name##True,
        XRT_FUSED_COMPARES(X)
#undef X
    };
    const void* constCompare[] = {
#define X(name, rel) &&constCompare##name##False, &&constCompare##name##True,
        XRT_FUSED_COMPARES(X)
#undef X
    };
    for (int k = 0; k < 12; ++k) {
      fused[FOP_LOCALS_COMPARE_JUMP + k] = localsCompare[k];
      fused[FOP_CONST_COMPARE_JUMP + k] = constCompare[k];
    }
    fused[FOP_ADD_LOCALS_POP] = &&addLocalsPop;
    fused[FOP_SUB_LOCALS_POP] = &&subLocalsPop;
    fused[FOP_INC_LOCAL_POP] = &&incLocalPop;
    fused[FOP_DEC_LOCAL_POP] = &&decLocalPop;
    fused[FOP_ADD_CONST] = &&addConst;
    fused[FOP_SUB_CONST] = &&subConst;
    fused[FOP_ADD_ONE] = &&addOne;
    fused[FOP_SUB_ONE] = &&subOne;
    fused[FOP_LOCALS_ARRAYGET] = &&localsArrayget;
    fused[FOP_ADD_POP] = &&addPop;
    fused[FOP_LOCAL_RETURN] = &&localReturn;
    fused[FOP_ADD_LOCALS] = &&addLocals;
    fused[FOP_FOR_NEXT_LOCAL] = &&forNextLocal;
    fused[FOP_FOR_NEXT_CONST] = &&forNextConst;
    fused[FOP_MOD_CONST] = &&modConst;
    fused[FOP_LOCALS_ARRAYPUT] = &&localsArrayput;
    fused[FOP_LOCALS_AADD_POP] = &&localsAaddPop;
  }
  // The table for the code at ip, which moves into the translated copy when
  // the code has one.
  const void* const* table = raw;
  if (const uint8_t* t = TranslatedFrom(ip)) {
    ip = t;
    table = fused;
  } else if (InTranslation(ip)) {
    table = fused;
  }
  uint8_t op;
  uint16_t status;  // a handler's or a native's answer
  // The call being made (the labels from callFunction on).
  uint16_t callArgs;
  Item* callee;
  CallKind callKind;
  Item* callStatics;
  NativeFn native;
  const uint8_t* code;
  SymbolRecord* calleeModule;
#define BEGIN_CALL()              \
  do {                            \
    stack.top = top;              \
    callStatics = vm.staticsBase; \
    EnterFrame(callee, callArgs); \
  } while (0)
#define NEXT()        \
  do {                \
    op = *ip++;       \
    goto* table[op];  \
  } while (0)
  // What LINE does, with ip at its operand; with a debugger attached, its
  // handler runs (op is OP_LINE there), which calls the debugger's hook.
#define RUN_LINE()                          \
  do {                                      \
    if (vmHooks.line) [[unlikely]] goto slow; \
    vm.line = ReadU16(ip);                  \
    ip += 2;                                \
  } while (0)
  // NEXT for the end of a statement or a jump to one: a LINE that comes next
  // runs here, saving its dispatch; it is the same LINE run by its own label.
#define NEXT_STATEMENT()               \
  do {                                 \
    op = *ip++;                        \
    if (op == OP_LINE) {               \
      RUN_LINE();                      \
      op = *ip++;                      \
    }                                  \
    goto* table[op];                   \
  } while (0)
#define INTEGERS(a, b) ((a)->type == TY_INTEGER && (b)->type == TY_INTEGER)
  // Integers compare as integers; an integer and a double, or two
  // doubles, compare as doubles (the integer converted).
#define COMPARE(rel)                                          \
  {                                                           \
    Item* a = top - 1;                                        \
    if (INTEGERS(a, top)) {                                   \
      SetLogical(a, a->v.i rel top->v.i);                     \
    } else if (a->IsNumeric() && top->IsNumeric()) {          \
      SetLogical(a, AsDouble(a) rel AsDouble(top));           \
    } else {                                                  \
      goto slow;                                              \
    }                                                         \
    top = a;                                                  \
    NEXT();                                                   \
  }
  // A double sum or difference of a and b into `to` (which may be a): width
  // 0, the larger decimals, at most 9.
#define DOUBLE_DECIMALS(a, b) std::min<uint16_t>(std::max(DecimalsOf(a), DecimalsOf(b)), 9)
#define DOUBLE_RESULT(to, a, b, value) PutDouble(to, a, value, DOUBLE_DECIMALS(a, b))

  NEXT();
pushlocal: {
  const Item* s = frame + 1 + ReadU16(ip);
  if (s->IsRef() || top >= limit) goto slow;
  *++top = *s;
  ip += 2;
  NEXT();
}
poplocal: {
  Item* s = frame + 1 + ReadU16(ip);
  if (s->IsRef()) goto slow;
  PutPlain(s, top--);
  ip += 2;
  NEXT_STATEMENT();
}
  // Integer constants, width 10: two operand bytes, or none for 0 and 1.
#define PUSH_INTEGER(value, operandBytes)                                     \
  {                                                                           \
    if (top >= limit) goto slow;                                              \
    PutWhole(++top, TY_INTEGER | uint64_t{10} << 16, static_cast<uint32_t>(value)); \
    ip += (operandBytes);                                                     \
    NEXT();                                                                   \
  }
pushshort: PUSH_INTEGER(ReadI16(ip), 2)
pushushort: PUSH_INTEGER(ReadU16(ip), 2)
pushzero: PUSH_INTEGER(0, 0)
pushone: PUSH_INTEGER(1, 0)
#undef PUSH_INTEGER
pushnil:
  if (top >= limit) goto slow;
  (++top)->type = TY_NIL;
  NEXT();
pop:
  --top;
  NEXT_STATEMENT();
line:
  RUN_LINE();
  NEXT();
jumpAlways:
  ip += 2 + ReadI16(ip);
  NEXT_STATEMENT();
jumpFalse:
  if (top->type != TY_LOGICAL) goto slow;
  ip += top->v.i ? 2 : 2 + ReadI16(ip);
  --top;
  NEXT_STATEMENT();
jumpTrue:
  if (top->type != TY_LOGICAL) goto slow;
  ip += top->v.i ? 2 + ReadI16(ip) : 2;
  --top;
  NEXT_STATEMENT();
#define ADD_OR_SUB(sign)                                                \
  {                                                                     \
    Item* a = top - 1;                                                  \
    if (INTEGERS(a, top)) {                                             \
      int64_t r = int64_t{a->v.i} sign top->v.i;                        \
      if (!Fast(r)) goto slow;                                          \
      PutInteger(a, a, static_cast<int32_t>(r));                        \
    } else if (a->IsNumeric() && top->IsNumeric()) {                    \
      DOUBLE_RESULT(a, a, top, AsDouble(a) sign AsDouble(top));         \
    } else {                                                            \
      goto slow;                                                        \
    }                                                                   \
    top = a;                                                            \
    NEXT();                                                             \
  }
add: ADD_OR_SUB(+)
sub: ADD_OR_SUB(-)
#undef ADD_OR_SUB
inc:
  if (top->type != TY_INTEGER || !Fast(int64_t{top->v.i} + 1)) goto slow;
  PutInteger(top, top, top->v.i + 1);
  NEXT();
dec:
  if (top->type != TY_INTEGER || !Fast(int64_t{top->v.i} - 1)) goto slow;
  PutInteger(top, top, top->v.i - 1);
  NEXT();
lt: COMPARE(<)
le: COMPARE(<=)
gt: COMPARE(>)
ge: COMPARE(>=)
eq: COMPARE(==)
ne: COMPARE(!=)
pushfunc:
  if (top + 1 >= limit) goto slow;
  ++top;
  top->type = TY_SYMBOL;
  top->v.f.ref = module[ReadU16(ip)].pointer;
  top->v.f.symbol = 0;
  (++top)->type = TY_NIL;
  ip += 2;
  NEXT();
frameOp: {
  // The common prologue: exactly the declared parameters were passed.
  uint8_t params = ip[0], locals = ip[1];
  if (vm.pcount != params || top + locals >= limit) goto slow;
  vm.localCount = static_cast<uint8_t>(params + locals);
  for (int i = 0; i < locals; ++i) (++top)->type = TY_NIL;
  ip += 2;
  NEXT();
}
pushsym:
  if (top >= limit) goto slow;
  ++top;
  top->type = TY_SYMBOL;
  top->v.f.ref = module[ReadU16(ip)].pointer;
  top->v.f.symbol = 0;
  ip += 2;
  NEXT();
dup:
  if (top->IsRef() || top >= limit) goto slow;
  top[1] = top[0];
  ++top;
  NEXT();
pushouter: {
  // An outer local of a live home frame, or element k of the detached locals.
  const Item* s;
  uint16_t k = ReadU16(ip);
  if (Item* home = frame == blockRegs.frame ? blockRegs.home : frame) {  // HomeFrame(), from the register
    s = home + 1 + k;
    if (s->IsRef()) goto slow;
  } else {
    GcRecord* r = frame->Record();
    if (k - 1u >= r->count) goto slow;
    s = r->Elements() + (k - 1);
  }
  if (top >= limit) goto slow;
  *++top = *s;
  ip += 2;
  NEXT();
}
popouter: {
  Item* s;
  uint16_t k = ReadU16(ip);
  if (Item* home = frame == blockRegs.frame ? blockRegs.home : frame) {  // HomeFrame(), from the register
    s = home + 1 + k;
    if (s->IsRef()) goto slow;
  } else {
    GcRecord* r = frame->Record();
    if (k - 1u >= r->count) goto slow;
    s = r->Elements() + (k - 1);
  }
  PutPlain(s, top--);
  ip += 2;
  NEXT();
}
arrayget: {
  Item* a = top - 1;
  if (a->type != TY_ARRAY || top->type != TY_INTEGER) goto slow;
  GcRecord* r = RecordAt(a);
  uint32_t i = static_cast<uint32_t>(top->v.i);
  if (i - 1u >= r->count) goto slow;
  *a = r->Elements()[i - 1];
  top = a;
  NEXT();
}
arrayput: {  // value, array, index ->
  Item* a = top - 1;
  if (a->type != TY_ARRAY || top->type != TY_INTEGER) goto slow;
  GcRecord* r = RecordAt(a);
  uint32_t i = static_cast<uint32_t>(top->v.i);
  if (i - 1u >= r->count) goto slow;
  PutElement(r->Elements() + (i - 1), a - 1);
  top -= 3;
  NEXT_STATEMENT();
}
aadd: {  // array, value -> value, while the array has room
  Item* a = top - 1;
  if (a->type != TY_ARRAY) goto slow;
  GcRecord* r = RecordAt(a);
  if (r->count >= r->capacity || r->count >= kArrayMaxCount) goto slow;  // AADD's own limit too
  PutElement(r->Elements() + r->count++, top);
  *a = *top;
  top = a;
  NEXT();
}
mod: {
  Item* a = top - 1;
  if (!INTEGERS(a, top) || top->v.i == 0) goto slow;
  PutDouble(a, a, IntegerRemainder(a->v.i, top->v.i), SetDecimals());
  top = a;
  NEXT();
}
  // Calls of pcode functions, methods and blocks run in this loop: the call
  // protocol's frame, then the callee's code; a native runs at once.
  // Anything unusual goes to the handler.
callFunction: {  // DO, FUNCALL
  callArgs = ReadU16(ip);
  callee = top - callArgs - 1;
  if (callee->type != TY_SYMBOL || inlineDepth == kInlineCalls) goto slow;
  const uint32_t id = SymbolAt(callee)->function;
  if (!id) goto slow;
  callKind = op == OP_DO ? CallKind::Do : CallKind::Funcall;
  BEGIN_CALL();
  vm.callerModule = vm.module;
  const FunctionEntry& e = FunctionOf(id);
  if ((native = e.native)) goto callNative;
  code = e.pcode;
  calleeModule = e.module;
  goto callPcode;
}
callSend: {
  callArgs = ReadU16(ip);
  callee = top - callArgs - 1;
  if (callee->type != TY_SYMBOL || inlineDepth == kInlineCalls || !callHooks.methodLookup) goto slow;
  callKind = CallKind::Send;
  vm.ip = ip + 2;
  BEGIN_CALL();
  native = callHooks.methodLookup(callee);
  vm.callerModule = vm.module;
  if (native == RunPendingFunction) {
    const FunctionEntry& e = FunctionOf(pendingFunction);
    if (!e.native) {
      pendingFunction = 0;
      code = e.pcode;
      calleeModule = e.module;
      goto callPcode;
    }
  }
  goto callNative;
}
callBlock:
  callArgs = ReadU16(ip);
  callee = top - callArgs - 1;
  if (callee->type != TY_SYMBOL || callee[1].type != TY_BLOCK || inlineDepth == kInlineCalls ||
      callHooks.blockEvaluator != BlockEvaluator)
    goto slow;
  callKind = CallKind::EvalBlock;
  BEGIN_CALL();
  // The evaluation's state goes straight into the record callPcode fills.
  code = EnterBlock(callee, inlineCalls[inlineDepth].block, calleeModule);
  goto callPcode;
callNative:
  vm.ip = ip + 2;
  status = native();
  LeaveFrame(callee, callKind, status, callStatics);
  goto handled;
callPcode: {
  InlineCall& c = inlineCalls[inlineDepth++];
  c.ip = ip + 2;
  c.module = module;
  c.table = table;
  c.frame = callee;
  c.statics = callStatics;
  c.kind = callKind;
  // As a run of the loop of its own begins.
  vm.module = module = calleeModule;
  if (vm.nestingLevel == 0xFFFF || top > limit) FatalError(667);
  ++vm.nestingLevel;
  vm.flags |= VF_PCODE;
  ip = code;  // function entries and blocks name translated code
  table = InTranslation(ip) ? fused : raw;
  frame = callee;
  if (ip[0] == OP_FRAME && ip[1] == callArgs && top + ip[2] < limit) {
    // The callee's prologue when exactly its parameters were passed.
    vm.localCount = static_cast<uint8_t>(ip[1] + ip[2]);
    for (int i = ip[2]; i > 0; --i) (++top)->type = TY_NIL;
    ip += 3;
  }
  NEXT_STATEMENT();
}
popreturn:
  if (stack.base->IsRef()) goto slow;
  PutPlain(stack.base, top--);
  NEXT();
  // The fused opcodes (translate.h): every check of the sequence first,
  // then its effect at once; on a failed check the first instruction runs
  // alone. Locals are read at their operands in place.
#define LOCAL_AT(p) (frame + 1 + ReadU16(p))
  // The compare-and-jump pairs: `jumpOn` is the outcome on which the
  // sequence's jump is taken (false for JUMPFALSE, true for JUMPTRUE).
#define TAKE_JUMP(holds, jumpOn)                                          \
  {                                                                       \
    const bool jumps = (holds) == (jumpOn);                               \
    ip += jumps ? 9 + ReadI16(ip + 7) : 9;                                \
    NEXT_STATEMENT();                                                               \
  }
#define LOCALS_COMPARE(rel, jumpOn)                                       \
  {                                                                       \
    const Item* a = LOCAL_AT(ip);                                         \
    const Item* b = LOCAL_AT(ip + 3);                                     \
    if (top + 1 >= limit) goto firstAlone;                                \
    if (INTEGERS(a, b)) TAKE_JUMP(a->v.i rel b->v.i, jumpOn)              \
    if (a->IsNumeric() && b->IsNumeric()) TAKE_JUMP(AsDouble(a) rel AsDouble(b), jumpOn) \
    goto firstAlone;                                                      \
  }
#define CONST_COMPARE(rel, jumpOn)                                        \
  {                                                                       \
    const Item* a = LOCAL_AT(ip);                                         \
    if (top + 1 >= limit) goto firstAlone;                                \
    if (a->type == TY_INTEGER) TAKE_JUMP(a->v.i rel ReadI16(ip + 3), jumpOn) \
    if (a->type == TY_DOUBLE) TAKE_JUMP(a->v.d rel ReadI16(ip + 3), jumpOn) \
    goto firstAlone;                                                      \
  }
#define X(name, rel)                                                      \
  localsCompare##name##False : LOCALS_COMPARE(rel, false)                 \
  localsCompare##name##True : LOCALS_COMPARE(rel, true)                   \
  constCompare##name##False : CONST_COMPARE(rel, false)                   \
  constCompare##name##True : CONST_COMPARE(rel, true)
  XRT_FUSED_COMPARES(X)
#undef X
#undef CONST_COMPARE
#undef LOCALS_COMPARE
#undef TAKE_JUMP
  // The sums and differences; `sign` is + or -, fixed for each body.
#define LOCALS_OP_POP(sign)                                                    \
  {                                                                          \
    const Item* a = LOCAL_AT(ip);                                            \
    const Item* b = LOCAL_AT(ip + 3);                                        \
    Item* c = LOCAL_AT(ip + 7);                                              \
    if (c->IsRef() || top + 1 >= limit) goto firstAlone;                     \
    /* c may be a or b: every operand is read before c is written. */        \
    if (INTEGERS(a, b)) {                                                    \
      int64_t r = int64_t{a->v.i} sign b->v.i;                                 \
      if (!Fast(r)) goto firstAlone;                                         \
      PutInteger(c, a, static_cast<int32_t>(r));                             \
    } else if (a->type == TY_DOUBLE && b->type == TY_INTEGER) {              \
      /* A double total and an integer, the frequent mixed case: the general \
         result below with the integer's decimals (none) already known. */   \
      PutDouble(c, a, a->v.d sign b->v.i, std::min<uint16_t>(a->decimals, 9)); \
    } else if (a->IsNumeric() && b->IsNumeric()) {                           \
      DOUBLE_RESULT(c, a, b, AsDouble(a) sign AsDouble(b));                  \
    } else {                                                                 \
      goto firstAlone;                                                       \
    }                                                                        \
    ip += 9;                                                                 \
    NEXT_STATEMENT();                                                                  \
  }
addLocalsPop: LOCALS_OP_POP(+)
subLocalsPop: LOCALS_OP_POP(-)
#undef LOCALS_OP_POP
addLocals: {
  const Item* a = LOCAL_AT(ip);
  const Item* b = LOCAL_AT(ip + 3);
  if (top + 1 >= limit) goto firstAlone;
  if (INTEGERS(a, b)) {
    int64_t r = int64_t{a->v.i} + b->v.i;
    if (!Fast(r)) goto firstAlone;
    PutInteger(++top, a, static_cast<int32_t>(r));
  } else if (a->IsNumeric() && b->IsNumeric()) {
    DOUBLE_RESULT(++top, a, b, AsDouble(a) + AsDouble(b));
  } else {
    goto firstAlone;
  }
  ip += 6;
  NEXT();
}
#define STEP_LOCAL_POP(sign)                                                   \
  {                                                                          \
    const Item* a = LOCAL_AT(ip);                                            \
    Item* c = LOCAL_AT(ip + 4);                                              \
    if (a->type != TY_INTEGER || c->IsRef() || top >= limit) goto firstAlone; \
    int64_t r = int64_t{a->v.i} sign 1;                                        \
    if (!Fast(r)) goto firstAlone;                                           \
    PutInteger(c, a, static_cast<int32_t>(r)); /* c may be a */               \
    ip += 6;                                                                 \
    NEXT_STATEMENT();                                                                  \
  }
incLocalPop: STEP_LOCAL_POP(+)
decLocalPop: STEP_LOCAL_POP(-)
#undef STEP_LOCAL_POP
  // A local and a constant: `k` is read at the operand, `size` the bytes
  // after the opcode.
#define LOCAL_CONST_OP(sign, k, size)                                          \
  {                                                                          \
    const Item* a = LOCAL_AT(ip);                                            \
    if (a->type != TY_INTEGER || top + 1 >= limit) goto firstAlone;          \
    int64_t r = int64_t{a->v.i} sign (k);                                      \
    if (!Fast(r)) goto firstAlone;                                           \
    PutInteger(++top, a, static_cast<int32_t>(r));                           \
    ip += (size);                                                            \
    NEXT();                                                                  \
  }
addConst: LOCAL_CONST_OP(+, ReadI16(ip + 3), 6)
subConst: LOCAL_CONST_OP(-, ReadI16(ip + 3), 6)
addOne: LOCAL_CONST_OP(+, 1, 4)
subOne: LOCAL_CONST_OP(-, 1, 4)
#undef LOCAL_CONST_OP
localsArrayget: {
  const Item* a = LOCAL_AT(ip);
  const Item* i = LOCAL_AT(ip + 3);
  if (a->type != TY_ARRAY || i->type != TY_INTEGER || top + 1 >= limit) goto firstAlone;
  GcRecord* r = RecordAt(a);
  if (static_cast<uint32_t>(i->v.i) - 1u >= r->count) goto firstAlone;
  *++top = r->Elements()[i->v.i - 1];
  ip += 6;
  NEXT();
}
addPop: {
  Item* a = top - 1;
  Item* c = LOCAL_AT(ip + 1);
  if (c->IsRef()) goto addAlone;
  if (INTEGERS(a, top)) {
    int64_t r = int64_t{a->v.i} + top->v.i;
    if (!Fast(r)) goto addAlone;
    PutInteger(c, a, static_cast<int32_t>(r));
  } else if (a->IsNumeric() && top->IsNumeric()) {
    DOUBLE_RESULT(c, a, top, AsDouble(a) + AsDouble(top));
  } else {
    goto addAlone;
  }
  top -= 2;
  ip += 3;
  NEXT_STATEMENT();
}
localReturn: {
  const Item* a = LOCAL_AT(ip);
  if (a->IsRef() || top >= limit || stack.base->IsRef()) goto firstAlone;
  PutPlain(stack.base, a);
  ip += 3;
  NEXT();
}
  // The step and test of FOR ... NEXT at its JUMP back: the counter goes up
  // by one and is compared with the limit (a local or a constant), and the
  // loop goes on after the test or leaves it where its JUMPTRUE would.
  // Operands are read at the step's instructions (translate.h).
#define FOR_NEXT(limitIsInteger, limitInteger, limitIsDouble, limitDouble)        \
  {                                                                             \
    const uint8_t* t = ip + 2 + ReadI16(ip);                                    \
    Item* c = LOCAL_AT(t + 1);                                                  \
    /* INC leaves the integers only past the largest one */                   \
    if (c->type != TY_INTEGER || c->v.i == INT32_MAX || top + 1 >= limit) goto jumpAlone; \
    const int32_t r = c->v.i + 1;                                               \
    bool past;                                                                  \
    if (limitIsInteger) past = r > (limitInteger);                              \
    else if (limitIsDouble) past = r > (limitDouble);                           \
    else goto jumpAlone;                                                        \
    PutInteger(c, c, r);                                                        \
    ip = past ? t + 17 + ReadI16(t + 15) : t + 17;                              \
    NEXT_STATEMENT();                                                                     \
  }
forNextLocal: {
  const Item* n = LOCAL_AT(ip + 2 + ReadI16(ip) + 11);
  FOR_NEXT(n->type == TY_INTEGER, n->v.i, n->type == TY_DOUBLE, n->v.d)
}
forNextConst:
  FOR_NEXT(true, ReadI16(ip + 2 + ReadI16(ip) + 11), false, 0.0)
#undef FOR_NEXT
modConst: {
  const Item* a = LOCAL_AT(ip);
  const int32_t k = ReadI16(ip + 3);
  if (a->type != TY_INTEGER || k == 0 || top + 1 >= limit) goto firstAlone;
  PutDouble(++top, a, IntegerRemainder(a->v.i, k), SetDecimals());
  ip += 6;
  NEXT();
}
localsArrayput: {
  const Item* v = LOCAL_AT(ip);
  const Item* a = LOCAL_AT(ip + 3);
  const Item* i = LOCAL_AT(ip + 6);
  if (v->IsRef() || a->type != TY_ARRAY || i->type != TY_INTEGER || top + 3 >= limit) goto firstAlone;
  GcRecord* r = RecordAt(a);
  if (static_cast<uint32_t>(i->v.i) - 1u >= r->count) goto firstAlone;
  PutElement(r->Elements() + (i->v.i - 1), v);
  ip += 9;
  NEXT_STATEMENT();
}
localsAaddPop: {
  const Item* a = LOCAL_AT(ip);
  const Item* v = LOCAL_AT(ip + 3);
  if (a->type != TY_ARRAY || v->IsRef() || top + 2 >= limit) goto firstAlone;
  GcRecord* r = RecordAt(a);
  if (r->count >= r->capacity || r->count >= kArrayMaxCount) goto firstAlone;
  PutElement(r->Elements() + r->count++, v);
  ip += 7;
  NEXT_STATEMENT();
}
jumpAlone:
  op = OP_JUMP;
  goto jumpAlways;
addAlone:
  op = OP_ADD;
  goto add;
firstAlone:
  // Every other fused opcode begins with PUSHLOCAL.
  op = OP_PUSHLOCAL;
  goto pushlocal;
#undef LOCAL_AT
slow:
  // The handler's turn, with the registers saved.
  vm.ip = ip;
  stack.top = top;
  status = OpcodeDispatch[op]();
handled:
  if (status) [[unlikely]] {
    if (uint16_t r = StatusCheck(status)) {
      result = r;
      goto leave;
    }
  }
  if (!vm.run) goto leave;
  ip = vm.ip;
  top = stack.top;
  frame = vm.frame;
  NEXT();
  // The end of a call run in place: as its own run of the loop ends, then
  // the call protocol's return, then the caller goes on. Nothing that runs
  // pcode comes before the record's last read.
#define END_CALL(status)                                                      \
  {                                                                           \
    const InlineCall& c = inlineCalls[--inlineDepth];                         \
    vm.module = module = c.module;                                            \
    ip = c.ip;                                                                \
    --vm.nestingLevel;                                                        \
    table = c.table;                                                          \
    if (c.kind == CallKind::EvalBlock) LeaveBlock(c.frame, c.block, status);  \
    LeaveFrame(c.frame, c.kind, status, c.statics);                           \
  }
done:
  stack.top = top;
  if (inlineDepth > outerCalls) {
    END_CALL(0)
    top = stack.top;
    frame = vm.frame;
    NEXT();
  }
  goto leaveRun;
leave:
  if (inlineDepth > outerCalls) {
    vm.run = 1;
    END_CALL(result)
    vm.ip = ip;
    if (result && (result = StatusCheck(result))) goto leave;
    ip = vm.ip;  // a recovery point's
    top = stack.top;
    frame = vm.frame;
    NEXT();
  }
leaveRun:
#undef END_CALL
#undef BEGIN_CALL
#undef DOUBLE_RESULT
#undef DOUBLE_DECIMALS
#undef COMPARE
#undef INTEGERS
#undef NEXT_STATEMENT
#undef RUN_LINE
#undef NEXT
#pragma GCC diagnostic pop
  vm.module = savedModule;
  vm.ip = savedIp;
  vm.run = savedRun;
  --vm.nestingLevel;
  return result;
}

}  // namespace xrt
