// Compile errors: where they are reported, what they say, several per run,
// and no image for a file with errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"
#include "platform/process.h"

namespace xrt {
namespace {

class CompileErrors : public testing::Test {
 protected:
  // Runs once before the first test of the suite, since ErrorsOf calls the compiler inside this
  // process and the runtime's memory must be started by then.
  static void SetUpTestSuite() { ASSERT_TRUE(MemStart()); }
};

// Compiles from memory under the name t.prg, which the expected positions and formatted messages
// repeat. Each call also checks that CompileText returns true exactly when it reports no error;
// the image is dropped.
std::vector<CompileError> ErrorsOf(const std::string& source) {
  ModuleImage image;
  std::vector<CompileError> errors;
  bool ok = CompileText(source, "t.prg", CompileOptions{}, image, errors);
  EXPECT_EQ(ok, errors.empty());
  return errors;
}

struct Case {
  const char* id;
  const char* source;
  // Both count from 1. In '  x := 1 2' the stray 2 is the tenth character, so the column is 10.
  uint32_t line, column;
  const char* message;  // the start of the message
};

// The position is that of the offending word: the second name for a duplicate, the opening line
// for a structure left open. Where a statement breaks off, it is one past its last character, so
// the 11 characters of '  x := (1 +' give column 12.
constexpr Case kCases[] = {
    {"if-open", "PROCEDURE Main\n  IF .T.\n    ? 1\nRETURN\n", 2, 3, "IF without ENDIF"},
    {"enddo-alone", "PROCEDURE Main\n  ENDDO\n", 2, 3, "ENDDO without a structure to close"},
    {"enddo-for-if", "PROCEDURE Main\n  IF .T.\n  ENDDO\n", 3, 3, "ENDDO does not close the IF of line 2"},
    {"incomplete", "PROCEDURE Main\n  x := (1 +\n", 2, 12, "the statement is incomplete"},
    {"syntax", "PROCEDURE Main\n  x := 1 + * 2\n", 2, 12, "syntax error in the statement at '*'"},
    {"unexpected", "PROCEDURE Main\n  x := 1 2\n", 2, 10, "unexpected '2'"},
    {"local-twice", "PROCEDURE Main\n  LOCAL a, b, a\n", 2, 15, "the local A is declared twice"},
    {"param-twice", "FUNCTION F(a, a)\nRETURN a\n", 1, 15, "the parameter A is declared twice"},
    {"routine-twice", "FUNCTION F()\nRETURN 1\nFUNCTION F()\nRETURN 2\n", 3, 1, "the routine F is defined twice"},
    {"exit-twice", "PROCEDURE Main\nRETURN\nEXIT PROCEDURE F\nRETURN\nEXIT PROCEDURE F\nRETURN\n", 5, 1,
     "the routine F is defined twice"},
    {"init-then-plain", "INIT PROCEDURE F\nRETURN\nPROCEDURE F\nRETURN\n", 3, 1, "the routine F is defined twice"},
    {"module-then-named", "? 1\nPROCEDURE T\nRETURN\n", 2, 1, "the routine T is defined twice"},
    {"elseif-bad-then-else", "PROCEDURE Main\n  IF .T.\n  ELSEIF )\n  ELSE\n  ENDIF\n", 3, 10,
     "syntax error in the condition at ')'"},
    {"macro-routine-name", "PROCEDURE M&ain\nRETURN\n", 1, 11, "a routine name is expected, not 'M&ain'"},
    {"macro-parameter", "FUNCTION F(a, b&c)\nRETURN 1\n", 1, 15, "a parameter name is expected, not 'b&c'"},
    {"exit-outside", "PROCEDURE Main\n  EXIT\n", 2, 3, "EXIT outside a loop"},
    {"else-outside", "PROCEDURE Main\n  ELSE\n", 2, 3, "ELSE outside IF"},
    {"case-outside", "PROCEDURE Main\n  CASE .T.\n", 2, 3, "CASE outside DO CASE"},
    {"recover-twice", "PROCEDURE Main\nBEGIN SEQUENCE\nRECOVER\nRECOVER\nEND\n", 4, 1, "a second RECOVER"},
    {"unknown-command", "PROCEDURE Main\n  FROBNICATE the table\n", 2, 3, "unknown command 'FROBNICATE'"},
    {"string-open", "PROCEDURE Main\n  ? \"abc\n", 2, 5, "the string is not closed"},
    {"include-missing", "#include \"nosuch.ch\"\nPROCEDURE Main\n", 1, 10, "cannot open the #include file nosuch.ch"},
    {"error-directive", "#error stop here\nPROCEDURE Main\n", 1, 1, "#error stop here"},
    {"rule-no-arrow", "#command FOO <x>\nPROCEDURE Main\n", 1, 10, "the rule has no =>"},
    {"endif-directive", "#endif\nPROCEDURE Main\n", 1, 1, "#endif without #ifdef"},
    {"unknown-directive", "#frob\nPROCEDURE Main\n", 1, 1, "unknown directive #FROB"},
    {"rules-loop", "#translate A => A + 1\nPROCEDURE Main\n  ? A\n", 3, 3, "the #define, #translate and #command rules do not end"},
    {"assign-call", "PROCEDURE Main\n  F() := 1\n", 2, 3, "the left side of the assignment cannot be assigned"},
    {"for-no-to", "PROCEDURE Main\n  FOR i := 1 UNTIL 3\n", 2, 14, "TO expected, not 'UNTIL'"},
    {"nested-block-param", "PROCEDURE Main\n  ? {|x| {|| x } }\n", 2, 3, "a codeblock inside another cannot use"},
    {"local-at-field", "PROCEDURE Main\n  FIELD name\n  F(@name)\n", 3, 3, "a field cannot be passed by reference: NAME"},
};

TEST_F(CompileErrors, ReportsWhereAndWhat) {
  for (const Case& c : kCases) {
    // Adds the case's id to any failure below, as all cases share the same checks.
    SCOPED_TRACE(c.id);
    std::vector<CompileError> errors = ErrorsOf(c.source);
    ASSERT_FALSE(errors.empty());
    // Only the first error is compared, so a source may lead to further errors without failing its
    // case.
    const CompileError& e = errors.front();
    EXPECT_EQ(e.file, "t.prg");
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.column, c.column);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. A case may thus leave out the end of a long message.
    EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << e.message;
  }
}

// Every error of a file is reported, in order, and a clean statement after
// a bad one still compiles.
TEST_F(CompileErrors, ReportsSeveralPerRun) {
  std::vector<CompileError> errors = ErrorsOf(
      "PROCEDURE Main\n"
      "  x := 1 +\n"
      "  ? \"fine\"\n"
      "  LOCAL a, a\n"
      "  DO WHILE .T.\n"
      "RETURN\n");
  // Stops the test on a wrong count, because the lines below index the vector.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_EQ(errors[1].line, 4u);
  EXPECT_EQ(errors[2].line, 5u);
  EXPECT_EQ(errors[2].message, "DO WHILE without ENDDO");
}

// Regression: rule text with form feeds and a "\" before the end once read
// a token past what was left of the rule.
TEST_F(CompileErrors, RuleTextWithOtherBlanks) {
  EXPECT_TRUE(ErrorsOf("#command A\f\f=> QOUT(1)\f\nPROCEDURE Main\n  A\n").empty());
  EXPECT_TRUE(ErrorsOf("#translate B \\\f=> 2\nPROCEDURE Main\n").empty());
}

TEST_F(CompileErrors, FormatShowsTheLineAndACaret) {
  std::vector<CompileError> errors = ErrorsOf("PROCEDURE Main\n\tx := 1 2\n");
  ASSERT_EQ(errors.size(), 1u);
  // The tab counts as one column, so the stray 2 is in column 9. The caret line repeats the tab
  // and adds seven spaces, which keeps the caret under the 2 whatever the tab width.
  EXPECT_EQ(FormatCompileError(errors[0]), "t.prg:2:9: error: unexpected '2'\n  \tx := 1 2\n  \t       ^\n");
}

// The command-line compiler: exit code 1, every error on standard error,
// and no image written for the file.
TEST(CompilerTool, WritesNothingForAFileWithErrors) {
  namespace fs = std::filesystem;
  // The process id keeps simultaneous runs of this test out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("xc-errors-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary, closed at the end of the statement, so the whole text is on disk
  // before the compiler starts.
  std::ofstream(dir / "bad.prg") << "PROCEDURE Main\n  IF\n  ENDDO\n";
  std::ofstream(dir / "good.prg") << "PROCEDURE Main\n  ? \"compiled\"\n";
  std::string out, err;
  // The faulty file comes first, so that good.prg is compiled only if the compiler goes on after a
  // file with errors. One bad file is enough for exit code 1.
  int code = platform::RunProcess({XC_PATH, (dir / "bad.prg").string(), (dir / "good.prg").string()}, "", out, err,
                                  60000);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("bad.prg:2:5: error: the condition is incomplete"), std::string::npos) << err;
  EXPECT_NE(err.find("bad.prg:3:3: error: ENDDO without a structure to close"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "bad.xo"));
  // Must hold before going on, as the next step runs this image.
  ASSERT_TRUE(fs::exists(dir / "good.xo"));
  // Runs the image to show that it is complete and not merely present: the errors in the other
  // file left nothing behind in it.
  code = platform::RunProcess({XRT_PATH, (dir / "good.xo").string()}, "", out, err, 60000);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "compiled\n");
  // Asking for help succeeds and prints the usage on standard output, while a call without
  // arguments gives 2, which a caller can tell from the 1 for compile errors.
  EXPECT_EQ(platform::RunProcess({XC_PATH, "--help"}, "", out, err, 60000), 0);
  EXPECT_EQ(out.rfind("usage: xc", 0), 0u);
  EXPECT_EQ(platform::RunProcess({XC_PATH}, "", out, err, 60000), 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xrt
