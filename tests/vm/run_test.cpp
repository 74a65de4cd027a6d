// Opcodes, calls, sequences, the extend interface and SET, run in-process.
#include <cstring>

#include "machine.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "rtl/settings.h"
#include "core/array.h"
#include "vm/sequence.h"

namespace xrt::test {
namespace {

// Each test loads assembly text into the fixture's machine with Start, runs procedures by name
// with Call, and reads the answer from ReturnSlot(). C++ callees are registered with Define after
// Start and before the Call that reaches them. They leave what they read in file-level variables
// such as seenArgs, seen and bufferSizes, which the test checks once Call has returned. Saved
// values of stack.top show whether calls, breaks and evaluations leave the stack level.
class Run : public MachineTest {};

// TWO answers its argument count alone, passed through local 3, the first slot after its two
// parameters. THROWER leaves two zeros under the value it breaks with, so SEQ has something to
// unwind. TWICE pushes ARGS before it calls RETURNS7, so the two pushreturn results land as the
// arguments of ARGS; a test that runs TWICE must Define ARGS first.
const char* kCalls = R"(
proc MAIN
  endproc
end

; Two parameters, one local: answers {PCOUNT, p1, p2} as p1 + tags.
proc TWO
  frame 2 1
  pushpcount
  poplocal 3
  pushlocal 3
  popreturn
  endproc
end

proc SECONDPARAM
  frame 2 0
  pushlocal 2
  popreturn
  endproc
end

proc SEQ
  seqbegin caught
  pushfunc THROWER
  do 0
  seqend
  pushstr "not caught"
  popreturn
  jump done
caught:
  pushreturn
  popreturn
done:
  endproc
end

proc THROWER
  pushzero
  pushzero
  pushstr "x"
  breakval
  endproc
end

proc KEEPFALSE
  pushfalse
  jumpfalsekeep skip
  pushstr "continued"
skip:
  popreturn
  endproc
end

proc KEEPTRUE
  pushtrue
  jumpfalsekeep skip
  pushstr "continued"
skip:
  popreturn
  endproc
end

proc JNE
  pushdbl 3 1 5.9
  pushshort 5
  jumpne other
  pushstr "equal"
  popreturn
  endproc
other:
  pushstr "different"
  popreturn
  endproc
end

proc RETURNS7
  pushshort 7
  popreturn
  endproc
end

proc TWICE
  pushfunc ARGS
  pushfunc RETURNS7
  do 0
  pushreturn
  pushreturn
  do 2
  endproc
end
)";

TEST_F(Run, FrameShapesParameters) {
  Start({kCalls});
  ASSERT_EQ(Call("TWO", {Int(1), Int(2), Int(3)}), 0);
  EXPECT_EQ(ReturnSlot().v.i, 3);  // PCOUNT keeps the number passed
  Item* before = stack.top;
  ASSERT_EQ(Call("SECONDPARAM", {Int(1), Int(2), Int(3)}), 0);
  EXPECT_EQ(ReturnSlot().v.i, 2);  // the surplus third argument was dropped
  // A declared parameter that was not passed reads as NIL.
  ASSERT_EQ(Call("SECONDPARAM"), 0);
  EXPECT_EQ(ReturnSlot().type, TY_NIL);
  ASSERT_EQ(Call("TWO"), 0);
  EXPECT_EQ(ReturnSlot().v.i, 0);
  EXPECT_EQ(stack.top, before);
  EXPECT_EQ(vm.frame, stack.base);
}

// THROWER breaks with two zeros still below "x". An equal stack top shows they were discarded, and
// a zero callStatus shows that the sequence used up the break.
TEST_F(Run, BreakIsCaughtByTheCallersSequenceWithTheStackRestored) {
  Start({kCalls});
  Item* before = stack.top;
  ASSERT_EQ(Call("SEQ"), 0);
  ASSERT_EQ(ReturnSlot().type, TY_STRING);
  EXPECT_STREQ(StringBytes(ReturnSlot()), "x");
  EXPECT_EQ(stack.top, before);
  EXPECT_EQ(sequences.active, 0);
  EXPECT_EQ(vm.callStatus, 0);
}

TEST_F(Run, BreakWithoutASequenceUnwindsToTheOutermostCall) {
  Start({kCalls});
  EXPECT_EQ(Call("THROWER"), kUnwind);
  EXPECT_EQ(vm.frame, stack.base);
  EXPECT_EQ(stack.top, stack.base);
  // No sequence took this break, so the test resets the status itself.
  vm.callStatus = 0;
}

// On .F. the jump is taken and the tested value stays as the answer; on .T. the code falls through
// and answers the string pushed next.
TEST_F(Run, ConditionalJumps) {
  Start({kCalls});
  Item* before = stack.top;
  ASSERT_EQ(Call("KEEPFALSE"), 0);
  EXPECT_EQ(ReturnSlot().type, TY_LOGICAL);  // the kept .F. is the one item left
  ASSERT_EQ(Call("KEEPTRUE"), 0);
  EXPECT_STREQ(StringBytes(ReturnSlot()), "continued");
  ASSERT_EQ(Call("JNE"), 0);
  EXPECT_STREQ(StringBytes(ReturnSlot()), "equal");  // 5.9 became 5
  EXPECT_EQ(stack.top, before);
}

Item seenArgs[2];
// Arguments start at vm.frame + 2, above the symbol and the NIL that a caller pushes before them.
uint16_t Args() {
  seenArgs[0] = *Deref(vm.frame + 2);
  seenArgs[1] = *Deref(vm.frame + 3);
  return 0;
}

// Reading the return value with pushreturn also empties it. If it did not, ARGS would see 7 twice.
TEST_F(Run, PushReturnTwiceGivesTheResultThenNil) {
  Start({kCalls});
  Define("ARGS", Args);
  ASSERT_EQ(Call("TWICE"), 0);
  EXPECT_EQ(seenArgs[0].type, TY_INTEGER);
  EXPECT_EQ(seenArgs[0].v.i, 7);
  EXPECT_EQ(seenArgs[1].type, TY_NIL);
}

// Each module's statics are its own block; SELSTATICS finds them again.
TEST_F(Run, StaticsAddressing) {
  const char* a = R"(
proc MAIN
  endproc
end
proc STATICS$ init
  pushshort 2
  makestatics MAIN
  endproc
end
proc SETA
  selstatics MAIN
  pushshort 11
  popstatic 1
  pushshort 12
  popstatic 2
  endproc
end
proc GETA
  selstatics MAIN
  pushstatic 2
  popreturn
  endproc
end
)";
  // SETB stores 21 in its own static 1, then calls GETA, which selects the other module's block.
  // Reading static 1 afterwards must give 21; 11, set by SETA, would mean that the callee's
  // selection had leaked into the caller.
  const char* b = R"(
proc BMOD
  endproc
end
proc STATICS$ init
  pushshort 1
  makestatics BMOD
  endproc
end
proc SETB
  selstatics BMOD
  pushshort 21
  popstatic 1
  pushfunc GETA
  do 0
  pushstatic 1
  popreturn
  endproc
end
)";
  Start({a, b});
  Item* low = pool.lowWater;
  // The init procedures must run before SETA, SETB or GETA, since makestatics creates the blocks
  // those select.
  for (DynSymbol* s : registry.initProcedures) {
    PushSymbol(s);
    PushNil();
    ASSERT_EQ(CallWithArgs(0), 0);
  }
  // Statics are taken downwards from the pool: two for the first module and one for the second.
  EXPECT_EQ(pool.lowWater, low - 3);
  ASSERT_EQ(Call("SETA"), 0);
  ASSERT_EQ(Call("SETB"), 0);
  EXPECT_EQ(ReturnSlot().v.i, 21);  // B's static survives the call into A
  ASSERT_EQ(Call("GETA"), 0);
  EXPECT_EQ(ReturnSlot().v.i, 12);
}

// --- The extend interface ---------------------------------------------

struct Seen {
  // The strings are kept as pointers, not copies, and are read after the call while the test still
  // holds the array.
  uint16_t info0, info3;
  const char* string1, *string2;
  int16_t int16;
  int32_t long32;
  const char* date;
  int storeResult;
} seen;

uint16_t Inspect() {
  seen.info0 = ParamInfo(0);
  seen.info3 = ParamInfo(3);
  seen.string1 = ParamString(1, 1);
  seen.string2 = ParamString(1, 2);
  seen.int16 = ParamInt(2);
  seen.long32 = ParamLong(2);
  seen.date = ParamDate(3);
  // Element 4 lies past the end of the three-element array. The store still answers 1, and the
  // test checks that the array has not grown.
  seen.storeResult = StoreString("z", 1, 4);
  return 0;
}

TEST_F(Run, ParameterReads) {
  Start({kCalls});
  Define("INSPECT", Inspect);
  NewArray(3);
  // Copy the array out before a later call replaces the return slot; the HeldItem then holds it
  // across the allocations that follow.
  Item arr = ReturnSlot();
  HeldItem keep(&arr);
  ASSERT_TRUE(ArraySet(arr, 1, Str("a")));
  ASSERT_TRUE(ArraySet(arr, 2, Int(5)));
  Item nil{};
  ASSERT_EQ(Call("INSPECT", {arr, Int(70000), nil}), 0);
  EXPECT_EQ(seen.info0, 3);
  EXPECT_EQ(seen.info3, PT_UNDEF);
  ASSERT_NE(seen.string1, nullptr);
  EXPECT_STREQ(seen.string1, "a");
  // Element 2 is a number, so reading it as a string gives null, not converted text.
  EXPECT_EQ(seen.string2, nullptr);
  // The 16-bit read keeps the low bits: 70000 - 65536 = 4464.
  EXPECT_EQ(seen.int16, 4464);
  EXPECT_EQ(seen.long32, 70000);
  // A NIL argument reads as a blank date of eight spaces, not as null.
  EXPECT_STREQ(seen.date, "        ");
  EXPECT_EQ(seen.storeResult, 1);
  EXPECT_EQ(ArrayLength(arr), 3u);
}

uint16_t DateReads() {
  seen.int16 = ParamInt(1);
  seen.long32 = ParamLong(1);
  seen.date = ParamDate(1);
  return 0;
}

TEST_F(Run, DateParameters) {
  Start({kCalls});
  Define("DATEREADS", DateReads);
  Item d{};
  d.type = TY_DATE;
  d.v.i = 2451545;  // 1 January 2000
  ASSERT_EQ(Call("DATEREADS", {d}), 0);
  // The 16-bit read answers 0 for a date; cutting the day number to 16 bits would have given
  // 26713. The 32-bit read gives the day number whole.
  EXPECT_EQ(seen.int16, 0);
  EXPECT_EQ(seen.long32, 2451545);
  EXPECT_STREQ(seen.date, "20000101");
}

uint32_t bufferSizes[5];
uint16_t BufferSizes() {
  bufferSizes[0] = ParamBufferSize(1);
  bufferSizes[1] = ParamBufferSize(2);
  bufferSizes[2] = ParamBufferSize(3, 1);
  bufferSizes[3] = ParamBufferSize(4, 1);
  bufferSizes[4] = ParamBufferSize(5);
  return 0;
}

// A buffer size is offered for a string passed itself (by value or by
// reference) and for an element of an array passed by reference, not for an
// element of an array passed by value.
TEST_F(Run, ParamBufferSizeFollowsHowTheArgumentWasPassed) {
  const char* src = R"(
proc MAIN
  endproc
end
proc SIZES
  frame 0 2
  pushstr "abc"
  poplocal 1
  pushstr "abcd"
  arraylit 1
  poplocal 2
  pushfunc BUFFERSIZES
  pushlocal 1
  pushlocalref 1
  pushlocal 2
  pushlocalref 2
  pushshort 5
  do 5
  endproc
end
)";
  Start({src});
  Define("BUFFERSIZES", BufferSizes);
  ASSERT_EQ(Call("SIZES"), 0);
  // Sizes count the closing NUL: "abc" gives 4 and "abcd" gives 5. The number passed as parameter
  // 5 gives 0.
  const uint32_t want[5] = {4, 4, 0, 5, 0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(bufferSizes[k], want[k]) << "parameter " << k + 1;
}

uint16_t StoreFive() { return static_cast<uint16_t>(StoreLong(5, 1)); }

// BYREF and BYVAL differ only in pushlocalref against pushlocal. Both zero the local first, so
// reading it back gives 5 if the store reached it and 0 if not.
TEST_F(Run, StoresReachTheCallerOnlyByReference) {
  const char* src = R"(
proc MAIN
  endproc
end
proc BYREF
  frame 0 1
  pushzero
  poplocal 1
  pushfunc STOREFIVE
  pushlocalref 1
  do 1
  pushlocal 1
  popreturn
  endproc
end
proc BYVAL
  frame 0 1
  pushzero
  poplocal 1
  pushfunc STOREFIVE
  pushlocal 1
  do 1
  pushlocal 1
  popreturn
  endproc
end
)";
  Start({src});
  Define("STOREFIVE", StoreFive);
  ASSERT_EQ(Call("BYREF"), 0);
  EXPECT_EQ(ReturnSlot().v.i, 5);
  ASSERT_EQ(Call("BYVAL"), 0);
  EXPECT_EQ(ReturnSlot().v.i, 0);
}

TEST_F(Run, ItemHandles) {
  Start({kCalls});
  ItemHandle h = ItemPutString(nullptr, "hello");
  EXPECT_EQ(ItemType(h), PT_CHARACTER);
  EXPECT_EQ(ItemSize(h), 5u);
  // The zeroed buffer ends the text after three bytes, whether or not the copy writes a NUL.
  char buf[8] = {};
  EXPECT_EQ(ItemCopyString(h, buf, 3), 3u);
  EXPECT_STREQ(buf, "hel");
  char* copy = ItemGetString(h);
  EXPECT_STREQ(copy, "hello");
  EXPECT_EQ(ItemFreeString(copy), 1);
  // Passing an existing handle reuses it with a new type and value; passing null, as above, makes
  // a new one.
  h = ItemPutDouble(h, 2.5);
  EXPECT_EQ(ItemType(h), PT_NUMERIC | PT_DOUBLE);
  // A double put this way takes its decimals from the current SET value.
  EXPECT_EQ(h->decimals, SetDecimals());
  h = ItemPutDate(h, "20000101");
  EXPECT_EQ(ItemGetDayNumber(h), 2451545);
  char date[9];
  EXPECT_STREQ(ItemGetDate(h, date), "20000101");
  ItemHandle a = ItemArrayNew(2);
  ItemArraySet(a, 2, h);
  ItemHandle e = ItemArrayGet(a, 2);
  EXPECT_EQ(ItemType(e), PT_DATE);
  // An index past the end answers a handle holding NIL, not a null handle, so it has to be
  // released like the others.
  ItemHandle out = ItemArrayGet(a, 3);
  EXPECT_EQ(out->type, TY_NIL);
  ForceCollection();  // handles are roots
  EXPECT_EQ(ArrayAt(*a, 2)->v.i, 2451545);
  for (ItemHandle x : {out, e, a, h}) EXPECT_EQ(ItemRelease(x), 1);
  EXPECT_EQ(ItemRelease(nullptr), 0);
}

TEST_F(Run, EvalRunCallsAFunctionByName) {
  Start({kCalls});
  EvalInfo info;
  // The lower-case name still finds SECONDPARAM.
  ItemHandle name = ItemPutString(nullptr, "secondparam");
  EXPECT_EQ(EvalStart(info, name), 1);
  // The parameter handles are left to the record, and the test does not release them; the result
  // of EvalRun is the test's to release.
  EvalAddParam(info, ItemPutLong(nullptr, 1));
  EvalAddParam(info, ItemPutLong(nullptr, 42));
  ItemHandle r = EvalRun(info);
  EXPECT_EQ(ItemGetLong(r), 42);
  ItemRelease(r);
  EXPECT_EQ(EvalEnd(info), 1);
}

// A block {|x, y| x * 10 + y}, answered by ADDER; BREAKER's block leaves by BREAK.
const char* kBlocks = R"(
proc MAIN
  endproc
end
proc ADDER
  block
    frame 2 0
    pushlocal 1
    pushshort 10
    mul
    pushlocal 2
    add
    endblock
  end
  popreturn
  endproc
end
proc BREAKER
  block
    pushstr "out"
    breakval
    endblock
  end
  popreturn
  endproc
end
)";

TEST_F(Run, EvalRunAnswersTheBlocksResultAndLeavesTheStack) {
  Start({kBlocks});
  ASSERT_EQ(Call("ADDER"), 0);
  // The handle keeps the block once EvalRun puts another value in the return slot.
  ItemHandle block = ItemNew(&ReturnSlot());
  Item* before = stack.top;
  EvalInfo info;
  EvalStart(info, block);
  EXPECT_EQ(info.kind, PT_BLOCK);
  // 4 * 10 + 2 = 42; parameters passed in the wrong order would give 24.
  EvalAddParam(info, ItemPutLong(nullptr, 4));
  EvalAddParam(info, ItemPutLong(nullptr, 2));
  ItemHandle r = EvalRun(info);
  EXPECT_EQ(ItemGetLong(r), 42);
  EXPECT_EQ(stack.top, before);
  ItemRelease(r);
  r = EvalRun(info);  // a record runs again with the same arguments
  EXPECT_EQ(ItemGetLong(r), 42);
  EXPECT_EQ(stack.top, before);
  ItemRelease(r);
  EvalEnd(info);
}

TEST_F(Run, EvalRunAnswersNilAfterABreakAndLeavesTheStack) {
  Start({kBlocks});
  ASSERT_EQ(Call("BREAKER"), 0);
  ItemHandle block = ItemNew(&ReturnSlot());
  Item* before = stack.top;
  EvalInfo info;
  EvalStart(info, block);
  // The break leaves through EvalRun, which still answers a handle, holding NIL, that must be
  // released.
  ItemHandle r = EvalRun(info);
  EXPECT_EQ(r->type, TY_NIL);
  EXPECT_EQ(stack.top, before);
  vm.callStatus = 0;
  ItemRelease(r);
  EvalEnd(info);
}

// Sets its answer first, then writes through the extend calls that make
// strings and arrays: the answer must survive them.
uint16_t AnswerThenStore() {
  // NewArray answers in the return slot, so an extend call that makes an array there has to put
  // this 99 back.
  ReturnLong(99);
  (void)StoreString("text", 1);
  (void)StoreStringLen("ab", 2, 2);
  ItemRelease(ItemPutString(nullptr, "x"));
  ItemRelease(ItemArrayNew(2));
  return 0;
}

TEST_F(Run, StringStoresKeepTheReturnValue) {
  // CALLER gathers the answer and both locals into one array, {99, "text", "ab"}, so a single
  // return value shows all three.
  const char* src = R"(
proc MAIN
  endproc
end
proc CALLER
  frame 0 2
  pushfunc ANSWERTHENSTORE
  pushlocalref 1
  pushlocalref 2
  do 2
  pushreturn
  pushlocal 1
  pushlocal 2
  arraylit 3
  popreturn
  endproc
end
)";
  Start({src});
  Define("ANSWERTHENSTORE", AnswerThenStore);
  ASSERT_EQ(Call("CALLER"), 0);
  Item a = ReturnSlot();
  ASSERT_EQ(a.type, TY_ARRAY);
  EXPECT_EQ(ArrayAt(a, 1)->type, TY_INTEGER);
  EXPECT_EQ(ArrayAt(a, 1)->v.i, 99);
  EXPECT_STREQ(StringBytes(*ArrayAt(a, 2)), "text");
  EXPECT_STREQ(StringBytes(*ArrayAt(a, 3)), "ab");
}

// --- SET --------------------------------------------------------------

Item Set(MachineTest& t, std::vector<Item> args) {
  // Calls SET with the usual layout: symbol, NIL, then the arguments. EXPECT is used because
  // ASSERT can't be used in a function that returns a value.
  Item* before = stack.top;
  DynSymbol* s = FindSymbol("SET");
  PushSymbol(s);
  PushNil();
  for (const Item& a : args) PushItem(a);
  EXPECT_EQ(CallWithArgs(static_cast<uint16_t>(args.size())), 0);
  EXPECT_EQ(stack.top, before);
  (void)t;
  return ReturnSlot();
}

// The marker makes a comparison fail plainly when the item is not a string, whose bytes must not
// be read.
std::string Text(const Item& it) { return it.IsString() ? StringBytes(it) : "<not text>"; }

TEST_F(Run, SetAnswersTheOldValueAndChangesByKind) {
  Start({kCalls});
  // The answer is the value before the call, here the starting 2, even when the same call changes
  // it.
  EXPECT_EQ(Set(*this, {Int(3), Int(4)}).v.i, 2);
  EXPECT_EQ(SetDecimals(), 4);
  Set(*this, {Int(1), Str("on")});
  EXPECT_TRUE(SetExact());
  Set(*this, {Int(257), Str("OFF")});  // low 8 bits: setting 1
  EXPECT_FALSE(SetExact());
  // A number does not change this on/off setting; taken as true, 5 would have switched it on.
  Set(*this, {Int(1), Int(5)});
  EXPECT_FALSE(SetExact());
  Set(*this, {Int(6), Str("C:\\DATA X")});
  // The stored path was cut at its first blank.
  EXPECT_EQ(Text(Set(*this, {Int(6)})), "C:\\DATA");
  EXPECT_EQ(Text(Set(*this, {Int(34), Str("[")})), "[[");
  EXPECT_EQ(Text(Set(*this, {Int(4), Str("dd/mm/yyyy")})), "mm/dd/yy");
  EXPECT_EQ(Text(Set(*this, {Int(4)})), "dd/mm/yyyy");
  EXPECT_EQ(Text(Set(*this, {Int(15), Str("R/W")})), "W/N,N/W,N/N,N/N,N/W");
  // Giving one colour pair replaces the first and keeps the other four.
  EXPECT_EQ(Text(Set(*this, {Int(15)})), "R/W,N/W,N/N,N/N,N/W");
  EXPECT_EQ(Text(Set(*this, {Int(20)})), "SCREEN");
  EXPECT_EQ(Set(*this, {Int(17)}).v.i, 1);
  EXPECT_EQ(Set(*this, {Int(8)}).v.i, 1);
  // Numbers 40 and 0 name no setting and answer NIL.
  EXPECT_EQ(Set(*this, {Int(40)}).type, TY_NIL);
  EXPECT_EQ(Set(*this, {Int(0)}).type, TY_NIL);
  EXPECT_EQ(Set(*this, {Int(25), Int(-1)}).v.i, 0);
  EXPECT_EQ(sets.number[25], 0xFFFF);  // negative keeps its low 16 bits
}

// --- Character tests --------------------------------------------------

TEST_F(Run, CharacterTests) {
  Start({kCalls});
  // Only the first character counts, so "7x" is a digit, and an empty string answers false. The
  // byte 0xD1 is upper case yet not alphabetic, so the tests can't be derived from one another.
  struct Case {
    const char* fn;
    const char* arg;
    bool expected;
  } cases[] = {
      {"ISLOWER", "a", true},  {"ISLOWER", "A", false}, {"ISLOWER", "\xF1", true},
      {"ISUPPER", "\xD1", true}, {"ISUPPER", "1", false}, {"ISDIGIT", "7x", true},
      {"ISALPHA", "\xD1", false}, {"ISALPHA", "z", true}, {"ISALPHA", "", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Call(c.fn, {Str(c.arg)}), 0);
    EXPECT_EQ(ReturnSlot().v.i != 0, c.expected) << c.fn << " " << c.arg;
  }
  // A numeric argument answers false, even the number 5: the test looks at text only.
  ASSERT_EQ(Call("ISDIGIT", {Int(5)}), 0);
  EXPECT_EQ(ReturnSlot().v.i, 0);
}

}  // namespace
}  // namespace xrt::test
