// Memvars and aliases: scoping of publics and privates, PARAMETERS, the
// lookup errors with their retries, the collector's roots and a full table.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "error/error.h"
#include "machine.h"
#include "rtl/extend.h"
#include "core/gc.h"
#include "core/memory.h"
#include "core/memvar.h"

namespace xrt::test {
namespace {

// Pcode text that SetUp loads for each test. Its procedures report only through SEEN, so a test's
// expected log is the values in the order of the SEEN calls. Publics outlive the procedure that
// declares them and the Scoping cases share one machine, so a new scenario needs names of its own,
// or an earlier case's public would change what it sees.
const char* kSource = R"(
proc MAIN
  endproc
end

; PRIVATE inside a function hides a public until the function returns.
proc PRIVHIDE
  pushsym PH
  public 1
  pushshort 1
  popmemvar PH
  pushfunc HIDEPH
  do 0
  pushfunc SEEN
  pushmemvar PH
  do 1
  endproc
end
proc HIDEPH
  pushsym PH
  private 1
  pushfunc SEEN
  pushmemvar PH
  do 1
  pushshort 2
  popmemvar PH
  pushfunc SEEN
  pushmemvar PH
  do 1
  endproc
end

; PUBLIC of a name that is private in a caller does nothing.
proc PUBOVERPRIV
  pushsym PP
  private 1
  pushshort 5
  popmemvar PP
  pushfunc DECLPP
  do 0
  pushfunc SEEN
  pushmemvar PP
  do 1
  endproc
end
proc DECLPP
  pushsym PP
  public 1
  pushfunc SEEN
  pushmemvar PP
  do 1
  pushshort 6
  popmemvar PP
  endproc
end

; New publics start .F., QUENTAR .T.; declaring again keeps the value.
proc PUBLICS
  pushsym QUENTAR
  pushsym NEWPUB
  public 2
  pushfunc SEEN
  pushmemvar QUENTAR
  do 1
  pushfunc SEEN
  pushmemvar NEWPUB
  do 1
  pushshort 4
  popmemvar NEWPUB
  pushsym NEWPUB
  public 1
  pushfunc SEEN
  pushmemvar NEWPUB
  do 1
  endproc
end

proc PARAMS
  pushsym PA
  pushsym PB
  parameters 2
  pushfunc SEEN
  pushmemvar PA
  do 1
  pushfunc SEEN
  pushmemvar PB
  do 1
  endproc
end

; By reference: a memvar, a local, a memvar of the callee's own parameter
; name, and a reference passed on by a parameter that holds one.
proc SETPARAM
  pushsym SP
  parameters 1
  pushshort 9
  popmemvar SP
  endproc
end
proc BYREFMEMVAR
  pushsym RM
  private 1
  pushshort 1
  popmemvar RM
  pushfunc SETPARAM
  pushmemvarref RM
  do 1
  pushfunc SEEN
  pushmemvar RM
  do 1
  endproc
end
proc BYREFLOCAL
  frame 0 1
  pushshort 1
  poplocal 1
  pushfunc SETPARAM
  pushlocalref 1
  do 1
  pushfunc SEEN
  pushlocal 1
  do 1
  endproc
end
proc BYREFSAMENAME
  pushsym SP
  private 1
  pushshort 1
  popmemvar SP
  pushfunc SETPARAM
  pushmemvarref SP
  do 1
  pushfunc SEEN
  pushmemvar SP
  do 1
  endproc
end
proc BYREFRELAY
  frame 0 1
  pushshort 1
  poplocal 1
  pushfunc RELAY
  pushlocalref 1
  do 1
  pushfunc SEEN
  pushlocal 1
  do 1
  endproc
end
proc RELAY
  pushsym RQ
  parameters 1
  pushfunc SETPARAM
  pushmemvarref RQ
  do 1
  endproc
end

; An assignment to an undeclared name makes a private of the running frame.
proc AUTOPRIV
  pushshort 3
  popmemvar AZ
  pushfunc SEEN
  pushmemvar AZ
  do 1
  endproc
end

; A callee reads and assigns the caller's private.
proc DYNAMIC
  pushsym DY
  private 1
  pushshort 1
  popmemvar DY
  pushfunc BUMPDY
  do 0
  pushfunc SEEN
  pushmemvar DY
  do 1
  endproc
end
proc BUMPDY
  pushfunc SEEN
  pushmemvar DY
  do 1
  pushshort 2
  popmemvar DY
  endproc
end

; Three levels of privates of one name, each given back in turn.
proc NEST1
  pushsym NN
  private 1
  pushshort 1
  popmemvar NN
  pushfunc NEST2
  do 0
  pushfunc SEEN
  pushmemvar NN
  do 1
  endproc
end
proc NEST2
  pushsym NN
  private 1
  pushshort 2
  popmemvar NN
  pushfunc NEST3
  do 0
  pushfunc SEEN
  pushmemvar NN
  do 1
  endproc
end
proc NEST3
  pushsym NN
  private 1
  pushshort 3
  popmemvar NN
  pushfunc SEEN
  pushmemvar NN
  do 1
  endproc
end

; The same name made private twice in one frame: both go at its return.
proc TWICE
  pushsym TW
  public 1
  pushshort 1
  popmemvar TW
  pushfunc TWICEINNER
  do 0
  pushfunc SEEN
  pushmemvar TW
  do 1
  endproc
end
proc TWICEINNER
  pushsym TW
  private 1
  pushshort 2
  popmemvar TW
  pushsym TW
  private 1
  pushfunc SEEN
  pushmemvar TW
  do 1
  endproc
end

; A BREAK leaving a function with privates still gives the hidden memvar
; back.
proc UNWINDS
  pushsym UW
  public 1
  pushshort 1
  popmemvar UW
  seqbegin caught
  pushfunc BREAKER
  do 0
  seqend
caught:
  pushfunc SEEN
  pushmemvar UW
  do 1
  endproc
end
proc BREAKER
  pushsym UW
  private 1
  pushshort 2
  popmemvar UW
  pushnil
  breakval
  endproc
end

; The symbol-pointer forms.
proc POINTERS
  pushsym PT
  private 1
  pushshort 8
  popmemvar_p PT
  pushfunc SEEN
  pushmemvar_p PT
  do 1
  pushfunc SETPARAM
  pushmemvarref_p PT
  do 1
  pushfunc SEEN
  pushvariable_p PT
  do 1
  pushfunc SEEN
  pushalias_p B
  do 1
  endproc
end

proc ALIASES
  pushfunc SEEN
  pushalias A
  do 1
  pushfunc SEEN
  pushalias K
  do 1
  pushfunc SEEN
  pushalias M
  do 1
  endproc
end

proc VARIABLES
  pushsym VM
  private 1
  pushshort 1
  popmemvar VM
  pushsym FLD
  private 1
  pushshort 2
  popmemvar FLD
  pushfunc SEEN
  pushvariable VM
  do 1
  pushfunc SEEN
  pushvariable FLD
  do 1
  endproc
end
proc BADFIELD
  pushfunc SEEN
  pushvariable BADFLD
  do 1
  endproc
end

; Missing names, each read once.
proc GETU1
  pushfunc SEEN
  pushmemvar U1
  do 1
  endproc
end
proc GETU2
  pushfunc SEEN
  pushmemvar U2
  do 1
  endproc
end
proc REFU3
  pushfunc SETPARAM
  pushmemvarref U3
  do 1
  pushfunc SEEN
  pushmemvar U3
  do 1
  endproc
end
proc VARU4
  pushfunc SEEN
  pushvariable U4
  do 1
  endproc
end
proc GETU5
  pushfunc SEEN
  pushmemvar U5
  do 1
  endproc
end
proc ALIASQ
  pushfunc SEEN
  pushalias QAREA
  do 1
  endproc
end
proc ALIASR
  pushfunc SEEN
  pushalias RAREA
  do 1
  endproc
end

; A public and a private holding new strings across a forced collection.
proc KEEPS
  pushsym KP
  public 1
  pushfunc FRESH
  funcall 0
  popmemvar KP
  pushsym KQ
  private 1
  pushfunc FRESH
  funcall 0
  popmemvar KQ
  pushfunc COLLECT
  do 0
  pushfunc SEEN
  pushmemvar KP
  do 1
  pushfunc SEEN
  pushmemvar KQ
  do 1
  endproc
end
)";

std::vector<std::string> seenLog;
// Stays false after one failed check until SetUp resets it, so a test can look at it once after
// many calls.
bool tableConsistent = true;

std::string Describe(const Item& it) {
  switch (it.type) {
    case TY_NIL: return "NIL";
    case TY_LOGICAL: return it.v.i ? ".T." : ".F.";
    case TY_INTEGER: return std::to_string(it.v.i);
    case TY_STRING: return std::string(StringBytes(it), it.StringLength());
    case TY_ALIAS: return "->" + std::to_string(it.v.u16);
    default: return "type " + std::to_string(it.type);
  }
}

// SEEN(x): logs x and checks the table's rules at that moment.
uint16_t Seen() {
  // The first argument lies two items above vm.frame; Deref lets the log show a value even if the
  // argument is a reference.
  seenLog.push_back(Describe(*Deref(vm.frame + 2)));
  tableConsistent = tableConsistent && MemvarVerify();
  return 0;
}

uint16_t Fresh() {
  // Never reset, so each string differs from those of earlier calls and earlier tests. Tests
  // should therefore compare the "fresh" prefix, not the number.
  static int n = 0;
  std::string s = "fresh" + std::to_string(++n);
  ReturnString(s.data(), static_cast<uint32_t>(s.size()));
  return 0;
}

uint32_t objectsAfterCollect = 0;
uint16_t Collect() {
  ForceCollection();
  // Taken while the calling procedure is still running, so the count includes what its live
  // privates hold. The collector test later compares against it.
  objectsAfterCollect = collector.objectCount;
  return 0;
}

// The error block of these tests: records each raise, answers .T. (retry)
// and on try `fixOnTry` first makes the missing name exist; with fixOnTry 0
// (or after ten raises) it abandons.
struct Raised {
  uint16_t genCode, subCode, flags, tries, count;
  std::string subSystem, operation;
};
std::vector<Raised> raised;
uint16_t fixOnTry = 1;

// Stands in for the maker of error objects and only notes the raise. The texts are copied into
// strings, so an entry does not depend on info after the hook returns, and null texts become empty
// because a std::string cannot be built from a null pointer.
void RecordError(const ErrorInfo& info, const Item*, uint16_t count, Item&) {
  raised.push_back({info.genCode, info.subCode, info.flags, info.tries, count,
                    info.subSystem ? info.subSystem : "", info.operation ? info.operation : ""});
}

uint16_t AnswerError(const Item&, const Item&) {
  // Relies on RecordError having run for this same raise; with nothing recorded, back() would have
  // no element to refer to.
  const Raised& r = raised.back();
  if (fixOnTry == 0 || raised.size() > 10) return kUnwind;  // a lookup that never ends fails, not hangs
  // An equality test, so earlier tries answer "retry" without changing anything: with fixOnTry 3,
  // tries 1 and 2 fail again and try 3 creates the name.
  if (r.tries == fixOnTry) {
    // The operation text carries the missing name, which leads back to its symbol. Code 14 is
    // answered with a public, which then reads .F.; otherwise the symbol is bound to area 7, which
    // the log shows as "->7".
    DynSymbol* s = FindSymbol(r.operation.c_str());
    if (r.genCode == 14) DeclarePublic(s);
    else s->area = 7;
  }
  // Both parts matter: .T. in the return slot asks for the retry, and status 0 says the handler
  // itself ended normally.
  SetReturnLogical(1);
  return 0;
}

// A block object for the error block holder; the hooks do the evaluating.
Item* HoldTestBlock() {
  GcRecord* r = NewGcObject(GC_BLOCK);
  // Zeroed contents are enough, since AnswerError ignores the block it is given.
  r->data = RefOf(MemAllocZero(sizeof(BlockRecord)));
  Item block{};
  block.type = TY_BLOCK;
  block.v.ref = RefOf(r);
  // Held as a root, so the collections these tests force do not free the block while
  // errors.errorBlock still refers to it.
  return HoldItem(&block);
}

// The current area has the fields FLD (read fine) and BADFLD (read fails).
bool TestFields(DynSymbol* s, uint16_t& status) {
  std::string name = s->Name();
  if (name == "FLD") {
    PushCString("field value");
    status = 0;
    return true;
  }
  if (name == "BADFLD") {
    status = kUnwind;
    return true;
  }
  return false;
}

class Memvars : public MachineTest {
 protected:
  void SetUp() override {
    // Comes first because the lines below need the machine: HoldTestBlock allocates a collector
    // object. The logs and flags are globals that outlive a test, so they are reset here as well.
    Start({kSource});
    Define("SEEN", Seen);
    Define("FRESH", Fresh);
    Define("COLLECT", Collect);
    errors.errorBlock = HoldTestBlock();
    errors.makeErrorObject = RecordError;
    errors.evalErrorBlock = AnswerError;
    seenLog.clear();
    raised.clear();
    tableConsistent = true;
    fixOnTry = 1;
  }
  void TearDown() override {
    // The hooks are global too; left installed, TestFields would answer for FLD in later tests
    // that expect no field lookup.
    fieldHooks = FieldHooks{};
    MachineTest::TearDown();
  }
  // A symbol stays known after its memvar is gone, with memvar back at 0. The name must already
  // have a symbol, because the result of FindSymbol is used without a null check.
  bool HasMemvar(const char* name) { return FindSymbol(name)->memvar != 0; }
};

using Log = std::vector<std::string>;

TEST_F(Memvars, Scoping) {
  struct Case {
    const char* id;
    const char* proc;
    std::vector<Item> args;
    Log seen;
    std::vector<const char*> absentAfter;  // names left with no memvar
  };
  // In PRIVHIDE the callee's private starts NIL, becomes 2 and goes at return, uncovering the
  // public's 1. In BYREFSAMENAME the reference must keep naming the caller's SP although the
  // callee's parameter SP now hides it; otherwise the 9 would be lost at return. In TWICE the
  // second PRIVATE starts again at NIL instead of keeping 2. Alias letters give area numbers, A as
  // 1 and K as 11, but M gives 65535 and not 13.
  const Case cases[] = {
      {"private hides a public until return", "PRIVHIDE", {}, {"NIL", "2", "1"}, {}},
      {"public over a caller's private does nothing", "PUBOVERPRIV", {}, {"5", "6"}, {"PP"}},
      {"new publics .F., QUENTAR .T., redeclaring keeps", "PUBLICS", {}, {".T.", ".F.", "4"}, {}},
      {"parameters, fewer arguments", "PARAMS", {Int(7)}, {"7", "NIL"}, {"PA", "PB"}},
      {"parameters, no arguments", "PARAMS", {}, {"NIL", "NIL"}, {"PA", "PB"}},
      {"parameters, surplus arguments", "PARAMS", {Int(1), Int(2), Int(3)}, {"1", "2"}, {}},
      {"by reference: a memvar", "BYREFMEMVAR", {}, {"9"}, {"RM", "SP"}},
      {"by reference: a local", "BYREFLOCAL", {}, {"9"}, {"SP"}},
      {"by reference: the parameter's own name", "BYREFSAMENAME", {}, {"9"}, {"SP"}},
      {"by reference: passed on from a parameter", "BYREFRELAY", {}, {"9"}, {"RQ", "SP"}},
      {"assignment makes a private", "AUTOPRIV", {}, {"3"}, {"AZ"}},
      {"callee reads and assigns the caller's private", "DYNAMIC", {}, {"1", "2"}, {"DY"}},
      {"nested privates of one name", "NEST1", {}, {"3", "2", "1"}, {"NN"}},
      {"one name private twice in a frame", "TWICE", {}, {"NIL", "1"}, {}},
      {"break out of a frame with privates", "UNWINDS", {}, {"1"}, {}},
      {"symbol-pointer forms", "POINTERS", {}, {"8", "9", "->2"}, {"PT"}},
      {"aliases A, K and M", "ALIASES", {}, {"->1", "->11", "->65535"}, {}},
  };
  // The cases run in order on one machine, so whatever a case leaves behind reaches the next; the
  // checks at the end of the body pin down what must not remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    seenLog.clear();
    EXPECT_EQ(Call(c.proc, c.args), 0);
    EXPECT_EQ(seenLog, c.seen);
    for (const char* name : c.absentAfter) EXPECT_FALSE(HasMemvar(name)) << name;
    // Each private made during the call must have been undone by its return, also when a BREAK
    // left the frame early as in UNWINDS.
    EXPECT_EQ(memvars.undoCount, 0u);
    EXPECT_EQ(stack.top, stack.base);
    EXPECT_TRUE(raised.empty());
  }
  EXPECT_TRUE(tableConsistent);
  EXPECT_TRUE(MemvarVerify());
  // privateTop moves down by one for each private, so being back at the last slot means that no
  // private is left.
  EXPECT_EQ(memvars.privateTop, static_cast<int32_t>(kMemvarSlots - 1));
  EXPECT_EQ(memvars.publicCount, 5);  // PH, QUENTAR, NEWPUB, TW, UW
}

TEST_F(Memvars, VariablesTakeAFieldOfTheCurrentAreaFirst) {
  // Without the hook both names resolve to their privates. Once it is installed FLD changes to the
  // field's text although its private still exists, while VM, which TestFields does not know,
  // still reads 1.
  ASSERT_EQ(Call("VARIABLES"), 0);
  EXPECT_EQ(seenLog, (Log{"1", "2"}));  // no field lookup installed
  fieldHooks.pushCurrentField = TestFields;
  seenLog.clear();
  ASSERT_EQ(Call("VARIABLES"), 0);
  EXPECT_EQ(seenLog, (Log{"1", "field value"}));
  // A failing field read is the opcode's status; nothing is logged.
  seenLog.clear();
  // BADFLD has no memvar either, yet no error is raised: the failed read ends the lookup, and SEEN
  // is never called. The stack check shows that the function symbol already pushed for SEEN was
  // removed.
  EXPECT_EQ(Call("BADFIELD"), kUnwind);
  EXPECT_TRUE(seenLog.empty());
  EXPECT_EQ(stack.top, stack.base);
  EXPECT_TRUE(raised.empty());
}

TEST_F(Memvars, MissingNamesRaiseUntilTheHandlerMakesThem) {
  struct Case {
    const char* id;
    const char* proc;
    // Goes into the global that AnswerError reads: the try on which it creates the name, or 0 to
    // abandon at the first raise.
    uint16_t fixOnTry;
    uint16_t status;
    Log seen;
    uint16_t genCode, subCode;
    const char* operation;
    uint16_t raises;  // tries 1 .. raises
  };
  // GETU2 shows the full path: tries 1 and 2 are answered .T. with nothing changed, try 3 declares
  // U2 public, and the repeated lookup then reads .F. In REFU3 the reference is taken to the new
  // public, so the 9 that SETPARAM assigns is what SEEN logs.
  const Case cases[] = {
      {"memvar declared public by the handler", "GETU1", 1, 0, {".F."}, 14, 1003, "U1", 1},
      {"memvar after two plain retries", "GETU2", 3, 0, {".F."}, 14, 1003, "U2", 3},
      {"reference to a memvar", "REFU3", 1, 0, {"9"}, 14, 1003, "U3", 1},
      {"variable", "VARU4", 2, 0, {".F."}, 14, 1003, "U4", 2},
      {"abandoned", "GETU5", 0, kUnwind, {}, 14, 1003, "U5", 1},
      {"alias bound by the handler", "ALIASQ", 2, 0, {"->7"}, 15, 1002, "QAREA", 2},
      {"alias abandoned", "ALIASR", 0, kUnwind, {}, 15, 1002, "RAREA", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    seenLog.clear();
    raised.clear();
    fixOnTry = c.fixOnTry;
    EXPECT_EQ(Call(c.proc), c.status);
    // The abandoned cases end with kUnwind, so the status is cleared by hand to let the next case
    // start from 0.
    vm.callStatus = 0;
    EXPECT_EQ(seenLog, c.seen);
    // An assertion, because the loop below indexes raised up to c.raises.
    ASSERT_EQ(raised.size(), c.raises);
    for (uint16_t k = 0; k < c.raises; ++k) {
      const Raised& r = raised[k];
      EXPECT_EQ(r.genCode, c.genCode);
      EXPECT_EQ(r.subCode, c.subCode);
      EXPECT_EQ(r.flags, EF_RETRY);
      // Tries count from 1 while k counts from 0; the number must rise with each retry of the same
      // lookup.
      EXPECT_EQ(r.tries, k + 1);
      EXPECT_EQ(r.count, 0);
      EXPECT_EQ(r.subSystem, "BASE");
      EXPECT_EQ(r.operation, c.operation);
    }
    EXPECT_EQ(stack.top, stack.base);
  }
  EXPECT_TRUE(MemvarVerify());
}

// With the no-errors bit (TYPE in progress) a missing name abandons the
// lookup without raising.
TEST_F(Memvars, NoErrorsBitAbandonsWithoutRaising) {
  // A fresh symbol with neither a memvar nor an area, so all four lookups below miss. They are
  // called directly, without pcode.
  DynSymbol* s = FindOrCreateSymbol("NOWHERE");
  vm.flags |= VF_NOERRORS;
  EXPECT_EQ(PushMemvar(s), kUnwind);
  EXPECT_EQ(PushMemvarRef(s), kUnwind);
  EXPECT_EQ(PushVariable(s), kUnwind);
  EXPECT_EQ(PushAlias(s), kUnwind);
  // Only this bit is cleared, leaving the other machine flags as they were.
  vm.flags &= ~VF_NOERRORS;
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(stack.top, stack.base);
}

// Publics and live privates are roots; a released private slot is not.
TEST_F(Memvars, CollectorKeepsPublicsAndLivePrivates) {
  ASSERT_EQ(Call("KEEPS"), 0);
  // Guards the two indexed reads: entry 0 is the public KP, entry 1 the private KQ. Both were
  // logged after the collection inside KEEPS, so an intact prefix means that neither string was
  // freed by it.
  ASSERT_EQ(seenLog.size(), 2u);
  EXPECT_EQ(seenLog[0].rfind("fresh", 0), 0u);
  EXPECT_EQ(seenLog[1].rfind("fresh", 0), 0u);
  EXPECT_NE(seenLog[0], seenLog[1]);
  // The collection inside KEEPS ran with both strings reachable. By now KQ's slot is released, so
  // this one frees exactly one object, and KP must still read the text logged earlier.
  ForceCollection();
  EXPECT_EQ(collector.objectCount, objectsAfterCollect - 1);  // KQ's string went
  EXPECT_EQ(Describe(*MemvarOf(FindSymbol("KP"))), seenLog[0]);
  EXPECT_TRUE(GcVerify());
  EXPECT_TRUE(MemVerify());
}

// Publics fill upward and privates downward until they meet; past that,
// either kind is fatal 669.
class MemvarsFullDeathTest : public Memvars {
 protected:
  void Fill() {
    DynSymbol* priv = FindOrCreateSymbol("FILLPRIV");
    // One symbol is enough, since each new private hides the one before it and still takes a slot.
    // That fills all slots but one, and the public takes the last. It needs another name, because
    // declaring FILLPRIV public would do nothing while a private of that name is live.
    for (uint32_t i = 0; i < kMemvarSlots - 1; ++i) CreatePrivate(priv);
    DeclarePublic(FindOrCreateSymbol("FILLPUB"));
  }
};

TEST_F(MemvarsFullDeathTest, TheLastSlotIsUsableAndVerifies) {
  Fill();
  EXPECT_EQ(memvars.publicCount, 1);
  EXPECT_EQ(memvars.undoCount, kMemvarSlots - 1);
  // The kMemvarSlots - 1 privates moved it down from kMemvarSlots - 1 to 0.
  EXPECT_EQ(memvars.privateTop, 0);
  EXPECT_TRUE(MemvarVerify());
  // Declaring an existing name takes no slot, so it is not an overflow.
  DeclarePublic(FindSymbol("FILLPRIV"));
  DeclarePublic(FindSymbol("FILLPUB"));
  EXPECT_EQ(memvars.publicCount, 1);
}

TEST_F(MemvarsFullDeathTest, OneMoreIsFatal669) {
  struct Case {
    const char* id;
    void (*more)();
  };
  const Case cases[] = {
      {"public", [] { DeclarePublic(FindOrCreateSymbol("ONEMORE")); }},
      {"private", [] { CreatePrivate(FindOrCreateSymbol("ONEMORE")); }},
  };
  // Filling once serves both cases: EXPECT_EXIT runs the statement in a child process, so the
  // table in this process stays exactly full.
  Fill();
  std::string log = TestFolder() + "Error.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Removes the log of an earlier case or run, so the text found below can only come from this
    // child.
    std::remove(log.c_str());
    EXPECT_EXIT(c.more(), ::testing::ExitedWithCode(1), "");
    // The message is looked for in the log file the child leaves behind. If no file was written
    // the text is empty and the search fails, as it should.
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Error no recuperable 669"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace xrt::test
