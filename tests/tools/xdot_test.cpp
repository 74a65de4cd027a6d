// The expression prompt, run as a child process: values in the --typed
// form, memvars kept from line to line, errors reported the default
// handler's way while the prompt goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace xrt {
namespace {

// Checks xdot from outside: a child process gets its lines as -e arguments or on standard input
// and is judged by its standard output, standard error and exit code. Typed turns the lines of a
// case into arguments, Xdot runs the child and fills a Result, and the tests compare that. The
// lines of one case go to one process, so a memvar set by one is there for the next, while
// separate cases share no memory. The DO test starts the child itself, because it needs a working
// folder that holds program files.
struct Result {
  int code;
  std::string out, err;
};

// `input` becomes the child's standard input. No working folder is passed on, so a test that
// depends on files in the current folder has to call RunProcess directly.
Result Xdot(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{XRT_XDOT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  Result r;
  r.code = platform::RunProcess(argv, input, r.out, r.err, 60000);
  return r;
}

// Each line an -e argument, in order.
std::vector<std::string> Typed(const std::vector<std::string>& lines) {
  // The lines x := 5 and x * 2 become --typed -e "x := 5" -e "x * 2". No shell is involved, so
  // quotes, & and $ in a line need no escaping.
  std::vector<std::string> args{"--typed"};
  for (const std::string& l : lines) {
    args.push_back("-e");
    args.push_back(l);
  }
  return args;
}

// `out` and `err` hold the whole text of each stream over all lines of the case, so they cannot
// show how the two were interleaved.
struct Case {
  const char* id;
  std::vector<std::string> lines;
  const char* out;
  const char* err;
  // One failed line is enough for 1, even when a later line succeeds: in argument-error the second
  // line still prints N 10 0 2.
  int code;
};

// Number rows read N, width, decimals, value: 10 / 4 gives N 0 2 2.50. Reports of run-time errors
// end in \r\n, the prompt's own "xdot: column" messages in \n alone. Columns count from 1, so "1
// +" is incomplete at column 4, just past its end. Literals such as "\xC3\xB1" "and" are split
// because a hex escape would otherwise swallow the a as another digit.
const Case kCases[] = {
    // numbers
    {"integer-sum", {"1 + 1"}, "N 10 0 2\n", "", 0},
    {"double-literal", {"1.5"}, "N 12 1 1.5\n", "", 0},
    {"division", {"10 / 4"}, "N 0 2 2.50\n", "", 0},
    {"round", {"round(2.345, 2)"}, "N 0 2 2.35\n", "", 0},
    {"str3", {"str(3.14159, 6, 2)"}, "C \"  3.14\"\n", "", 0},
    {"val", {"val(\"12.5\")"}, "N 4 1 12.5\n", "", 0},
    {"zero-divide-defaults", {"1 / 0"}, "N 10 0 0\n", "", 0},
    // dates
    {"ctod", {"ctod('11/05/2024')"}, "D 20241105\n", "", 0},
    {"date-plus-days", {"ctod('11/05/2024') + 30"}, "D 20241205\n", "", 0},
    {"dtos", {"dtos(ctod('11/05/2024'))"}, "C \"20241105\"\n", "", 0},
    // strings, with Windows-1252 letters on the way in and out
    {"concat", {"'abc' + 'def'"}, "C \"abcdef\"\n", "", 0},
    {"substr-negative", {"substr('abc', -1)"}, "C \"c\"\n", "", 0},
    {"upper-accents", {"upper('\xC3\xB1" "and\xC3\xBA')"}, "C \"\xC3\x91" "AND\xC3\x9A\"\n", "", 0},
    {"len-single-bytes", {"len('h\xC3\xA9llo')"}, "N 10 0 5\n", "", 0},
    {"at", {"at('aab', 'aaab')"}, "N 10 0 2\n", "", 0},
    {"contains", {"'a' $ 'abc'"}, "L .T.\n", "", 0},
    // TRANSFORM
    {"transform-number", {"transform(1234.5, '9,999.99')"}, "C \"1,234.50\"\n", "", 0},
    {"transform-upper", {"transform('abc', '@!')"}, "C \"ABC\"\n", "", 0},
    {"transform-logical", {"transform(.t., 'Y')"}, "C \"Y\"\n", "", 0},
    // blocks and arrays
    {"eval-block", {"eval({|a, b| a + b}, 1, 2)"}, "N 10 0 3\n", "", 0},
    {"block-value", {"{|| 1}"}, "B {||...}\n", "", 0},
    {"nested-array", {"{1, 'x', {2}}"}, "A {N 10 0 1, C \"x\", A {N 10 0 2}}\n", "", 0},
    {"array-index", {"{1, 2, 3}[2]"}, "N 10 0 2\n", "", 0},
    {"nil", {"nil"}, "U NIL\n", "", 0},
    {"logical", {".t. .and. .f."}, "L .F.\n", "", 0},
    // memvars kept between lines; a top-level assignment as if parenthesised
    {"assignment-kept", {"x := 5", "x * 2"}, "N 10 0 5\nN 0 0 10\n", "", 0},
    // TYPE
    {"type-unknown", {"type('zz')"}, "C \"U\"\n", "", 0},
    {"type-syntax", {"type('1 +')"}, "C \"UE\"\n", "", 0},
    {"type-word", {"type('word(1)')"}, "C \"U\"\n", "", 0},
    {"type-failing", {"type('zz + 1')"}, "C \"UE\"\n", "", 0},
    {"type-undefined-function", {"type('nosuchfn()')"}, "C \"UE\"\n", "", 0},
    {"type-array", {"type('{}')"}, "C \"A\"\n", "", 0},
    // macros
    {"macro-expression", {"c := 'b+1'", "b := 2", "&c", "&(c)"},
     "C \"b+1\"\nN 10 0 2\nN 10 0 3\nN 10 0 3\n", "", 0},
    {"macro-text", {"n := 'x'", "'&n. is here'"}, "C \"x\"\nC \"x is here\"\n", "", 0},
    {"macro-store-element", {"a := {1, 2}", "t := 'a[2]'", "&t := 9", "a[2]"},
     "A {N 10 0 1, N 10 0 2}\nC \"a[2]\"\nN 10 0 9\nN 10 0 9\n", "", 0},
    {"macro-alias-memvar", {"x := 4", "n := 'x'", "('M')->x", "m->&n"},
     "N 10 0 4\nC \"x\"\nN 10 0 4\nN 10 0 4\n", "", 0},
    {"alias-held-in-memvar", {"x := 4", "c := 'm'", "&c->x", "&c->x := 6", "x"},
     "N 10 0 4\nC \"m\"\nN 10 0 4\nN 10 0 6\nN 10 0 6\n", "", 0},
    {"alias-unbound", {"c := 'nowhere'", "&c->x"}, "C \"nowhere\"\n", "Error BASE/1002  No existe el alias: NOWHERE\r\n", 1},
    {"self-reference", {"v := '&v'", "&v"}, "C \"&v\"\n", "Error BASE/1449  Error de sintaxis: &\r\n", 1},
    {"unresolved-reference", {"a&zz"}, "", "Error BASE/1449  Error de sintaxis: &\r\n", 1},
    {"macro-of-itself", {"x := '&(x)'", "&(x)"}, "C \"&(x)\"\n", "Error BASE/1449  Error de sintaxis: &\r\n", 1},
    // errors: reported, then the next line runs
    {"argument-error", {"'a' + 1", "2"}, "N 10 0 2\n", "Error BASE/1081  Error de argumento: +\r\n", 1},
    {"missing-variable", {"zz"}, "", "Error BASE/1003  No existe la variable: ZZ\r\n", 1},
    {"syntax-error", {"1 +"}, "", "xdot: column 4: the statement is incomplete\n", 1},
    // Commands and statements of the standard header, and lines that hold several.
    {"command-store", {"STORE 7 TO y, z", "y + z"}, "N 10 0 14\n", "", 0},
    {"statements-on-a-line", {"FOR i := 1 TO 3 ; ?? i ; NEXT", "?"}, "         1         2         3\n\n", "", 0},
    {"if-on-a-line", {"x := 5", "IF x > 3 ; ? 'big' ; ELSE ; ? 'small' ; ENDIF"}, "N 10 0 5\nbig\n", "", 0},
    {"define-then-use", {"#define TEN 10", "TEN * 2", "? TEN"}, "N 0 0 20\n        10\n", "", 0},
    {"command-set", {"SET DECIMALS TO 4", "1 / 3"}, "N 0 4 0.3333\n", "", 0},
    {"unknown-command", {"FROB x", "'after'"}, "C \"after\"\n", "xdot: column 1: unknown command 'FROB'\n", 1},
    {"private-at-prompt", {"PRIVATE p := 3", "p"}, "N 10 0 3\n", "", 0},
    {"if-function-is-an-expression", {"IF(.T., 'y', 'n') + IF(.F., 'y', 'n')"}, "C \"yn\"\n", "", 0},
    {"error-in-block", {"eval({|| 'a' + 1})"}, "",
     "Error BASE/1081  Error de argumento: +\r\n\r\n- Llamado desde (b)XDOT(0)  \n", 1},
    {"own-error-block", {"errorblock({|e| 42})", "'a' + 1"}, "B {||...}\nN 10 0 42\n", "", 0},
};

// EXPECT rather than ASSERT lets one run report mismatches in all three results and go on to the
// remaining rows; the trace names the row.
TEST(Xdot, TypedValuesAndErrors) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    Result r = Xdot(Typed(c.lines));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

// Lines from standard input: "?" shows values as QOUT does, a bare
// expression too; blank lines are skipped.
TEST(Xdot, ReadsLinesFromStandardInput) {
  // Four lines go in and three answers come out: the assignment shows its value 1, the empty line
  // nothing. The third line ends in \r\n, and its output shows no trace of the \r.
  Result r = Xdot({}, "x := 1\n\n? x, 'b'\r\nx + 1\n");
  EXPECT_EQ(r.out, "         1\n         1 b\n         2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

// The first line holds a three-byte UTF-8 character that Windows-1252 lacks. Only that line is
// refused: 'ok' still prints, yet the exit code stays 1.
TEST(Xdot, RefusesTextWithoutWindows1252Form) {
  Result r = Xdot({"--typed"}, "'\xE2\x98\x83'\n'ok'\n");
  EXPECT_EQ(r.out, "C \"ok\"\n");
  EXPECT_NE(r.err.find("no Windows-1252 form"), std::string::npos);
  EXPECT_EQ(r.code, 1);
}

// DO of a program file in the current folder: compiled and linked at
// once, run with the prompt's memvars; DO NAME.prg compiles it again; a
// routine the program has goes first for a plain DO NAME.
TEST(Xdot, DoRunsAProgramFile) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("xdot-do-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // child reads it. sRuns counts runs since the program was linked, while mShared belongs to the
  // prompt; printing both tells a reused program from one compiled again.
  std::ofstream(dir / "Report.prg") << "STATIC sRuns := 0\n"
                                       "PROCEDURE Report(cTitle)\n"
                                       "   sRuns++\n"
                                       "   ? 'report', cTitle, sRuns, mShared\n"
                                       "   mShared++\n"
                                       "RETURN\n";
  // The IF has no condition, so compilation fails and DO bad has nothing to run.
  std::ofstream(dir / "bad.prg") << "PROCEDURE Bad\n   IF\nRETURN\n";
  struct DoCase {
    const char* id;
    std::string input, out;
    bool errorExpected;
  };
  // In "with extension" sRuns prints 1 both times, since each DO with .prg compiles afresh, while
  // mShared goes from 1 to 2. In "linked once" sRuns itself goes from 1 to 2. The last two rows
  // print "on" to show that the prompt continues after a failed DO.
  const DoCase cases[] = {
      {"lower-case name", "PUBLIC mShared := 10\nDO report WITH 'a'\n? mShared\n",
       "report a          1         10\n        11\n", false},
      {"with extension", "PUBLIC mShared := 1\nDO Report.prg\nDO report.PRG WITH 'b'\n",
       "report NIL          1          1\nreport b          1          2\n", false},
      {"linked once", "PUBLIC mShared := 1\nDO Report WITH 'x'\nDO Report WITH 'y'\n",
       "report x          1          1\nreport y          2          2\n", false},
      {"no such file", "DO nosuch.prg\n? 'on'\n", "on\n", true},
      {"compile error", "DO bad\n? 'on'\n", "on\n", true},
  };
  for (const DoCase& c : cases) {
    SCOPED_TRACE(c.id);
    Result r;
    // The folder is shared by the rows but the process is not, so sRuns and mShared start anew in
    // each row.
    r.code = platform::RunProcess({XRT_XDOT_PATH}, c.input, r.out, r.err, 60000, dir.string());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.code, c.errorExpected ? 1 : 0) << r.err;
    // Standard error must be empty exactly when no error is expected, so a stray warning fails a
    // good row too.
    EXPECT_EQ(r.err.empty(), !c.errorExpected) << r.err;
  }
  // Failed EXPECTs still reach this cleanup; an ASSERT in the loop would return early and leave
  // the folder behind.
  fs::remove_all(dir);
}

TEST(Xdot, AnswersHelp) {
  Result r = Xdot({"--help"});
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(r.out.rfind("usage: xdot", 0), 0u);
  EXPECT_EQ(Xdot({"--bogus"}).code, 1);
}

}  // namespace
}  // namespace xrt
