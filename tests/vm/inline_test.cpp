// Built-in functions compiled as opcodes, run as pcode.
#include "rtl/settings.h"
#include "host/host.h"
#include "opcode_cases.h"
#include "rtl/dates.h"
#include "core/sets.h"

namespace xrt::test {
namespace {

// The text after the underscore goes to the assembler as the mnemonic, and the first letter sets
// the number of parameters. T_SUBSTR3 becomes a procedure with a frame of 3, pushlocal 1 to 3,
// SUBSTR3 and popreturn. A table row can call a generated procedure only if it is listed here.
const std::vector<std::string> kProcs = {
    "U_ABS", "U_INT", "U_WORD", "B_MIN", "B_MAX", "B_ROUND", "U_LOG", "U_EXP", "U_SQRT",
    "U_STR1", "B_STR2", "T_STR3", "U_VAL", "U_LEN", "U_ASC", "U_CHR", "U_SPACE", "B_REPLICATE",
    "B_LEFT", "B_SUBSTR2", "T_SUBSTR3", "U_TRIM", "U_LTRIM", "U_UPPER", "U_LOWER", "B_AT",
    "B_INSTR", "U_VALTYPE", "U_EMPTY", "U_DAY", "U_MONTH", "U_YEAR", "U_DOW", "U_CMONTH",
    "U_CDOW", "U_DTOC", "U_DTOS", "U_CTOD", "N_DATE", "N_TIME", "N_SECONDS", "N_ROW", "N_COL",
    "B_SETPOS"};

// SUBSTR("abc", "x", 1) + "!" with the error answered by a string.
const char* kContinue = R"(
proc SUBSTRBANG
  pushstr "abc"
  pushstr "x"
  pushone
  substr3
  pushstr "!"
  add
  popreturn
  endproc
end
)";

// GoogleTest makes a new fixture for each test, so each one starts a machine with the whole list,
// and the base class restores the error hooks before stopping it.
class Inline : public OpcodeTest {
 protected:
  void SetUp() override { StartWith(kProcs, kContinue); }
};

// An Err word packs the expected error: bit 15 allows a substitute, bit 14 a retry, bits 11 to 13
// hold the argument count, bits 6 to 10 the general code and the low six the operation. The low
// eleven bits plus 1000 give the subcode. So 0x8859 is substitutable, with 1 argument, general
// code 1, subcode 1089 and operation 25, ABS. In 0x085B bit 15 is clear, so the error block leaves
// by BREAK and the call must answer kUnwind.
TEST_F(Inline, Numbers) {
  Run({
      {"abs integer", "U_ABS", {Iw(-5, 4)}, Iw(5, 4)},
      {"abs integer min", "U_ABS", {I(INT32_MIN)}, D(2147483648.0)},
      {"abs double", "U_ABS", {Dd(-1.5, 1, 6)}, Dd(1.5, 1, 6)},
      {"abs string", "U_ABS", {S("1")}, Err(0x8859)},
      {"int a step below 3", "U_INT", {D(2.9999999999999996)}, Dd(3, 0, 0)},
      {"int negative", "U_INT", {Dd(-2.5, 1)}, Dd(-2, 0, 0)},
      {"int plain", "U_INT", {D(7.99)}, Dd(7, 0, 0)},
      {"int of an integer", "U_INT", {Iw(7, 3)}, Iw(7, 3)},
      {"int logical", "U_INT", {L(true)}, Err(0x885A)},
      {"word", "U_WORD", {D(7.9)}, W(7)},
      {"word negative", "U_WORD", {I(-3)}, W(-3)},
      {"word string", "U_WORD", {S("1")}, Err(0x085B)},
      {"min", "B_MIN", {I(1), I(2)}, I(1)},
      {"max", "B_MAX", {I(1), I(2)}, I(2)},
      {"min tie keeps the first", "B_MIN", {Iw(1, 5), Iw(1, 7)}, Iw(1, 5)},
      {"max tie keeps the first", "B_MAX", {Dd(2, 1), Dd(2, 3)}, Dd(2, 1)},
      {"min integer and double", "B_MIN", {I(1), D(2.5)}, Dd(1, 0)},
      {"max integer and double", "B_MAX", {I(1), D(2.5)}, D(2.5)},
      {"min dates", "B_MIN", {Dt(5), Dt(3)}, Dt(3)},
      {"max logicals", "B_MAX", {L(true), L(false)}, L(true)},
      {"min strings", "B_MIN", {S("a"), S("b")}, Err(0x905C)},
      {"max date and integer", "B_MAX", {Dt(1), I(1)}, Err(0x905D)},
      {"round half up", "B_ROUND", {D(2.5), I(0)}, Dd(3, 0, 0)},
      {"round half down", "B_ROUND", {D(-2.5), I(0)}, Dd(-3, 0, 0)},
      {"round to hundreds", "B_ROUND", {I(1234), I(-2)}, Dd(1200, 0, 0)},
      {"round to decimals", "B_ROUND", {D(3.14159), I(2)}, Dd(3.14, 2, 0)},
      {"round places truncated", "B_ROUND", {D(1.25), D(1.9)}, Dd(1.3, 1, 0)},
      {"round string", "B_ROUND", {S("1"), I(0)}, Err(0x905E)},
      {"sqrt", "U_SQRT", {I(16)}, Dd(4, 2, 0)},
      {"exp", "U_EXP", {I(0)}, Dd(1, 2, 0)},
      {"log", "U_LOG", {D(1)}, Dd(0, 2, 0)},
      {"log string", "U_LOG", {S("1")}, Err(0x885F)},
      {"exp nil", "U_EXP", {Nil()}, Err(0x8860)},
      {"sqrt date", "U_SQRT", {Dt(4)}, Err(0x8861)},
      {"str integer", "U_STR1", {I(5)}, S("         5")},
      {"str own shape", "U_STR1", {Dd(3.14159, 2, 8)}, S("    3.14")},
      {"str width rule", "U_STR1", {Dd(3.14159, 2, 0)}, S("         3.14")},
      {"str string", "U_STR1", {S("5")}, Err(0x8863)},
      {"str width", "B_STR2", {I(5), I(3)}, S("  5")},
      {"str too narrow", "B_STR2", {I(12345), I(3)}, S("***")},
      {"str width 0 means 10", "B_STR2", {D(3.7), I(0)}, S("         4")},
      {"str width nil", "B_STR2", {I(5), Nil()}, Err(0x9063)},
      {"str decimals cut to the width", "T_STR3", {I(5), I(3), I(4)}, S("***")},
      {"str decimals", "T_STR3", {D(3.14159), I(8), I(2)}, S("    3.14")},
      {"str decimals string", "T_STR3", {I(5), I(3), S("1")}, Err(0x9863)},
      {"val integer", "U_VAL", {S("12")}, Iw(12, 10)},
      {"val decimals", "U_VAL", {S("12.50")}, Dd(12.5, 2, 5)},
      {"val memo", "U_VAL", {M("  7")}, Iw(7, 10)},
      {"val number", "U_VAL", {I(1)}, Err(0x8862)},
  });
}

// SUBSTR positions count from 1. A start of 0 acts as 1, and a negative start counts back from the
// end: in abc, -2 for 1 gives b, and -5 is held at the first byte. A start past the end or a
// negative count gives an empty string, not an error. The INT32_MIN and INT32_MAX rows require
// that start and count do not wrap around when combined.
TEST_F(Inline, Strings) {
  // A literal is split where the letter after a hex escape is itself a hex digit, because \xC0B
  // would be read as one escape. UPPER maps 0xF1 to 0xD1 but leaves 0xFF alone. REPLICATE of an
  // empty string succeeds even for 1000000000, while ab repeated INT32_MAX times raises general
  // code 3 instead of the 1 for a wrong type. AT finds aab in aaab at 2 only if the search
  // restarts at the second byte after failing on the third.
  Run({
      {"len", "U_LEN", {S("abc")}, Iw(3, 10)},
      {"len empty", "U_LEN", {S("")}, Iw(0, 10)},
      {"len memo", "U_LEN", {M("ab")}, Iw(2, 10)},
      {"len array", "U_LEN", {A(4)}, Iw(4, 10)},
      {"len integer", "U_LEN", {I(1)}, Err(0x886F)},
      {"asc", "U_ASC", {S("AB")}, Iw(65, 10)},
      {"asc high byte", "U_ASC", {S("\xF1")}, Iw(241, 10)},
      {"asc empty", "U_ASC", {S("")}, Iw(0, 10)},
      {"asc nil", "U_ASC", {Nil()}, Err(0x886B)},
      {"chr", "U_CHR", {I(65)}, S("A")},
      {"chr low byte", "U_CHR", {I(321)}, S("A")},
      {"chr double", "U_CHR", {D(66.9)}, S("B")},
      {"chr string", "U_CHR", {S("A")}, Err(0x8868)},
      {"space", "U_SPACE", {I(3)}, S("   ")},
      {"space zero", "U_SPACE", {I(0)}, S("")},
      {"space negative", "U_SPACE", {I(-2)}, S("")},
      {"space string", "U_SPACE", {S("3")}, Err(0x8869)},
      {"replicate", "B_REPLICATE", {S("ab"), I(3)}, S("ababab")},
      {"replicate zero", "B_REPLICATE", {S("ab"), I(0)}, S("")},
      {"replicate negative", "B_REPLICATE", {S("ab"), I(-1)}, S("")},
      {"replicate empty", "B_REPLICATE", {S(""), I(1000000000)}, S("")},
      {"replicate too long", "B_REPLICATE", {S("ab"), I(INT32_MAX)}, Err(0x90EA)},
      {"replicate integer", "B_REPLICATE", {I(1), I(1)}, Err(0x906A)},
      {"left", "B_LEFT", {S("abc"), I(2)}, S("ab")},
      {"left beyond", "B_LEFT", {S("abc"), I(5)}, S("abc")},
      {"left negative", "B_LEFT", {S("abc"), I(-1)}, S("")},
      {"left double", "B_LEFT", {S("abc"), D(1.9)}, S("a")},
      {"left nil", "B_LEFT", {Nil(), I(1)}, Err(0x907C)},
      {"substr last byte", "B_SUBSTR2", {S("abc"), I(-1)}, S("c")},
      {"substr from 0", "B_SUBSTR2", {S("abc"), I(0)}, S("abc")},
      {"substr from 2", "B_SUBSTR2", {S("abc"), I(2)}, S("bc")},
      {"substr from 4", "B_SUBSTR2", {S("abc"), I(4)}, S("")},
      {"substr from 5", "B_SUBSTR2", {S("abc"), I(5)}, S("")},
      {"substr before the start", "B_SUBSTR2", {S("abc"), I(-5)}, S("abc")},
      {"substr string start", "B_SUBSTR2", {S("abc"), S("1")}, Err(0x906E)},
      {"substr 0 for 2", "T_SUBSTR3", {S("abc"), I(0), I(2)}, S("ab")},
      {"substr cut at the end", "T_SUBSTR3", {S("abc"), I(2), I(5)}, S("bc")},
      {"substr from the end", "T_SUBSTR3", {S("abc"), I(-2), I(1)}, S("b")},
      {"substr negative count", "T_SUBSTR3", {S("abc"), I(1), I(-1)}, S("")},
      {"substr past the end", "T_SUBSTR3", {S("abc"), I(4), I(1)}, S("")},
      {"substr extremes", "T_SUBSTR3", {S("abc"), I(INT32_MIN), I(INT32_MAX)}, S("abc")},
      {"substr far start", "T_SUBSTR3", {S("abc"), I(INT32_MAX), I(INT32_MAX)}, S("")},
      {"substr memo", "T_SUBSTR3", {M("abc"), I(2), I(1)}, S("b")},
      {"substr nil count", "T_SUBSTR3", {S("abc"), I(1), Nil()}, Err(0x986E)},
      {"trim", "U_TRIM", {S("ab  ")}, S("ab")},
      {"trim keeps tabs", "U_TRIM", {S("ab\t")}, S("ab\t")},
      {"trim keeps leading", "U_TRIM", {S(" ab")}, S(" ab")},
      {"trim blanks only", "U_TRIM", {S("   ")}, S("")},
      {"trim empty", "U_TRIM", {S("")}, S("")},
      {"trim integer", "U_TRIM", {I(1)}, Err(0x8864)},
      {"ltrim", "U_LTRIM", {S("  ab ")}, S("ab ")},
      {"ltrim tabs", "U_LTRIM", {S("\t \tab")}, S("ab")},
      {"ltrim nothing", "U_LTRIM", {S("ab")}, S("ab")},
      {"ltrim integer", "U_LTRIM", {I(1)}, Err(0x8865)},
      {"upper", "U_UPPER", {S("a\xF1o 1\xFF")}, S("A\xD1O 1\xFF")},
      {"lower", "U_LOWER", {S("\xC0" "B\xD0")}, S("\xE0" "b\xD0")},
      {"upper date", "U_UPPER", {Dt(1)}, Err(0x8866)},
      {"lower nil", "U_LOWER", {Nil()}, Err(0x8867)},
      {"at after a partial match", "B_AT", {S("aab"), S("aaab")}, Iw(2, 10)},
      {"at last byte", "B_AT", {S("c"), S("abc")}, Iw(3, 10)},
      {"at absent", "B_AT", {S("x"), S("abc")}, Iw(0, 10)},
      {"at empty needle", "B_AT", {S(""), S("abc")}, Iw(0, 10)},
      {"at longer needle", "B_AT", {S("abcd"), S("abc")}, Iw(0, 10)},
      {"at integer", "B_AT", {S("a"), I(1)}, Err(0x906C)},
      {"instr", "B_INSTR", {S("b"), S("abc")}, L(true)},
      {"instr after a partial match", "B_INSTR", {S("aab"), S("aaab")}, L(true)},
      {"instr empty", "B_INSTR", {S(""), S("abc")}, L(false)},
      {"instr longer", "B_INSTR", {S("abcd"), S("abc")}, L(false)},
      {"instr nil", "B_INSTR", {Nil(), S("abc")}, Err(0x906D)},
  });
}

// An object and an array both carry TY_ARRAY. Obj differs by the class handle that Make sets, and
// VALTYPE must answer O for it but A for a plain empty array.
TEST_F(Inline, TypesAndEmptiness) {
  // EMPTY answers true for nil and for a word even when it holds 5, but false for a block. No
  // tolerance applies to doubles: -0.0 equals zero and is empty, 1e-300 is not. Logical results
  // are compared as integers, so true must be stored as exactly 1.
  Run({
      {"valtype word", "U_VALTYPE", {W(1)}, S("N")},
      {"valtype integer", "U_VALTYPE", {I(1)}, S("N")},
      {"valtype double", "U_VALTYPE", {D(1)}, S("N")},
      {"valtype date", "U_VALTYPE", {Dt(1)}, S("D")},
      {"valtype logical", "U_VALTYPE", {L(false)}, S("L")},
      {"valtype string", "U_VALTYPE", {S("")}, S("C")},
      {"valtype memo", "U_VALTYPE", {M("")}, S("M")},
      {"valtype block", "U_VALTYPE", {Blk()}, S("B")},
      {"valtype array", "U_VALTYPE", {A(0)}, S("A")},
      {"valtype object", "U_VALTYPE", {Obj()}, S("O")},
      {"valtype nil", "U_VALTYPE", {Nil()}, S("U")},
      {"empty zero", "U_EMPTY", {I(0)}, L(true)},
      {"empty one", "U_EMPTY", {I(1)}, L(false)},
      {"empty date", "U_EMPTY", {Dt(0)}, L(true)},
      {"empty day", "U_EMPTY", {Dt(1)}, L(false)},
      {"empty double", "U_EMPTY", {D(-0.0)}, L(true)},
      {"empty small double", "U_EMPTY", {D(1e-300)}, L(false)},
      {"empty false", "U_EMPTY", {L(false)}, L(true)},
      {"empty true", "U_EMPTY", {L(true)}, L(false)},
      {"empty string", "U_EMPTY", {S("")}, L(true)},
      {"empty blanks and tabs", "U_EMPTY", {S(" \t ")}, L(true)},
      {"empty text", "U_EMPTY", {S("  a")}, L(false)},
      {"empty memo", "U_EMPTY", {M("  ")}, L(true)},
      {"empty array", "U_EMPTY", {A(0)}, L(true)},
      {"empty array of one", "U_EMPTY", {A(1)}, L(false)},
      {"empty nil", "U_EMPTY", {Nil()}, L(true)},
      {"empty block", "U_EMPTY", {Blk()}, L(false)},
      {"empty word", "U_EMPTY", {W(5)}, L(true)},
  });
}

TEST_F(Inline, Dates) {
  // 29 March 2014 is a Saturday, so a DOW of 7 means that Sunday counts as 1.
  int32_t saturday = DayNumber(29, 3, 2014);
  // Day 25 cannot be a month, so 12/25/99 shows the order month, day, year; on the way back CTOD
  // must turn 99 into 1999.
  int32_t christmas = DayNumber(25, 12, 1999);
  // Day number 0 is the empty date: its day and year are 0, its weekday name is empty, and DTOC
  // and DTOS still give 8 characters. Names are expected in Spanish, with 0xE1 as the single-byte
  // accented a.
  Run({
      {"day", "U_DAY", {Dt(saturday)}, Iw(29, 3)},
      {"month", "U_MONTH", {Dt(saturday)}, Iw(3, 3)},
      {"year", "U_YEAR", {Dt(saturday)}, Iw(2014, 5)},
      {"dow", "U_DOW", {Dt(saturday)}, Iw(7, 2)},
      {"day of the empty date", "U_DAY", {Dt(0)}, Iw(0, 3)},
      {"year of the empty date", "U_YEAR", {Dt(0)}, Iw(0, 5)},
      {"cmonth", "U_CMONTH", {Dt(saturday)}, S("Marzo")},
      {"cdow", "U_CDOW", {Dt(saturday)}, S("S\xE1" "bado")},
      {"cdow of the empty date", "U_CDOW", {Dt(0)}, S("")},
      {"dtoc", "U_DTOC", {Dt(christmas)}, S("12/25/99")},
      {"dtoc of the empty date", "U_DTOC", {Dt(0)}, S("  /  /  ")},
      {"dtos", "U_DTOS", {Dt(christmas)}, S("19991225")},
      {"dtos of the empty date", "U_DTOS", {Dt(0)}, S("        ")},
      {"ctod", "U_CTOD", {S("12/25/99")}, Dt(christmas)},
      {"ctod empty", "U_CTOD", {S("")}, Dt(0)},
      {"day integer", "U_DAY", {I(1)}, Err(0x8872)},
      {"month string", "U_MONTH", {S("1")}, Err(0x8871)},
      {"year nil", "U_YEAR", {Nil()}, Err(0x8870)},
      {"dow double", "U_DOW", {D(1)}, Err(0x8873)},
      {"cmonth integer", "U_CMONTH", {I(1)}, Err(0x8874)},
      {"cdow integer", "U_CDOW", {I(1)}, Err(0x8875)},
      {"dtoc string", "U_DTOC", {S("")}, Err(0x8876)},
      {"ctod date", "U_CTOD", {Dt(1)}, Err(0x8877)},
      {"dtos integer", "U_DTOS", {I(1)}, Err(0x8878)},
  });
}

// These answers change with the clock, so no table row can hold them; they are checked against
// Today or by form and range.
TEST_F(Inline, ClockFunctionsPushTheirValue) {
  ASSERT_EQ(Call("N_DATE"), 0);
  EXPECT_EQ(ReturnSlot().type, TY_DATE);
  EXPECT_EQ(ReturnSlot().v.i, Today());
  ASSERT_EQ(Call("N_TIME"), 0);
  std::string time = TextOf(ReturnSlot());
  // This must stop the test on failure, because the next lines index positions 2 and 5 of a text
  // such as 09:05:30.
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(time.find_first_not_of("0123456789:"), std::string::npos) << time;
  ASSERT_EQ(Call("N_SECONDS"), 0);
  EXPECT_EQ(ReturnSlot().type, TY_DOUBLE);
  EXPECT_EQ(ReturnSlot().width, 0);
  EXPECT_EQ(ReturnSlot().decimals, 2);
  EXPECT_GE(ReturnSlot().v.d, 0.0);
  EXPECT_LT(ReturnSlot().v.d, 86400.0);
}

TEST_F(Inline, ConsolePosition) {
  cursor.row = 3;
  cursor.col = 7;
  Expect("row", "N_ROW", {}, Iw(3, 10));
  Expect("col", "N_COL", {}, Iw(7, 10));
  // The row argument stays as the result.
  Expect("setpos integers", "B_SETPOS", {I(5), I(65545)}, I(5));
  EXPECT_EQ(cursor.row, 5);
  EXPECT_EQ(cursor.col, 9);  // the low 16 bits
  // The fraction is cut for the cursor only, 2.9 to row 2; the argument left as the result is
  // still 2.9.
  Expect("setpos numbers", "B_SETPOS", {D(2.9), I(4)}, D(2.9));
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.col, 4);
  // A row that is not a number raises no error and moves nothing. The valid column 1 is ignored
  // too, so the cursor stays at 2, 4.
  Expect("setpos string", "B_SETPOS", {S("1"), I(1)}, S("1"));
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.col, 4);
}

// LEFT and TRIM answer the argument itself when nothing is cut.
TEST_F(Inline, UncutStringIsTheSameObject) {
  for (const char* proc : {"B_LEFT", "U_TRIM"}) {
    HeldItem s(nullptr);
    MakeString(*s.get(), "abc", 3);
    std::vector<Item> args{*s.get()};
    // LEFT needs a count, and 5 exceeds the 3 bytes of abc, so nothing is cut; TRIM finds no
    // trailing blank.
    if (proc[0] == 'B') args.push_back(Int(5));
    ASSERT_EQ(Call(proc, args), 0);
    // References are compared instead of bytes, since an equal copy would pass a text comparison.
    EXPECT_EQ(ReturnSlot().v.ref, s.get()->v.ref) << proc;
  }
}

// The error block's answer replaces all three arguments and the code goes on.
TEST_F(Inline, SubstitutedResultContinuesTheExpression) {
  HeldItem answer(nullptr);
  MakeString(*answer.get(), "sub", 3);
  // Replaces the -777 from SetUp with a string, which the add after SUBSTR can join with "!".
  // AnswerSubstitute reads it during the raise, so it must be set before the call.
  substitute = *answer.get();
  // Expect does not fit here, since it checks either an error or an ordinary result, and this call
  // gives both.
  ASSERT_EQ(Call("SUBSTRBANG"), 0);
  EXPECT_EQ(TextOf(ReturnSlot()), "sub!");
  ASSERT_EQ(raised.count, 1);
  // 1000 plus 0x6E, the low eleven bits of the 0x986E expected for SUBSTR with three arguments.
  EXPECT_EQ(raised.info.subCode, 1110);
  EXPECT_EQ(raised.operation, "SUBSTR");
  EXPECT_EQ(raised.argTypes, (std::vector<uint16_t>{TY_STRING, TY_STRING, TY_INTEGER}));
  // An argument left behind by the substitution would keep top away from base.
  EXPECT_EQ(stack.top, stack.base);
}

}  // namespace
}  // namespace xrt::test
