// Compiled code runs: numbers, strings, calls, IIF, arrays, blocks,
// assignments to memvars, and the value each expression leaves.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "rtl/extend.h"
#include "core/memory.h"

namespace xrt::test {
namespace {

int calls = 0;

// TWICE(n) answers 2 * n; TOUCH() counts its calls and answers .T.
uint16_t Twice() {
  ReturnLong(2 * ParamLong(1));
  return 0;
}
uint16_t Touch() {
  ++calls;
  SetReturnLogical(1);
  return 0;
}

class Evaluate : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    Define("TWICE", Twice);
    Define("TOUCH", Touch);
    // Upper case, because the lexer turns identifiers into upper case: the text x reaches the
    // public X.
    Publics({"X", "Y", "A", "B", "S"});
    calls = 0;
  }
};

struct Case {
  const char* id;
  const char* text;
  const char* value;
};

// The rows share one machine, so a memvar keeps its value from row to row; a row that reads one
// assigns it first, which leaves their order free. The row compound goes 5, 5 + 2 = 7, 7 * 3 = 21.
// The row not-and shows that .NOT. takes the left operand alone: over the whole .AND. it would
// give .T. The row pow-left is (2**3)**2 = 64, where grouping from the right would give 512.
TEST_F(Evaluate, Values) {
  const Case kCases[] = {
      {"precedence", "1+2*3", "N:7"},
      {"sub-left", "10-4-3", "N:3"},
      {"pow-left", "2**3**2", "N:64"},
      {"division", "7/2", "N:3.5"},
      {"negate", "-5+1", "N:-4"},
      {"double", "1.5*2", "N:3"},
      {"big-integer", "40000 + 1", "N:40001"},
      {"nil", "nil", "U:NIL"},
      {"concat", "'ab' + \"cd\" + [ef]", "C:abcdef"},
      {"empty-string", "'' + ''", "C:"},
      {"instr", "'bc' $ 'abcd'", "L:.T."},
      {"compare", "{1 < 2, 2 <= 1, 'a' == 'a', 3 <> 3}", "A:{L:.T.,L:.F.,L:.T.,L:.F.}"},
      {"logic", "{.T. .AND. .F., .T. .OR. .F., .NOT. .F., !.T.}", "A:{L:.F.,L:.T.,L:.T.,L:.F.}"},
      {"not-and", ".NOT. .F. .AND. .F.", "L:.F."},
      {"native-call", "twice(21)", "N:42"},
      {"nested-calls", "twice(twice(1) + 1)", "N:6"},
      {"inline-len", "len('abc') + len({1,,3})", "N:6"},
      {"iif-true", "iif(1 < 2, 'y', 'n')", "C:y"},
      {"iif-false", "if(.F., 1, 2)", "N:2"},
      {"array", "{1, 'a', {2}, {}}", "A:{N:1,C:a,A:{N:2},A:{}}"},
      {"array-index", "{10, 20, 30}[2]", "N:20"},
      {"nested-index", "{{1, 2}, {3, 4}}[2, 1]", "N:3"},
      {"computed-index", "{10, 20, 30}[1 + 2]", "N:30"},
      {"list-value", "(1, 2, 3)", "N:3"},
      {"block-value", "{|x| x}", "B:block"},
      {"eval-block", "eval({|| 5})", "N:5"},
      {"eval-args", "eval({|x, y| x * y}, 6, 7)", "N:42"},
      {"eval-block-sequence", "eval({|x| x + 1, x * 10}, 4)", "N:40"},
      {"eval-nested-blocks", "eval(eval({|| {|y| y + 1}}), 41)", "N:42"},
      {"eval-missing-arg", "eval({|x, y| y}, 1)", "U:NIL"},
      {"assign-value", "(x := 5)", "N:5"},
      {"assign-then-read", "(x := 5, x + 1)", "N:6"},
      {"compound", "(x := 5, x += 2, x *= 3, x)", "N:21"},
      {"memvar-alias", "(M->y := 'm', M->y + y)", "C:mm"},
      {"array-store", "(a := {1, 2, 3}, a[2] := 9, a[1 + 2] += 1, a)", "A:{N:1,N:9,N:4}"},
      {"block-param-store", "eval({|x| x := x * 2, x}, 4)", "N:8"},
      {"block-sees-memvar", "(b := 3, eval({|x| x + b}, 1))", "N:4"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Eval(c.text), c.value) << c.id << ": " << c.text;
  // A 600-byte literal is pushed in pieces and joined at run time.
  std::string text = "'";
  // Listing reads the length of a string operand from one byte, so 600 bytes cannot fit one push.
  // The letters cycle through the alphabet, so a lost or swapped piece changes the text.
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  std::string joined = "C:" + text.substr(1);
  text += '\'';
  EXPECT_EQ(Eval(text), joined);
}

TEST_F(Evaluate, BothOperandsOfAndAreEvaluated) {
  EXPECT_EQ(Eval(".F. .AND. touch()"), "L:.F.");
  EXPECT_EQ(Eval(".T. .OR. touch()"), "L:.T.");
  // One call per line above, although the left operand alone already settles each result.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Eval("iif(.T., 1, touch())"), "N:1");  // IIF evaluates one branch
  EXPECT_EQ(calls, 2);
}

TEST_F(Evaluate, AssignmentsReachTheMemvar) {
  EXPECT_EQ(Eval("(x := 'stored')"), "C:stored");
  EXPECT_EQ(Eval("x"), "C:stored");
  EXPECT_EQ(Eval("M->x"), "C:stored");
  EXPECT_EQ(Eval("(M->x := 1)"), "N:1");
  EXPECT_EQ(Eval("x"), "N:1");
}

// A block made by compiled code outlives the code buffer it came from.
TEST_F(Evaluate, BlocksOutliveTheirCode) {
  // The trailing 0 makes the list answer a number while S keeps the block. Eval frees the buffer
  // before it returns, so the next line runs the block without it: 2 * 20 + 1 = 41.
  EXPECT_EQ(Eval("(s := {|n| twice(n) + 1}, 0)"), "N:0");
  EXPECT_EQ(Eval("eval(s, 20)"), "N:41");
  EXPECT_EQ(Eval("(y := 'text' + '!', 0)"), "N:0");
  EXPECT_EQ(Eval("y"), "C:text!");
}

TEST_F(Evaluate, DeepNestingRuns) {
  // 127 pairs and the digit make 255 tokens, the most a text may have.
  std::string parens(127, '(');
  parens += "1";
  parens += std::string(127, ')');
  EXPECT_EQ(Eval(parens), "N:1");
  std::string blocks;
  // Each level takes five tokens to open and two to close: 40 * 7 + 1 = 281 is refused, while the
  // 30 levels below need 211.
  for (int i = 0; i < 40; ++i) blocks += "eval({||";
  blocks += "7";
  for (int i = 0; i < 40; ++i) blocks += "})";
  EXPECT_EQ(Eval(blocks), "fail");  // more than 255 tokens
  blocks.clear();
  for (int i = 0; i < 30; ++i) blocks += "eval({||";
  blocks += "7";
  for (int i = 0; i < 30; ++i) blocks += "})";
  EXPECT_EQ(Eval(blocks), "N:7");
}

TEST_F(Evaluate, RunsLeaveNoGarbageBeyondTheirValues) {
  // Compile and run the same texts many times: the memory in use settles.
  const char* kTexts[] = {"x + 1 * 2", "{1, 'a', {2}}", "eval({|x| x * 2}, 3)", "iif(x > 0, 'p', 'n')"};
  EXPECT_EQ(Eval("(x := 4)"), "N:4");
  // One round before the baseline, so that whatever a first run adds for good is already counted.
  for (const char* text : kTexts) Eval(text);
  // The return slot still holds the last value, the string 'p'; it is cleared before the
  // collection so that it keeps nothing alive.
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  const uint32_t settled = memory.bytesInUse;
  for (int round = 0; round < 200; ++round)
    for (const char* text : kTexts) Eval(text);
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_EQ(memory.bytesInUse, settled);
}

}  // namespace
}  // namespace xrt::test
