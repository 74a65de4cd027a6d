// #include: the three quote forms, DOS paths in any letter case, the
// search order (the including file's folder, the main source's folder, -I,
// XRT_INCLUDE / INCLUDE, the shipped headers) and Ctrl-Z as end of source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"

namespace xrt {
namespace {

namespace fs = std::filesystem;

// Each test builds a scratch folder tree whose headers define different numbers, then preprocesses
// a short source under the name main.prg at the root of that tree. The number that reaches the
// output text tells which header was found, so a wrong search order shows up as a wrong number.
// SetUp writes the tree afresh for every test and TearDown removes it together with the
// environment variable one test sets. The last two tests run the xc program through the shell and
// look at the files it leaves in the same tree.
class Include : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(MemStart()); }
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string; only
    // afterwards does it hold the real folder name.
    std::string pattern = (fs::temp_directory_path() / "xrt-include-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    Write("defs.ch", "#define VALUE 11\n");
    // Same-named headers carry different values: VALUE is 11 at the root and 22 in sub, INNER is
    // 33 in sub and 99 at the root.
    Write("sub/defs.ch", "#define VALUE 22\n#include \"inner.ch\"\n");
    Write("sub/inner.ch", "#define INNER 33\n");
    Write("inner.ch", "#define INNER 99\n");
    Write("other/only.ch", "#define ONLY 44\n");
    Write("env/fromenv.ch", "#define FROMENV 55\n");
    // The #error after the Ctrl-Z would make the include fail if reading went on past it. The hex
    // escape ends at 1a because # is not a hex digit.
    Write("stop.ch", std::string("#define STOPPED 66\n\x1a#error not read\n"));
    // A folder with a header's name: a lookup that tests only for existence would take it.
    fs::create_directories(root_ / "dir.ch");
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
    // The environment belongs to the whole process; left set, the list would reach the tests that
    // run after this one.
    unsetenv("XRT_INCLUDE");
  }
  void Write(const std::string& name, const std::string& text) {
    // Creating the parent first lets a name such as sub/inner.ch be written in any order. Binary
    // mode keeps the Ctrl-Z and line ends as given.
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  // Preprocesses `source` as the file main.prg of the fixture folder.
  bool Preprocess(const std::string& source, std::string& out, std::vector<CompileError>& errors,
                  const CompileOptions& options = CompileOptions{}) {
    // The fixture never writes main.prg; its path only supplies the folder that the search starts
    // from.
    return PreprocessText(source, (root_ / "main.prg").string(), options, out, errors);
  }
  fs::path root_;
};

struct Case {
  const char* id;
  const char* source;
  const char* expected;  // a piece of the preprocessed text, or the start of the error
  // Selects how expected is read: anywhere in the output when true, as the start of the first
  // error when false.
  bool ok;
};

// In nested-beside-includer, sub\defs.ch includes inner.ch: 33 proves the header beside it was
// taken, 99 would mean the main source's folder came first. In drive-letter the named folder does
// not exist, yet 11 shows that DEFS.CH was still found at the root.
constexpr Case kCases[] = {
    {"double-quotes", "#include \"defs.ch\"\n? VALUE\n", "QOUT ( 11 )", true},
    {"single-quotes", "#include 'defs.ch'\n? VALUE\n", "QOUT ( 11 )", true},
    {"angle-brackets", "#include <defs.ch>\n? VALUE\n", "QOUT ( 11 )", true},
    {"upper-case-name", "#include \"DEFS.CH\"\n? VALUE\n", "QOUT ( 11 )", true},
    {"dos-path", "#include \"SUB\\DEFS.CH\"\n? VALUE\n", "QOUT ( 22 )", true},
    {"mixed-case-path", "#include \"Sub/Defs.Ch\"\n? VALUE\n", "QOUT ( 22 )", true},
    {"blanks-inside-quotes", "#include \" defs.ch \"\n? VALUE\n", "QOUT ( 11 )", true},
    // A nested include looks beside the file that includes it first.
    {"nested-beside-includer", "#include \"sub\\defs.ch\"\n? INNER\n", "QOUT ( 33 )", true},
    {"drive-letter", "#include \"C:\\NOWHERE\\DEFS.CH\"\n? VALUE\n", "QOUT ( 11 )", true},
    {"shipped-set-ch", "#include \"set.ch\"\n? _SET_EXCLUSIVE, _SET_DELETED\n", "QOUT ( 8 , 11 )", true},
    {"shipped-upper-case", "#include \"SET.CH\"\n? _SET_DECIMALS\n", "QOUT ( 3 )", true},
    {"include-ctrl-z", "#include \"stop.ch\"\n? STOPPED\n", "QOUT ( 66 )", true},
    {"source-ctrl-z", "? 1\n\x1a? ((( not read\n", "1: QOUT ( 1 )\n", true},
    {"source-ctrl-z-mid-line", "? 2\x1a )))\n", "1: QOUT ( 2 )\n", true},
    {"missing", "#include \"nosuch.ch\"\n", "cannot open the #include file nosuch.ch", false},
    {"folder-is-not-a-file", "#include \"dir.ch\"\n", "cannot open the #include file dir.ch", false},
    {"unbalanced-quotes", "#include \"defs.ch'\n", "#include needs a file name in quotes", false},
    {"no-name", "#include\n", "#include needs a file name in quotes", false},
};

TEST_F(Include, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    std::string out;
    std::vector<CompileError> errors;
    const bool ok = Preprocess(c.source, out, errors);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_NE(out.find(c.expected), std::string::npos) << out;
      // A successful run must also leave the error list empty, so every entry counts as a failure.
      for (const CompileError& e : errors) ADD_FAILURE() << FormatCompileError(e);
    } else {
      // Fatal, because errors[0] is read next; it also ends the loop, leaving later cases unrun.
      ASSERT_FALSE(errors.empty());
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(errors[0].message.rfind(c.expected, 0), 0u) << errors[0].message;
    }
  }
}

TEST_F(Include, SearchesTheGivenFoldersInOrder) {
  CompileOptions options;
  // The first folder does not exist, so the search has to pass over it and go on to the second.
  options.includePaths = {(root_ / "nothere").string(), (root_ / "other").string()};
  std::string out;
  std::vector<CompileError> errors;
  ASSERT_TRUE(Preprocess("#include \"only.ch\"\n? ONLY\n", out, errors, options));
  EXPECT_NE(out.find("QOUT ( 44 )"), std::string::npos) << out;
  // The source's folder comes before the -I folders.
  options.includePaths = {(root_ / "sub").string()};
  // defs.ch is now in both places: 22 would mean that sub, the given folder, had won over the
  // source's own.
  out.clear();
  ASSERT_TRUE(Preprocess("#include \"defs.ch\"\n? VALUE\n", out, errors, options));
  EXPECT_NE(out.find("QOUT ( 11 )"), std::string::npos) << out;
}

TEST_F(Include, SearchesTheEnvironmentList) {
  std::string out;
  std::vector<CompileError> errors;
  // The failure before the variable is set shows that the later success comes from the list.
  EXPECT_FALSE(Preprocess("#include \"fromenv.ch\"\n", out, errors));
  // Folders are separated by a semicolon, and again the first one is missing.
  const std::string list = (root_ / "nothere").string() + ";" + (root_ / "env").string();
  setenv("XRT_INCLUDE", list.c_str(), 1);
  errors.clear();
  out.clear();
  ASSERT_TRUE(Preprocess("#include \"fromenv.ch\"\n? FROMENV\n", out, errors));
  EXPECT_NE(out.find("QOUT ( 55 )"), std::string::npos) << out;
  // Without the default folders the list is not read.
  CompileOptions bare;
  // The variable is still set here, so the failure comes from the option alone; set.ch shows that
  // the shipped folder is skipped too.
  bare.defaultIncludes = false;
  errors.clear();
  EXPECT_FALSE(Preprocess("#include \"fromenv.ch\"\n", out, errors, bare));
  errors.clear();
  EXPECT_FALSE(Preprocess("#include \"set.ch\"\n", out, errors, bare));
}

TEST_F(Include, ShippedFolderHoldsTheStandardHeaders) {
  const std::string folder = ShippedIncludeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "set.ch")) << folder;
}

// xc compiles a DOS-era source: #include 'common.ch', "SUB\DEFS.CH" and
// <Set.Ch>, CR LF line ends and a Ctrl-Z with bytes after it.
TEST_F(Include, XcCompilesADosSource) {
  const std::string source = std::string(XRT_PRG_DIR) + "/../prg_lang/dos_source.prg";
  // The image goes into the scratch folder, where TearDown removes it.
  const std::string image = (root_ / "dos.xo").string();
  const std::string command = std::string(XC_PATH) + " " + source + " -o " + image;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(fs::is_regular_file(image));
}

// xc --std-header writes the built-in header; read back as a file, without
// the built-in one, it gives the same commands.
TEST_F(Include, StandardHeaderWrittenAsAFileReadsBack) {
  const std::string path = (root_ / "std.ch").string();
  const std::string command = std::string(XC_PATH) + " --std-header -o " + path;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both sides are compared byte for byte, which is why the file is read in binary mode.
  EXPECT_EQ(text, std::string(StandardHeader()));
  CompileOptions bare;
  // Otherwise the built-in header would supply USE and SET CENTURY and hide a fault in the written
  // file.
  bare.standardHeader = false;
  std::string out;
  std::vector<CompileError> errors;
  ASSERT_TRUE(Preprocess("#include \"std.ch\"\nUSE cust\nSET CENTURY ON\n", out, errors, bare));
  EXPECT_NE(out.find("DBUSEAREA"), std::string::npos) << out;
  EXPECT_NE(out.find("__SETCENTURY"), std::string::npos) << out;
}

}  // namespace
}  // namespace xrt
