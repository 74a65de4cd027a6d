// Comparison, logical and arithmetic operators, run as pcode.
#include "opcode_cases.h"
#include "core/sets.h"

namespace xrt::test {
namespace {

// The second column of the case tables names one of these procedures, or one from kRefs for the
// two reference rows. In the tables a B_ name comes with two operands and a U_ name with one, so a
// new operator needs its name here before a row can use it.
const std::vector<std::string> kProcs = {
    "B_EXACTEQ", "B_EQ", "B_NE", "B_LT", "B_LE", "B_GT", "B_GE", "U_NOT", "B_AND", "B_OR",
    "U_NEGATE", "B_ADD", "B_SUB", "B_MUL", "B_DIV", "B_MOD", "B_POWER", "U_INC", "U_DEC"};

// Two references added or subtracted: references to the locals 1 and 2.
const char* kRefs = R"(
proc REFADD
  frame 0 2
  pushlocalref 1
  pushlocalref 2
  add
  popreturn
  endproc
end
proc REFSUB
  frame 0 2
  pushlocalref 1
  pushlocalref 2
  sub
  popreturn
  endproc
end
)";

// An operator error in the middle of an expression: (7 % 0) + 1.
const char* kContinue = R"(
proc MODPLUSONE
  pushshort 7
  pushzero
  mod
  pushone
  add
  popreturn
  endproc
end

; s := 40 times "0123456789"; t := s + "x"; u := s + "y"; w := t - "!"
; answers t + "|" + u + "|" + w + "|" + s.
proc APPENDS
  frame 0 5
  pushemptystr
  poplocal 1
  pushzero
  poplocal 5
more:
  pushlocal 1
  pushstr "0123456789"
  add
  poplocal 1
  pushlocal 5
  inc
  poplocal 5
  pushlocal 5
  pushshort 40
  lt
  jumptrue more
  pushlocal 1
  pushstr "x"
  add
  poplocal 2
  pushlocal 1
  pushstr "y"
  add
  poplocal 3
  pushlocal 2
  pushstr "!"
  sub
  poplocal 4
  pushlocal 2
  pushstr "|"
  add
  pushlocal 3
  add
  pushstr "|"
  add
  pushlocal 4
  add
  pushstr "|"
  add
  pushlocal 1
  add
  popreturn
  endproc
end

proc DIVBYZERO
  pushone
  pushzero
  div
  popreturn
  endproc
end
)";

// Two kinds of procedure are loaded side by side: one per name in kProcs, fed with operands from
// C++, and the hand-written pcode of kContinue and kRefs, which pushes its own operands. That is
// why the REFADD and REFSUB rows have empty operand lists: the references they need point to
// locals of the running procedure.
class Operators : public OpcodeTest {
 protected:
  // GoogleTest calls this before each test body, so a test that needs a setting changes it in its
  // own body, after the machine has been started.
  void SetUp() override { StartWith(kProcs, std::string(kContinue) + kRefs); }
};

// With SET EXACT off the comparison ends at the length of the right string, so "abc" = "ab" holds
// while "ab" = "abc" does not. The ordering operators follow the same rule: "abc" > "ab" is false
// when off, because the two count as equal, and true when on. B_GE is true both ways, first as
// equal and then as greater. B_EXACTEQ ignores the setting.
TEST_F(Operators, StringComparisonsFollowSetExact) {
  struct ExactCase {
    const char* id;
    const char* proc;
    const char* left;
    const char* right;
    // Keeping both results in one row shows at a glance which operators depend on the setting: the
    // two fields differ just where the left string is longer and the right one is not empty.
    bool off, on;  // the result with SET EXACT off and on
  };
  // An empty right string equals any left string here even with the setting on, so "abc" = "" is
  // true and "abc" <> "" false in both columns; only B_EXACTEQ tells them apart. The literal
  // "\xD1" "AME" is split because a hex escape takes every hex digit that follows, and the A would
  // otherwise become part of the character code.
  const ExactCase cases[] = {
      {"longer left", "B_EQ", "abc", "ab", true, false},
      {"shorter left", "B_EQ", "ab", "abc", false, false},
      {"empty right", "B_EQ", "abc", "", true, true},
      {"empty left", "B_EQ", "", "abc", false, false},
      {"both empty", "B_EQ", "", "", true, true},
      {"equal", "B_EQ", "abc", "abc", true, true},
      {"exact longer left", "B_EXACTEQ", "abc", "ab", false, false},
      {"exact empty right", "B_EXACTEQ", "abc", "", false, false},
      {"exact equal", "B_EXACTEQ", "abc", "abc", true, true},
      {"exact trailing blank", "B_EXACTEQ", "ab ", "ab", false, false},
      {"ne longer left", "B_NE", "abc", "ab", false, true},
      {"ne empty right", "B_NE", "abc", "", false, false},
      {"gt longer left", "B_GT", "abc", "ab", false, true},
      {"ge longer left", "B_GE", "abc", "ab", true, true},
      {"lt shorter left", "B_LT", "ab", "abc", true, true},
      {"le longer left", "B_LE", "abc", "ab", true, false},
      {"lt empty left", "B_LT", "", "a", true, true},
      {"lt empty right", "B_LT", "a", "", false, false},
      // Collation: capitals before small letters, accents weigh as their vowel.
      {"small after capital", "B_LT", "a", "B", false, false},
      {"capital before small", "B_LT", "B", "a", true, true},
      {"n tilde after n", "B_GT", "\xD1" "AME", "NZZZ", true, true},
      {"n tilde before o", "B_LT", "\xD1" "AME", "OBJ", true, true},
      {"accent equal", "B_EQ", "canci\xF3n", "cancion", true, true},
      {"accent not exactly equal", "B_EXACTEQ", "canci\xF3n", "cancion", false, false},
      {"exact compares bytes", "B_EXACTEQ", "a", "A", false, false},
  };
  // The whole table runs once per setting, including rows whose results agree, so that an operator
  // which wrongly starts to follow SET EXACT is noticed too.
  for (bool exact : {false, true}) {
    sets.logical[SET_EXACT] = exact;
    for (const ExactCase& c : cases) {
      // The label is kept in a named string because Expect receives only its c_str() pointer,
      // which must stay valid for the whole call. The suffix tells the two passes over the same
      // row apart.
      std::string id = std::string(c.id) + (exact ? " (exact on)" : " (exact off)");
      Expect(id.c_str(), c.proc, {S(c.left), S(c.right)}, L(exact ? c.on : c.off));
    }
  }
}

// NIL may be tested for equality with another type and simply differs from it, but ordering it is
// an error, even against another NIL. Dates compare with numbers by their day number, so 5 equals
// the date of day 5. Arrays compare by identity and only with B_EXACTEQ: two separate one-element
// arrays differ, and B_EQ fails even for the same array. Every operator reports unsuitable types
// with its own code, so the code expected in a row depends on the operator and not on the operand
// types.
TEST_F(Operators, ComparisonsOfOtherTypes) {
  Run({
      {"nil eq nil", "B_EQ", {Nil(), Nil()}, L(true)},
      {"nil exacteq nil", "B_EXACTEQ", {Nil(), Nil()}, L(true)},
      {"nil ne nil", "B_NE", {Nil(), Nil()}, L(false)},
      {"nil eq 1", "B_EQ", {Nil(), I(1)}, L(false)},
      {"1 eq nil", "B_EQ", {I(1), Nil()}, L(false)},
      {"nil ne 1", "B_NE", {Nil(), I(1)}, L(true)},
      {"nil exacteq array", "B_EXACTEQ", {Nil(), A(0)}, L(false)},
      {"nil lt 1", "B_LT", {Nil(), I(1)}, Err(0x9049)},
      {"nil ge nil", "B_GE", {Nil(), Nil()}, Err(0x904C)},
      {"signed integers", "B_LT", {I(-1), I(1)}, L(true)},
      {"integer extremes", "B_GT", {I(INT32_MAX), I(INT32_MIN)}, L(true)},
      {"integer and double", "B_LT", {I(1), D(1.5)}, L(true)},
      {"double and integer equal", "B_EQ", {D(2.0), I(2)}, L(true)},
      {"double ne", "B_NE", {D(0.1), D(0.2)}, L(true)},
      {"integer eq date", "B_EQ", {I(5), Dt(5)}, L(true)},
      {"date lt integer", "B_LT", {Dt(2451545), I(2451546)}, L(true)},
      {"date and double", "B_GE", {Dt(10), D(9.5)}, L(true)},
      {"dates", "B_LE", {Dt(2451545), Dt(2451544)}, L(false)},
      {"logicals ordered", "B_LT", {L(false), L(true)}, L(true)},
      {"logicals equal", "B_EXACTEQ", {L(true), L(true)}, L(true)},
      {"memo and string", "B_EQ", {M("abc"), S("abc")}, L(true)},
      {"memo exacteq string", "B_EXACTEQ", {S("ab"), M("ab")}, L(true)},
      {"same array", "B_EXACTEQ", {A(1), SameA()}, L(true)},
      {"other array", "B_EXACTEQ", {A(1), A(1)}, L(false)},
      {"arrays with eq", "B_EQ", {A(1), SameA()}, Err(0x9047)},
      {"blocks", "B_EXACTEQ", {Blk(), Blk()}, Err(0x9046)},
      {"integer and string", "B_EQ", {I(1), S("1")}, Err(0x9047)},
      {"logical and integer", "B_NE", {L(true), I(1)}, Err(0x9048)},
      {"string and date", "B_GT", {S("a"), Dt(1)}, Err(0x904B)},
      {"words", "B_LE", {W(1), W(2)}, Err(0x904A)},
  });
}

// Only logicals are accepted: the integer 0 is not taken as false, nor NIL as a missing value. The
// failing rows put the wrong type once on the right (B_AND) and once on the left (B_OR), so both
// operands are covered.
TEST_F(Operators, LogicalOperators) {
  Run({
      {"not true", "U_NOT", {L(true)}, L(false)},
      {"not false", "U_NOT", {L(false)}, L(true)},
      {"not integer", "U_NOT", {I(0)}, Err(0x884D)},
      {"and", "B_AND", {L(true), L(false)}, L(false)},
      {"and both", "B_AND", {L(true), L(true)}, L(true)},
      {"or", "B_OR", {L(false), L(true)}, L(true)},
      {"or neither", "B_OR", {L(false), L(false)}, L(false)},
      {"and nil", "B_AND", {L(true), Nil()}, Err(0x904E)},
      {"or integer", "B_OR", {I(1), L(true)}, Err(0x904F)},
  });
}

// The two operators leave the integers at different edges. B_ADD already answers a double for a
// sum of 2147483647 but keeps -2147483648 as an integer; B_SUB keeps 2147483647 and answers a
// double for -2147483648. For dates the left operand decides: date + 1 is a date, 1 + date a
// double. A fraction of a day is cut before use, so 2451545 - 1.9 gives 2451544. Two logicals,
// NILs, arrays or blocks answer the left one, while a mixed pair of these is an error.
TEST_F(Operators, AddAndSubtract) {
  // A value other than 0 shows where the decimals come from: an integer sum that turns into a
  // double takes these 3, while the same overflow in B_SUB gives 0. With double operands the
  // larger count wins, up to 9, so 1 and 2 decimals give 2, and 12 and 3 give 9.
  sets.number[SET_DECIMALS] = 3;
  Run({
      {"integers keep the width", "B_ADD", {Iw(2, 5), I(3)}, Iw(5, 5)},
      {"below the integer edge", "B_ADD", {I(2147483645), I(1)}, Iw(2147483646, 10)},
      {"integer edge moves to double", "B_ADD", {I(2147483646), I(1)}, Dd(2147483647.0, 3)},
      {"negative edge stays integer", "B_ADD", {I(INT32_MIN + 1), I(-1)}, I(INT32_MIN)},
      {"below the negative edge", "B_ADD", {I(INT32_MIN), I(-1)}, Dd(-2147483649.0, 3)},
      {"doubles take the larger decimals", "B_ADD", {Dd(1.5, 1, 6), Dd(0.25, 2, 4)}, Dd(1.75, 2)},
      {"decimals at most 9", "B_ADD", {Dd(1, 12), Dd(1, 3)}, Dd(2, 9)},
      {"integer and double", "B_ADD", {I(1), Dd(0.5, 1)}, Dd(1.5, 1)},
      {"strings", "B_ADD", {S("ab"), S("cd")}, S("abcd")},
      {"empty right", "B_ADD", {S("ab"), S("")}, S("ab")},
      {"empty left", "B_ADD", {S(""), S("cd")}, S("cd")},
      {"memo and string", "B_ADD", {M("ab"), S("c")}, S("abc")},
      {"date plus days", "B_ADD", {Dt(2451545), I(30)}, Dt(2451575)},
      {"date plus double days", "B_ADD", {Dt(2451545), D(1.9)}, Dt(2451546)},
      {"date plus date", "B_ADD", {Dt(10), Dt(20)}, Dt(30)},
      {"days plus date", "B_ADD", {I(1), Dt(10)}, Dd(11, 0)},
      {"string and integer", "B_ADD", {S("a"), I(1)}, Err(0x9051)},
      {"date and string", "B_ADD", {Dt(1), S("a")}, Err(0x9051)},
      {"logicals keep the left", "B_ADD", {L(true), L(false)}, L(true)},
      {"logicals keep the left .F.", "B_ADD", {L(false), L(true)}, L(false)},
      {"nils", "B_ADD", {Nil(), Nil()}, Nil()},
      {"arrays keep the left", "B_ADD", {A(2), A(5)}, A(2)},
      {"blocks", "B_ADD", {Blk(), Blk()}, Blk()},
      {"logical and nil", "B_ADD", {L(true), Nil()}, Err(0x9051)},
      {"array and block", "B_ADD", {A(1), Blk()}, Err(0x9051)},

      {"integers", "B_SUB", {Iw(5, 4), I(7)}, Iw(-2, 4)},
      {"integer max stays", "B_SUB", {I(2147483646), I(-1)}, I(INT32_MAX)},
      {"past the integer max", "B_SUB", {I(INT32_MAX), I(-1)}, Dd(2147483648.0, 0)},
      {"integer min moves to double", "B_SUB", {I(-2147483647), I(1)}, Dd(-2147483648.0, 0)},
      {"doubles", "B_SUB", {Dd(1.5, 1), Dd(0.25, 2)}, Dd(1.25, 2)},
      {"blanks move to the end", "B_SUB", {S("ab  "), S("cd")}, S("abcd  ")},
      {"tabs are not blanks", "B_SUB", {S("a\t"), S("b")}, S("a\tb")},
      {"all blanks", "B_SUB", {S("  "), S("x")}, S("x  ")},
      {"memo", "B_SUB", {M("a "), M("b")}, S("ab ")},
      {"date minus days", "B_SUB", {Dt(2451545), I(45)}, Dt(2451500)},
      {"date minus double", "B_SUB", {Dt(2451545), D(1.9)}, Dt(2451544)},
      {"date minus date", "B_SUB", {Dt(2451545), Dt(2451575)}, Iw(-30, 10)},
      {"days minus date", "B_SUB", {I(20), Dt(5)}, Dd(15, 0)},
      {"string and nil", "B_SUB", {S("a"), Nil()}, Err(0x9052)},
      {"logicals keep the left", "B_SUB", {L(false), L(true)}, L(false)},
      {"nils", "B_SUB", {Nil(), Nil()}, Nil()},
      {"arrays keep the left", "B_SUB", {A(3), A(1)}, A(3)},
      {"blocks", "B_SUB", {Blk(), Blk()}, Blk()},
      {"nil and logical", "B_SUB", {Nil(), L(true)}, Err(0x9052)},
      {"references are no values", "REFADD", {}, Err(0x9051)},
      {"references are no values", "REFSUB", {}, Err(0x9052)},
  });
}

// A product is a double even for 6 * 7, and its decimals are the sum of both operands' counts, at
// most 9: 1 + 2 gives 3, but 5 + 5 gives 9. A zero divisor, -0.0 included, has a different error
// code from an operand of the wrong type. The remainder takes the sign of the left operand, so -7
// % 3 is -1 and 7 % -3 is 1. Zero raised to 0 or to -1 answers 0, unlike pow in C, so a plain call
// to it would fail these rows.
TEST_F(Operators, MultiplyDivideModPower) {
  // Quotients, remainders and powers take their decimals from this setting whatever the operands
  // carry, hence the 4 in those rows, even for whole results such as 1024. Products ignore it.
  sets.number[SET_DECIMALS] = 4;
  Run({
      {"integers make a double", "B_MUL", {I(6), I(7)}, Dd(42, 0)},
      {"decimals add up", "B_MUL", {Dd(1.5, 1, 5), Dd(2.25, 2)}, Dd(3.375, 3)},
      {"decimals at most 9", "B_MUL", {Dd(1, 5), Dd(1, 5)}, Dd(1, 9)},
      {"beyond the integers", "B_MUL", {I(65536), I(65536)}, Dd(4294967296.0, 0)},
      {"mul date", "B_MUL", {Dt(1), I(2)}, Err(0x9053)},
      {"divide", "B_DIV", {I(1), I(4)}, Dd(0.25, 4)},
      {"divide doubles", "B_DIV", {D(1), D(3)}, Dd(1.0 / 3.0, 4)},
      {"divide by zero", "B_DIV", {I(1), I(0)}, Err(0x9154)},
      {"divide by double zero", "B_DIV", {D(1), D(-0.0)}, Err(0x9154)},
      {"divide string", "B_DIV", {S("1"), I(1)}, Err(0x9054)},
      {"mod", "B_MOD", {I(7), I(3)}, Dd(1, 4)},
      {"mod keeps the left sign", "B_MOD", {I(-7), I(3)}, Dd(-1, 4)},
      {"mod of a negative divisor", "B_MOD", {I(7), I(-3)}, Dd(1, 4)},
      {"mod doubles", "B_MOD", {D(5.5), D(2)}, Dd(1.5, 4)},
      {"mod by zero", "B_MOD", {I(7), I(0)}, Err(0x9155)},
      {"mod nil", "B_MOD", {I(7), Nil()}, Err(0x9055)},
      {"zero to zero", "B_POWER", {I(0), I(0)}, Dd(0, 4)},
      {"zero to a negative", "B_POWER", {I(0), I(-1)}, Dd(0, 4)},
      {"two to zero", "B_POWER", {I(2), I(0)}, Dd(1, 4)},
      {"two to ten", "B_POWER", {I(2), I(10)}, Dd(1024, 4)},
      {"two to minus two", "B_POWER", {I(2), I(-2)}, Dd(0.25, 4)},
      {"negative base", "B_POWER", {I(-3), I(3)}, Dd(-27, 4)},
      {"fractional exponent", "B_POWER", {I(4), D(0.5)}, Dd(2, 4)},
      {"power logical", "B_POWER", {L(true), I(1)}, Err(0x9058)},
  });
}

// Where the result does not fit 32 bits it becomes a double: negating -2147483648 gives
// 2147483648.0, and stepping past either end does the same. Negation resets the width to 0,
// whereas increment and decrement keep it. Dates can be stepped by a day but not negated.
TEST_F(Operators, UnaryArithmetic) {
  Run({
      {"negate integer", "U_NEGATE", {Iw(5, 10)}, Iw(-5, 0)},
      {"negate integer max", "U_NEGATE", {I(INT32_MAX)}, I(-INT32_MAX)},
      {"negate integer min", "U_NEGATE", {I(INT32_MIN)}, Dd(2147483648.0, 0, 0)},
      {"negate double keeps decimals", "U_NEGATE", {Dd(1.5, 1, 5)}, Dd(-1.5, 1, 0)},
      {"negate date", "U_NEGATE", {Dt(1)}, Err(0x8850)},
      {"inc integer", "U_INC", {Iw(1, 3)}, Iw(2, 3)},
      {"inc integer max", "U_INC", {I(INT32_MAX)}, D(2147483648.0)},
      {"inc date", "U_INC", {Dt(2451545)}, Dt(2451546)},
      {"inc double", "U_INC", {Dd(1.5, 1, 4)}, Dd(2.5, 1, 4)},
      {"inc string", "U_INC", {S("a")}, Err(0x8856)},
      {"dec integer", "U_DEC", {I(0)}, I(-1)},
      {"dec integer min", "U_DEC", {I(INT32_MIN)}, D(-2147483649.0)},
      {"dec date", "U_DEC", {Dt(2451545)}, Dt(2451544)},
      {"dec double", "U_DEC", {D(0.5)}, D(-0.5)},
      {"dec nil", "U_DEC", {Nil()}, Err(0x8857)},
  });
}

// Appends reuse the spare room of the left string; every earlier value
// keeps its own bytes.
TEST_F(Operators, AppendsLeaveEarlierStringsIntact) {
  // Both t and u are built by appending to the same 400-byte s. If the second append wrote over
  // the room already used by the first, t would end in "y" instead of "x". The subtraction that
  // makes w extends t in the same way and must not lengthen t itself.
  ASSERT_EQ(Call("APPENDS"), 0);
  std::string s;
  for (int k = 0; k < 40; ++k) s += "0123456789";
  EXPECT_EQ(TextOf(ReturnSlot()), s + "x|" + s + "y|" + s + "x!|" + s);
}

// The error block's answer replaces both operands and the code goes on.
TEST_F(Operators, SubstitutedResultContinuesTheExpression) {
  // This must be set before the call, since the answer is needed while the error is being raised.
  // The result then shows the order of events: 7 % 0 is replaced by 41, and the addition that
  // follows makes it 42.
  substitute.v.i = 41;
  ASSERT_EQ(Call("MODPLUSONE"), 0);
  EXPECT_EQ(ReturnSlot().type, TY_INTEGER);
  EXPECT_EQ(ReturnSlot().v.i, 42);
  // One error only: the addition must accept the substituted value without raising a second one.
  ASSERT_EQ(raised.count, 1);
  EXPECT_EQ(raised.info.genCode, 5);
  EXPECT_EQ(raised.info.subCode, 1341);
  EXPECT_EQ(raised.info.severity, 2);
  EXPECT_EQ(raised.info.flags, EF_SUBSTITUTE);
  EXPECT_STREQ(raised.info.subSystem, "BASE");
  EXPECT_EQ(raised.operation, "%");
  EXPECT_EQ(raised.description, "Divisi\xF3n por cero");
  EXPECT_EQ(raised.argTypes, (std::vector<uint16_t>{TY_INTEGER, TY_INTEGER}));
  // Neither the operands of the failed operator nor the substituted value may stay behind once the
  // call is over.
  EXPECT_EQ(stack.top, stack.base);

  // Clearing the record first ensures that the checks below see what the division raised and not
  // values left from the modulus, which has a different sub code and operation.
  raised = Raised{};
  ASSERT_EQ(Call("DIVBYZERO"), 0);
  EXPECT_EQ(raised.info.subCode, 1340);
  EXPECT_EQ(raised.operation, "/");
}

}  // namespace
}  // namespace xrt::test
