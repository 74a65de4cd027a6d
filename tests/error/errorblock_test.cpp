// ERRORBLOCK, NETERR, PROCNAME, PROCLINE and DOSERROR.
#include <string>

#include "objects.h"

namespace xrt::test {
namespace {

const char* kModule = R"(
proc MAIN
  endproc
end

; OUTERNAME(n): line 7, then LEVELNAME(n)
proc OUTERNAME
  frame 1 0
  line 7
  pushfunc LEVELNAME
  pushlocal 1
  funcall 1
  popreturn
  endproc
end

; LEVELNAME(n): PROCNAME(n) at line 12
proc LEVELNAME
  frame 1 0
  line 12
  pushfunc PROCNAME
  pushlocal 1
  funcall 1
  popreturn
  endproc
end

proc OUTERLINE
  frame 1 0
  line 7
  pushfunc LEVELLINE
  pushlocal 1
  funcall 1
  popreturn
  endproc
end

proc LEVELLINE
  frame 1 0
  line 12
  pushfunc PROCLINE
  pushlocal 1
  funcall 1
  popreturn
  endproc
end
)";

class ErrorBlock : public MachineTest {
 protected:
  void SetUp() override { Start({kModule}); }
  // Checks that the call ends with status 0 and keeps the result at once, because the return slot
  // belongs to whichever call ran last.
  Item Fn(const char* name, const std::vector<Item>& args = {}) {
    EXPECT_EQ(Call(name, args), 0) << name;
    return Keep(ReturnSlot());
  }
};

TEST_F(ErrorBlock, ErrorBlockAnswersTheOldBlockAndReplacesItOnlyWithABlock) {
  // Before the table starts, no block is held, so both calls answer NIL; the second one leaves
  // `first` in place, as the first row expects.
  Item first = FakeBlock(), second = FakeBlock();
  EXPECT_EQ(Fn("ERRORBLOCK").type, TY_NIL);
  EXPECT_EQ(Fn("ERRORBLOCK", {first}).type, TY_NIL);
  ASSERT_NE(errors.errorBlock, nullptr);
  EXPECT_EQ(errors.makeErrorObject, MakeErrorObject);  // a held block brings its raise path
  EXPECT_EQ(errors.evalErrorBlock, EvalErrorBlock);
  // The rows depend on their order: each starts with the block the row before it left. The second
  // row answers `first` and leaves `second`, which is then what the NIL row answers.
  struct Case {
    const char* id;
    std::vector<Item> args;
    const Item* before;  // the answer
    const Item* after;   // the block held afterwards, null for none
  } cases[] = {
      {"no argument changes nothing", {}, &first, &first},
      {"a block replaces the block", {second}, &first, &second},
      {"NIL removes it", {Item{}}, &second, nullptr},
      {"nothing to remove", {Item{}}, nullptr, nullptr},
      {"a block again", {first}, nullptr, &first},
      {"a number removes it too", {Int(5)}, &first, nullptr},
  };
  for (const Case& c : cases) {
    Item r = Fn("ERRORBLOCK", c.args);
    if (c.before) EXPECT_EQ(r.Record(), c.before->Record()) << c.id;
    else EXPECT_EQ(r.type, TY_NIL) << c.id;
    // A removed block shows as a null pointer, not as a NIL Item, so the pointer is asserted
    // before the record is read.
    if (c.after) {
      ASSERT_NE(errors.errorBlock, nullptr) << c.id;
      EXPECT_EQ(errors.errorBlock->Record(), c.after->Record()) << c.id;
    } else {
      EXPECT_EQ(errors.errorBlock, nullptr) << c.id;
    }
  }
}

TEST_F(ErrorBlock, NetErrKeepsALogical) {
  // The answer is the value from before the call, so each row's `answer` equals the previous row's
  // `after`. Int(0) leaves true in place: only a logical changes the flag.
  struct Case {
    std::vector<Item> args;
    bool answer;
    bool after;
  } cases[] = {
      {{}, false, false}, {{Logical(true)}, false, true}, {{Int(0)}, true, true},
      {{}, true, true},   {{Logical(false)}, true, false},
  };
  for (const Case& c : cases) {
    Item r = Fn("NETERR", c.args);
    EXPECT_EQ(r.type, TY_LOGICAL);
    EXPECT_EQ(r.v.i != 0, c.answer);
    EXPECT_EQ(errors.netError, c.after);
  }
}

TEST_F(ErrorBlock, ProcNameAndProcLineByLevel) {
  struct Case {
    const char* id;
    Item level;
    const char* name;
    int line;
  } cases[] = {
      {"level 0 is the caller", Int(0), "LEVELNAME", 12},
      {"level 1", Int(1), "OUTERNAME", 7},
      {"beyond the outermost frame", Int(2), "", 0},
      {"far beyond", Int(100000), "", 0},
      {"a double is truncated", Dbl(1.9), "OUTERNAME", 7},
      {"a string counts as 0", KeptStr("1"), "LEVELNAME", 12},
      {"NIL counts as 0", Item{}, "LEVELNAME", 12},
      {"-1 is the function itself", Int(-1), "PROCNAME", 0},
      {"a huge level", Dbl(1e300), "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Fn("OUTERNAME", {c.level})), c.name) << c.id;
    EXPECT_EQ(Fn("OUTERLINE", {c.level}).v.i, c.line) << c.id;
  }
}

TEST_F(ErrorBlock, DosErrorAnswersAndReplacesTheLastOsCode) {
  RecordingHandler::Install(Logical(false));
  ErrorInfo info;
  info.genCode = 21;
  info.osCode = 32;
  info.flags = EF_DEFAULT;
  ASSERT_EQ(RaiseForAction(info), 0);
  // The raise above leaves 32 as the starting code, and each row answers what the row before
  // stored. Numbers are truncated and kept as 16 unsigned bits: 5.7 stores 5, 65538 stores 2 and
  // -1 stores 65535. A string changes nothing.
  struct Case {
    std::vector<Item> args;
    int answer;
    int after;
  } cases[] = {
      {{}, 32, 32},           {{Int(2)}, 32, 2},     {{Dbl(5.7)}, 2, 5},
      {{KeptStr("9")}, 5, 5}, {{Int(65538)}, 5, 2},  {{Int(-1)}, 2, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fn("DOSERROR", c.args).v.i, c.answer);
    EXPECT_EQ(errors.lastOsCode, c.after);
  }
}

}  // namespace
}  // namespace xrt::test
