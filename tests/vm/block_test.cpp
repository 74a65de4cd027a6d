// Codeblocks: home-frame locals alive and detached, evaluation, blocks of
// code compiled at run time, the collector, and message sends.
#include <cstring>
#include <string>
#include <vector>

#include "vm/vm.h"
#include "error/error.h"
#include "machine.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/block.h"
#include "core/memory.h"

namespace xrt::test {
namespace {

class Blocks : public MachineTest {
 protected:
  void TearDown() override {
    callHooks.methodLookup = savedLookup_;
    MachineTest::TearDown();
  }
  NativeFn (*savedLookup_)(Item*) = callHooks.methodLookup;
};

const char* kBlocks = R"(
proc MAIN
  endproc
end

; N := 10; B := {|| N := N + 1, N}; EVAL(B) twice; SEEN := N; N := N + 5;
; answers {B, SEEN}.
proc COUNTER
  frame 0 3
  pushshort 10
  poplocal 1
  block
    pushouter 1
    pushone
    add
    popouter 1
    pushouter 1
    endblock
  end
  detachlocals
  poplocal 2
  pushsym EVAL
  pushlocal 2
  evalblock 0
  pop
  pushsym EVAL
  pushlocal 2
  evalblock 0
  pop
  pushlocal 1
  poplocal 3
  pushlocal 1
  pushshort 5
  add
  poplocal 1
  pushlocal 2
  pushlocal 3
  arraylit 2
  popreturn
  endproc
end

; N := 1; answers {{|| N := N + N, N}, {|| N}}.
proc PAIR
  frame 0 1
  pushone
  poplocal 1
  block
    pushouter 1
    pushouter 1
    add
    popouter 1
    pushouter 1
    endblock
  end
  detachlocals
  block
    pushouter 1
    endblock
  end
  detachlocals
  arraylit 2
  popreturn
  endproc
end

; N := 0; B := {|| SEEREF(@N)}; EVAL(B) while N lives; answers {B, N}.
proc REFS
  frame 0 2
  pushzero
  poplocal 1
  block
    pushfunc SEEREF
    pushouterref 1
    funcall 1
    endblock
  end
  detachlocals
  poplocal 2
  pushsym EVAL
  pushlocal 2
  evalblock 0
  pop
  pushlocal 2
  pushlocal 1
  arraylit 2
  popreturn
  endproc
end

; B := {|x| {|| N}} with N local 2; answers EVAL(B, NIL), the inner block.
proc NESTED
  frame 0 2
  pushshort 7
  poplocal 2
  block
    frame 1 0
    block
      pushouter 2
      endblock
    end
    detachlocals
    endblock
  end
  poplocal 1
  pushsym EVAL
  pushlocal 1
  pushnil
  evalblock 1
  popreturn
  endproc
end

; N := {"kept"}; answers {|| N[1]}: after the return N is reachable only
; through the block's detached locals.
proc HOLDER
  frame 0 1
  pushstr "kept"
  arraylit 1
  poplocal 1
  block
    pushouter 1
    pushone
    arrayget
    endblock
  end
  detachlocals
  popreturn
  endproc
end

; {|a, b| a - b}
proc MINUS
  block
    frame 2 0
    pushlocal 1
    pushlocal 2
    sub
    endblock
  end
  popreturn
  endproc
end

; {|| WHERE(), BREAK "out"}
proc BREAKER
  line 40
  block
    pushfunc WHERE
    do 0
    pushstr "out"
    breakval
    endblock
  end
  popreturn
  endproc
end

; SEND of a message with one argument, and EVAL(1000) sent to a block.
proc SENDS
  frame 1 0
  pushsym LENGTH
  pushlocal 1
  pushshort 3
  send 1
  popreturn
  endproc
end
proc SENDEVAL
  frame 1 0
  pushsym EVAL
  pushlocal 1
  pushshort 1000
  send 1
  popreturn
  endproc
end
)";

Item Element(const Item& array, uint32_t i) {
  Item out{};
  EXPECT_TRUE(ArrayGet(array, i, out)) << i;
  return out;
}

// Evaluates a block from native code and answers the integer result.
int32_t EvalInt(const Item& block, const Item* argument = nullptr) {
  Item* before = stack.top;
  EXPECT_EQ(EvalBlock(block, argument), 0);
  EXPECT_EQ(stack.top, before);
  EXPECT_EQ(ReturnSlot().type, TY_INTEGER);
  return ReturnSlot().v.i;
}

TEST_F(Blocks, LocalOfTheHomeBeforeAndAfterItsReturn) {
  Start({kBlocks});
  ASSERT_EQ(Call("COUNTER"), 0);
  Item result = ReturnSlot();
  HeldItem keep(&result);
  EXPECT_EQ(Element(result, 2).v.i, 12);  // two evaluations changed the live local
  Item block = Element(result, 1);
  const Item& locals = BlockOf(block)->locals;
  ASSERT_EQ(locals.type, TY_ARRAY);
  EXPECT_TRUE(locals.Record()->flags & kArrayClosed);
  EXPECT_EQ(ArrayLength(locals), 3u);  // one element per local
  EXPECT_EQ(EvalInt(block), 18);       // the copy starts at 17, the value at the return
  EXPECT_EQ(EvalInt(block), 19);
  EXPECT_EQ(BlockOf(block)->home, 0u);  // switched to the array for good
}

TEST_F(Blocks, TwoBlocksShareOneDetachedLocals) {
  Start({kBlocks});
  ASSERT_EQ(Call("PAIR"), 0);
  Item pair = ReturnSlot();
  HeldItem keep(&pair);
  Item twice = Element(pair, 1), read = Element(pair, 2);
  EXPECT_EQ(BlockOf(twice)->locals.v.ref, BlockOf(read)->locals.v.ref);
  EXPECT_EQ(EvalInt(twice), 2);
  EXPECT_EQ(EvalInt(twice), 4);
  EXPECT_EQ(EvalInt(read), 4);
}

Item seenRef;
uint16_t SeeRef() {
  seenRef = vm.frame[2];
  (void)StoreLong(5, 1);
  return 0;
}

TEST_F(Blocks, ReferenceToAnOuterLocalIsNilAfterTheReturn) {
  Start({kBlocks});
  Define("SEEREF", SeeRef);
  ASSERT_EQ(Call("REFS"), 0);
  Item result = ReturnSlot();
  HeldItem keep(&result);
  EXPECT_EQ(seenRef.type, TY_ITEMREF);
  EXPECT_EQ(Element(result, 2).v.i, 5);  // stored through the reference
  Item block = Element(result, 1);
  ASSERT_EQ(EvalBlock(block, nullptr), 0);
  EXPECT_EQ(seenRef.type, TY_NIL);
  EXPECT_EQ(ArrayAt(BlockOf(block)->locals, 1)->v.i, 5);  // the copy is untouched
}

// The inner block's DETACHLOCALS runs inside an evaluation whose own FRAME
// changed the local count: the array still gets one element per local of
// the home procedure.
TEST_F(Blocks, NestedBlockDetachesTheHomesLocals) {
  Start({kBlocks});
  ASSERT_EQ(Call("NESTED"), 0);
  Item inner = ReturnSlot();
  HeldItem keep(&inner);
  ASSERT_EQ(inner.type, TY_BLOCK);
  ASSERT_EQ(ArrayLength(BlockOf(inner)->locals), 2u);
  EXPECT_EQ(EvalInt(inner), 7);
}

TEST_F(Blocks, ReachableBlocksAndTheirLocalsSurviveCollections) {
  Start({kBlocks});
  ASSERT_EQ(Call("HOLDER"), 0);
  Item* held = HoldItem(&ReturnSlot());
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  ASSERT_TRUE(GcVerify());
  const uint32_t kept = collector.objectCount;
  ASSERT_EQ(EvalBlock(*held, nullptr), 0);
  ASSERT_EQ(ReturnSlot().type, TY_STRING);
  EXPECT_STREQ(StringBytes(ReturnSlot()), "kept");
  ReturnSlot().type = TY_NIL;
  ReleaseHeldItem(held);
  ForceCollection();
  ASSERT_TRUE(GcVerify());
  EXPECT_EQ(kept - collector.objectCount, 4u);  // the block, its detached locals, N and the string
}

TEST_F(Blocks, BlockRunsWithTheStaticsOfItsMaker) {
  const char* src = R"(
proc SMAIN
  endproc
end
proc STATICS$ init
  pushshort 1
  makestatics SMAIN
  endproc
end
proc STATICBLOCK
  selstatics SMAIN
  pushshort 33
  popstatic 1
  block
    pushstatic 1
    endblock
  end
  popreturn
  endproc
end
)";
  Start({src});
  for (DynSymbol* s : registry.initProcedures) {
    PushSymbol(s);
    PushNil();
    ASSERT_EQ(CallWithArgs(0), 0);
  }
  ASSERT_EQ(Call("STATICBLOCK"), 0);
  Item block = ReturnSlot();
  HeldItem keep(&block);
  vm.staticsBase = nullptr;  // evaluated from where no statics are selected
  EXPECT_EQ(EvalInt(block), 33);
}

TEST_F(Blocks, ArgumentsAndParameters) {
  Start({kBlocks});
  ASSERT_EQ(Call("MINUS"), 0);
  Item minus = ReturnSlot();
  HeldItem keep(&minus);
  PushSymbol(FindSymbol("EVAL"));
  PushItem(minus);
  PushItem(Int(10));
  PushItem(Int(3));
  PushItem(Int(99));  // dropped by the block's FRAME
  ASSERT_EQ(CallProtocol(3, CallKind::EvalBlock), 0);
  EXPECT_EQ(stack.top->v.i, 7);  // the result replaced the callee slot
  Pop();
}

char where[64];
uint16_t Where() {
  FrameName(FrameAt(1), where, sizeof where);
  return 0;
}

TEST_F(Blocks, BreakLeavesTheBlockWithItsValue) {
  Start({kBlocks});
  Define("WHERE", Where);
  ASSERT_EQ(Call("BREAKER"), 0);
  Item block = ReturnSlot();
  HeldItem keep(&block);
  Item* before = stack.top;
  BlockRegisters regs = blockRegs;
  EXPECT_EQ(EvalBlock(block, nullptr), kUnwind);
  vm.callStatus = 0;
  EXPECT_STREQ(where, "(b)BREAKER");  // the block runs under its maker's name
  EXPECT_EQ(stack.top, before);
  EXPECT_EQ(blockRegs.frame, regs.frame);
  ASSERT_EQ(ReturnSlot().type, TY_STRING);
  EXPECT_STREQ(StringBytes(ReturnSlot()), "out");
}

// --- Blocks made by code compiled at run time -----------------------------

// Runs pcode from a buffer of its own with VmFlags 0x04, as compiled text
// is run, frees the buffer and answers what the code returned.
std::vector<uint8_t> runtimeCode;
const uint8_t* runtimeBuffer;
uint16_t RunCompiled() {
  auto* buf = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(runtimeCode.size())));
  std::memcpy(buf, runtimeCode.data(), runtimeCode.size());
  runtimeBuffer = buf;
  vm.flags |= VF_RUNTIME;
  uint16_t s = PcodeRun(buf, registry.areaStart);
  vm.flags &= ~VF_RUNTIME;
  MemFree(buf);
  return s;
}

TEST_F(Blocks, RunTimeCodeBlocksOwnTheirPcode) {
  Start({kBlocks});
  Define("RUNCOMPILED", RunCompiled);
  // {|| {|| 42}} POPRETURN ENDPROC
  runtimeCode = {0x23, 0x08, 0x00,               // PUSHBLOCK 8
                 0x23, 0x04, 0x00,               //   PUSHBLOCK 4
                 0x36, 0x2A, 0x00,               //     PUSHSHORT 42
                 0x5F,                           //     ENDBLOCK
                 0x5F,                           //   ENDBLOCK
                 0x79, 0x60};                    // POPRETURN ENDPROC
  uint32_t bytesBefore = memory.bytesInUse;
  ASSERT_EQ(Call("RUNCOMPILED"), 0);
  Item outer = ReturnSlot();
  ASSERT_EQ(outer.type, TY_BLOCK);
  Item* held = HoldItem(&outer);
  EXPECT_EQ(BlockOf(outer)->flags, kBlockOwnsPcode);
  EXPECT_NE(platform::CagePtr(BlockOf(outer)->pcode), runtimeBuffer);
  ASSERT_EQ(EvalBlock(*held, nullptr), 0);  // the compiled text is gone by now
  Item inner = ReturnSlot();
  ASSERT_EQ(inner.type, TY_BLOCK);
  EXPECT_EQ(BlockOf(inner)->flags, kBlockOwnsPcode);  // made while VmFlags 0x04 was set
  *held = inner;  // the outer block and its copy become garbage
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_EQ(EvalInt(*held), 42);
  ReleaseHeldItem(held);
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_EQ(memory.bytesInUse, bytesBefore);  // records and pcode copies freed
}

// --- Message sends --------------------------------------------------------

SymbolRecord* sendModule;
uint16_t LengthMethod() {
  sendModule = vm.callerModule;
  ReturnLong(vm.frame[1].v.i * 100 + vm.pcount * 10 + vm.frame[2].v.i);
  return 0;
}
NativeFn Lookup(Item* frame) {
  if (std::strcmp(FrameSymbol(frame)->Name(), "EVAL") == 0 && frame[1].type == TY_BLOCK) return BlockEvaluator;
  return LengthMethod;
}

TEST_F(Blocks, SendCallsTheLookedUpMethod) {
  Start({kBlocks});
  callHooks.methodLookup = Lookup;
  ASSERT_EQ(Call("SENDS", {Int(4)}), 0);
  EXPECT_EQ(ReturnSlot().v.i, 413);  // receiver 4, one argument, 3
  EXPECT_EQ(sendModule, FunctionOf(FindSymbol("SENDS")->function).module);  // the caller module
}

// EVAL sent to a block whose home has returned: the evaluation frame names
// the detached locals only while the block runs, so the send's return does
// not take them for the frame's own locals.
TEST_F(Blocks, EvalSentToABlockKeepsItsDetachedLocals) {
  Start({kBlocks});
  callHooks.methodLookup = Lookup;
  ASSERT_EQ(Call("COUNTER"), 0);
  Item block = Element(ReturnSlot(), 1);
  HeldItem keep(&block);
  ASSERT_EQ(Call("SENDEVAL", {block}), 0);
  EXPECT_EQ(ReturnSlot().v.i, 18);
  EXPECT_EQ(EvalInt(block), 19);
}

// --- Errors raised here, through an error block run by EvalBlock -----------

const char* kErrors = R"(
; {|e| e + 1000}: the error object of these tests is its genCode.
proc ERRBLOCK
  block
    frame 1 0
    pushlocal 1
    pushushort 1000
    add
    endblock
  end
  popreturn
  endproc
end
proc EVALINT
  pushsym EVAL
  pushshort 5
  evalblock 0
  popreturn
  endproc
end
proc GETZERO
  pushone
  pushshort 2
  pushshort 3
  arraylit 3
  pushzero
  arrayget
  popreturn
  endproc
end
proc GETSTRING
  pushstr "x"
  pushone
  arrayget
  popreturn
  endproc
end
proc AADDINT
  pushfunc AADD
  pushshort 5
  pushone
  funcall 2
  popreturn
  endproc
end
)";

struct Raised {
  uint16_t genCode = 0, subCode = 0;
  std::vector<Item> args;
} raised;

void MakeObject(const ErrorInfo& info, const Item* args, uint16_t count, Item& out) {
  raised = Raised{info.genCode, info.subCode, std::vector<Item>(args, args + count)};
  out = Int(info.genCode);
}
uint16_t EvalErrorBlock(const Item& block, const Item& object) { return EvalBlock(block, &object); }

TEST_F(Blocks, ErrorsSubstitutedByTheErrorBlock) {
  struct Case {
    const char* proc;
    uint16_t genCode, subCode;
    std::vector<uint16_t> argTypes;  // the ARGS of the error
    int32_t lastArg;
  };
  const Case cases[] = {
      {"EVALINT", 13, 1004, {TY_INTEGER}, 5},              // EVAL of a number
      {"GETZERO", 2, 1132, {TY_ARRAY, TY_INTEGER}, 0},     // {1, 2, 3}[0]
      {"GETSTRING", 1, 1068, {TY_STRING, TY_INTEGER}, 1},  // "x"[1]
      {"AADDINT", 1, 1123, {TY_INTEGER, TY_INTEGER}, 1},   // AADD(5, 1)
  };
  Start({kBlocks, kErrors});
  ASSERT_EQ(Call("ERRBLOCK"), 0);
  errors.errorBlock = HoldItem(&ReturnSlot());
  errors.makeErrorObject = MakeObject;
  errors.evalErrorBlock = EvalErrorBlock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    Item* before = stack.top;
    ASSERT_EQ(Call(c.proc), 0);
    EXPECT_EQ(stack.top, before);
    EXPECT_EQ(ReturnSlot().v.i, c.genCode + 1000);  // the error block's answer is the result
    EXPECT_EQ(raised.genCode, c.genCode);
    EXPECT_EQ(raised.subCode, c.subCode);
    ASSERT_EQ(raised.args.size(), c.argTypes.size());
    for (size_t i = 0; i < c.argTypes.size(); ++i) EXPECT_EQ(raised.args[i].type, c.argTypes[i]) << i;
    EXPECT_EQ(raised.args.back().v.i, c.lastArg);
  }
}

}  // namespace
}  // namespace xrt::test
