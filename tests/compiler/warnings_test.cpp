// Compiler warnings: what each level reports and where, the programs it must
// leave alone, the suite's own programs (no warning at -w), and -W.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"
#include "platform/process.h"

namespace xrt {
namespace {

// Short programs are compiled in memory and the warnings in the compile report are compared with
// the expected text. WarningsOf flattens a report into one string, so a single comparison checks
// the number, order, position and wording of the warnings. Another test walks the source tree and
// accepts no warning from the programs there. The last one runs xc as a separate process, since
// exit codes and written images are what it checks, and so does without this fixture's memory
// start.
class Warnings : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(MemStart()); }
};

// "LINE:COLUMN: MESSAGE" of each warning up to its first ';' or ':', one
// per line.
std::string WarningsOf(const std::string& source, uint8_t level) {
  ModuleImage image;
  std::vector<CompileError> errors;
  CompileReport report;
  CompileOptions options;
  options.warnings = level;
  // A warning does not fail the compile, so even the misspelled programs must return true. EXPECT
  // is used because a fatal ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(CompileText(source, "t.prg", options, image, errors, &report)) << source;
  std::string out;
  for (const CompileError& w : report.warnings) {
    EXPECT_TRUE(w.warning);
    // When the message has neither character, find_first_of gives npos and substr keeps it whole.
    out += std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + w.message.substr(0, w.message.find_first_of(";:")) + "\n";
  }
  return out;
}

struct Case {
  const char* id;
  uint8_t level;
  const char* source;
  const char* warnings;
};

// Lines and columns count from 1. An assignment is reported at its operator: in "  IF n := 1" the
// := stands at column 8. An undeclared variable is reported at its statement, so Y in "  ? x, y"
// gives column 3, and only at its first use. An assignment counts as a use of a local: c := 2
// keeps C quiet while B is reported.
constexpr Case kCases[] = {
    {"typo list", 1, "PROCEDURE Main\n  LSIT\nRETURN\n",
     "2:3: unknown command 'LSIT' (did you mean LIST?)\n"},
    {"lower case kept", 1, "PROCEDURE Main\n  lsit\nRETURN\n", "2:3: unknown command 'lsit' (did you mean LIST?)\n"},
    {"no near command", 1, "PROCEDURE Main\n  FROBNIZZLE\nRETURN\n", "2:3: unknown command 'FROBNIZZLE'\n"},
    {"typo statement", 1, "PROCEDURE Main\n  RETRUN\n", "2:3: unknown command 'RETRUN' (did you mean RETURN?)\n"},
    {"lone local", 1, "PROCEDURE Main\n  LOCAL x := 1\n  x\nRETURN\n", ""},
    {"lone memvar", 1, "PROCEDURE Main\n  MEMVAR m\n  m\nRETURN\n", ""},
    {"lone name off", 0, "PROCEDURE Main\n  LSIT\nRETURN\n", ""},
    {"assign in if", 1, "PROCEDURE Main\n  LOCAL n := 0\n  IF n := 1\n  ENDIF\nRETURN\n",
     "3:8: assignment in a condition (= and == compare)\n"},
    {"assign in elseif", 1, "PROCEDURE Main\n  LOCAL n := 0\n  IF .F.\n  ELSEIF n := 1\n  ENDIF\nRETURN\n",
     "4:12: assignment in a condition (= and == compare)\n"},
    {"assign in while", 1, "PROCEDURE Main\n  LOCAL n := 0\n  WHILE n := 0\n  ENDDO\nRETURN\n",
     "3:11: assignment in a condition (= and == compare)\n"},
    {"assign in case", 1, "PROCEDURE Main\n  LOCAL n := 0\n  DO CASE\n  CASE n += 1\n  ENDCASE\nRETURN\n",
     "4:10: assignment in a condition (= and == compare)\n"},
    {"compare in if", 1, "PROCEDURE Main\n  LOCAL n := 0\n  IF n = 1 .OR. n == 2\n  ENDIF\nRETURN\n", ""},
    {"assign inside a test", 1, "PROCEDURE Main\n  LOCAL n := 0\n  IF (n := n + 1) > 3\n  ENDIF\nRETURN\n", ""},
    {"unused local", 1, "PROCEDURE Main\n  LOCAL a := 1, b, c\n  ? a\n  c := 2\nRETURN\n",
     "2:17: the local B is never used\n"},
    {"used in a block", 1, "FUNCTION F\n  LOCAL a := 1\nRETURN {|| a }\n", ""},
    {"used by reference", 1, "PROCEDURE Main\n  LOCAL a\n  G(@a)\nRETURN\nFUNCTION G(x)\nRETURN x\n", ""},
    {"unused parameter", 1, "FUNCTION F(a, b)\nRETURN a\n", ""},
    {"per routine", 1, "FUNCTION F\n  LOCAL a\nRETURN 1\nFUNCTION G\n  LOCAL a\nRETURN a\n",
     "2:9: the local A is never used\n"},
    {"undeclared at 1", 1, "PROCEDURE Main\n  x := 1\n  ? y\nRETURN\n", ""},
    {"undeclared at 2", 2, "PROCEDURE Main\n  x := 1\n  ? x, y\n  ? y\nRETURN\n",
     "2:3: the variable X is not declared\n3:3: the variable Y is not declared\n"},
    {"declared at 2", 2,
     "MEMVAR gm\nPROCEDURE Main\n  LOCAL l := 1\n  STATIC s := 2\n  MEMVAR m\n  FIELD f\n  PRIVATE p := 3\n"
     "  ? l, s, m, f, p, gm, M->z, {|b| b }\nRETURN\n",
     ""},
    {"lone name at 2 once", 2, "PROCEDURE Main\n  LSIT\nRETURN\n", "2:3: unknown command 'LSIT' (did you mean LIST?)\n"},
};

TEST_F(Warnings, Table) {
  for (const Case& c : kCases) EXPECT_EQ(WarningsOf(c.source, c.level), c.warnings) << c.id;
}

TEST_F(Warnings, FormattedAsWarnings) {
  ModuleImage image;
  std::vector<CompileError> errors;
  CompileReport report;
  CompileOptions options;
  options.warnings = 1;
  ASSERT_TRUE(CompileText("PROCEDURE Main\n  LSIT\n", "t.prg", options, image, errors, &report));
  ASSERT_EQ(report.warnings.size(), 1u);
  // Only the start is compared, which leaves the suggestion after the name open.
  EXPECT_EQ(FormatCompileError(report.warnings[0]).rfind("t.prg:2:3: warning: unknown command 'LSIT'", 0), 0u);
}

// Every program of the suite compiles at -w without a warning: what -w
// reports is always worth a look.
TEST_F(Warnings, NoneOnTheSuitesPrograms) {
  namespace fs = std::filesystem;
  // Counts the programs met, since a walk that found none would otherwise pass without checking
  // anything.
  size_t files = 0;
  for (const char* dir : {"tests", "bench"}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(XRT_SOURCE_DIR) / dir)) {
      if (e.path().extension() != ".prg") continue;
      ++files;
      ModuleImage image;
      std::vector<CompileError> errors;
      CompileReport report;
      CompileOptions options;
      options.warnings = 1;
      // Lets a program find the headers that lie beside it.
      options.includePaths.push_back(e.path().parent_path().string());
      (void)CompileFile(e.path().string(), options, image, errors, &report);
      // The compile result is discarded above, so a program that does not compile fails this test
      // only through the warnings it reported.
      for (const CompileError& w : report.warnings) ADD_FAILURE() << FormatCompileError(w);
    }
  }
  // A lower bound rather than the exact number, so programs can be added freely.
  EXPECT_GT(files, 20u);
}

// -W: a warning fails the file and nothing is written; -w alone writes it.
TEST(WarningsTool, ErrorsWithW) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("xc-warn-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "w.prg") << "PROCEDURE Main\n  LSIT\nRETURN\n";
  // No -o is passed below, so the image is expected beside the source under the same base name.
  const std::string src = (dir / "w.prg").string(), xo = (dir / "w.xo").string();
  std::string out, err;
  EXPECT_EQ(platform::RunProcess({XC_PATH, "-W", src}, "", out, err, 60000), 1);
  EXPECT_NE(err.find("w.prg:2:3: warning: unknown command 'LSIT' (did you mean LIST?)"), std::string::npos) << err;
  // Checked before the -w run, which writes this very file.
  EXPECT_FALSE(fs::exists(xo));
  EXPECT_EQ(platform::RunProcess({XC_PATH, "-w", src}, "", out, err, 60000), 0);
  EXPECT_NE(err.find("warning: unknown command"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(xo));
  // Clears the image of the -w run before xc is started once more.
  fs::remove(xo);
  EXPECT_EQ(platform::RunProcess({XC_PATH, src}, "", out, err, 60000), 0);
  // With neither switch the same source compiles silently: the tool reports warnings only on
  // request.
  EXPECT_EQ(err, "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xrt
