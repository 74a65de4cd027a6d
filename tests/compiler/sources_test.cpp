// Every golden source compiles to an image that verifies; the standard
// header's commands expand to the database functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"

namespace xrt {
namespace {

namespace fs = std::filesystem;

class Sources : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests below share one started heap.
  static void SetUpTestSuite() { ASSERT_TRUE(MemStart()); }
};

TEST_F(Sources, EveryGoldenProgramCompiles) {
  // Counts the sources tried, because the loop alone would pass over directories that hold no .prg
  // file; the check after it turns that case into a failure.
  size_t compiled = 0;
  for (const std::string& dir : {std::string(XRT_PRG_DIR), std::string(XRT_PRG_DB_DIR)}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".prg") continue;
      SCOPED_TRACE(entry.path().string());
      ModuleImage image;
      std::vector<CompileError> errors;
      // An expectation rather than an assertion, so one source that fails to compile does not keep
      // the rest from being tried; the trace above names the file.
      EXPECT_TRUE(CompileFile(entry.path().string(), CompileOptions{}, image, errors));
      for (const CompileError& e : errors) ADD_FAILURE() << FormatCompileError(e);
      ++compiled;
    }
  }
  EXPECT_GT(compiled, 0u);
}

// What a command names once expanded: the names of the image's records.
std::vector<std::string> NamesOf(const std::string& statement) {
  ModuleImage image;
  std::vector<CompileError> errors;
  // The statement is wrapped in a procedure because a command needs a body to stand in; this is
  // also why MAIN is among the names returned. errors[0] is read only when the list is not empty.
  EXPECT_TRUE(CompileText("PROCEDURE Main\n" + statement + "\n", "t.prg", CompileOptions{}, image, errors))
      << statement << (errors.empty() ? "" : FormatCompileError(errors[0]));
  std::vector<std::string> names;
  for (const ImageRecord& r : image.records) names.push_back(r.name);
  return names;
}

TEST_F(Sources, CommandsExpandToTheDatabaseFunctions) {
  struct Case {
    const char* command;
    std::vector<std::string> names;  // records after MAIN
  } const cases[] = {
      {"USE cust ALIAS c SHARED NEW INDEX a, b", {"DBUSEAREA", "DBSETINDEX"}},
      {"USE", {"DBCLOSEAREA"}},
      {"GO TOP", {"DBGOTOP"}},
      {"GO BOTTOM", {"DBGOBOTTOM"}},
      {"GOTO 7", {"DBGOTO"}},
      {"SKIP -1", {"DBSKIP"}},
      {"SEEK 'x' SOFTSEEK", {"DBSEEK"}},
      {"REPLACE name WITH 'a', age WITH 3", {"NAME", "AGE"}},
      {"REPLACE age WITH age + 1 FOR age > 3", {"DBEVAL", "AGE"}},
      {"INDEX ON Upper(name) TO byname UNIQUE", {"ORDCONDSET", "ORDCREATE", "NAME"}},
      {"SET RELATION TO id INTO inv", {"DBCLEARRELATION", "DBSETRELATION", "ID"}},
      {"SET FILTER TO age > 3", {"DBSETFILTER", "AGE"}},
      {"LIST name, age FOR age > 3", {"__DBLIST", "NAME", "AGE"}},
      {"CLOSE ALL", {"DBCLOSEALL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> names = NamesOf(c.command);
    ASSERT_FALSE(names.empty());
    // Only presence is checked, not order or extra records: for "GO TOP" the list may hold MAIN
    // and others as long as DBGOTOP is among them.
    for (const std::string& n : c.names)
      EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  }
}

}  // namespace
}  // namespace xrt
