// Golden programs. Every *.xasm file of this folder (except the *.mod.xasm
// helper modules) is one test: it is assembled in-process, its image written
// to a fresh folder, run by the runner as a child process, and the run is
// compared with the expectations written in the file:
//
//   ; expect: TEXT        (in the comment of any line) the next line of
//                         standard output, in file order; standard output
//                         must be exactly these lines, each ending in "\n"
//   ;! exit: N            expected exit code (default 0)
//   ;! args: WORD ...     command-line words, passed after "--"
//   ;! module: F.mod.xasm another module of this folder, loaded after it
//   ;! error-txt: TEXT    expected content of Error.txt (escapes \r \n \t \\ \xHH;
//                         several lines are concatenated); without it the
//                         file must not exist
//   ;! stderr: TEXT       expected standard error, the same way; without it
//                         standard error is not checked
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assembler.h"
#include "golden.h"
#include "platform/process.h"
#include "syntax.h"
#include "core/image.h"

namespace xrt {
namespace {

namespace fs = std::filesystem;
using golden::Slurp;
using golden::Unescape;
using xasm::Cat;

constexpr int kRunTimeoutMs = 60000;
#ifdef XRT_RUNNER_PATH
constexpr const char* kRunner = XRT_RUNNER_PATH;
#else
constexpr const char* kRunner = nullptr;  // the build has no runner target
#endif

struct Program {
  std::vector<std::string> stdoutLines;   // from "; expect:" comments
  int exitCode = 0;
  std::vector<std::string> args;
  std::vector<std::string> modules;       // helper module files
  std::optional<std::string> errorTxt;
  std::optional<std::string> stderrText;
};

// Text after "KEY:" with the one blank that follows the colon removed.
std::string_view ValueAfter(std::string_view s, size_t colon) {
  s.remove_prefix(colon + 1);
  if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

bool ParseDirective(std::string_view d, Program& p, std::string& error) {
  size_t colon = d.find(':');
  std::string key(d.substr(0, colon));
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  if (colon == std::string_view::npos) key = "?";
  std::string_view value = colon == std::string_view::npos ? d : ValueAfter(d, colon);
  if (key == "exit") {
    p.exitCode = std::atoi(std::string(value).c_str());
  } else if (key == "args") {
    std::istringstream words{std::string(value)};
    for (std::string w; words >> w;) p.args.push_back(w);
  } else if (key == "module") {
    std::string name(value);
    name.erase(name.find_last_not_of(" \t") + 1);
    p.modules.push_back(name);
  } else if (key == "error-txt") {
    p.errorTxt = p.errorTxt.value_or("") + Unescape(value);
  } else if (key == "stderr") {
    p.stderrText = p.stderrText.value_or("") + Unescape(value);
  } else {
    error = Cat("unknown directive ;! ", d);
    return false;
  }
  return true;
}

bool ParseProgram(const std::string& source, Program& p, std::string& error) {
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(";!", 0) == 0) {
      if (!ParseDirective(std::string_view(line).substr(2), p, error)) return false;
      continue;
    }
    size_t at = xasm::CommentStart(line);
    if (at == std::string::npos) continue;
    std::string_view comment = std::string_view(line).substr(at + 1);
    size_t start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos || comment.substr(start, 7) != "expect:") continue;
    p.stdoutLines.emplace_back(ValueAfter(comment, start + 6));
  }
  return true;
}

// Assembles one source file of the program folder into `dir`; answers the
// image path, or an empty path after recording a failure.
fs::path AssembleInto(const fs::path& source, const fs::path& dir) {
  std::optional<std::string> text = Slurp(source);
  if (!text) {
    ADD_FAILURE() << "cannot read " << source;
    return {};
  }
  ModuleImage image;
  std::vector<xasm::AsmError> errors;
  if (!xasm::Assemble(*text, image, errors)) {
    std::string all;
    for (const auto& e : errors) {
      all += Cat(source.filename().string(), ":", std::to_string(e.line), ": ", e.message, "\n");
    }
    ADD_FAILURE() << all;
    return {};
  }
  std::vector<uint8_t> bytes = EncodeImage(image);
  fs::path target = dir / source.filename().replace_extension(".xo");
  std::ofstream file(target, std::ios::binary);
  file << std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  file.flush();
  if (!file) {
    ADD_FAILURE() << "cannot write " << target;
    return {};
  }
  return target;
}

class ProgramTest : public testing::TestWithParam<std::string> {};

TEST_P(ProgramTest, Runs) {
  const fs::path folder = XRT_PROGRAMS_DIR;
  const fs::path file = folder / GetParam();
  std::optional<std::string> source = Slurp(file);
  ASSERT_TRUE(source) << "cannot read " << file;
  Program p;
  std::string error;
  ASSERT_TRUE(ParseProgram(*source, p, error)) << GetParam() << ": " << error;

  golden::TempDir tmp("xrt-program");
  ASSERT_FALSE(tmp.path().empty()) << "cannot make a temporary folder";
  const fs::path runDir = tmp.path() / "run";
  fs::create_directory(runDir);
  std::vector<fs::path> sources = {file};
  for (const std::string& m : p.modules) sources.push_back(folder / m);
  std::vector<std::string> argv = {kRunner == nullptr ? "" : kRunner};
  for (const fs::path& src : sources) {
    fs::path image = AssembleInto(src, runDir);
    if (image.empty()) return;
    argv.push_back(image.string());
  }
  if (!p.args.empty()) {
    argv.emplace_back("--");
    argv.insert(argv.end(), p.args.begin(), p.args.end());
  }
  ASSERT_NE(kRunner, nullptr) << "the runner (target xrt) is not part of this build";
  std::string out, err;
  int exitCode = platform::RunProcess(argv, "", out, err, kRunTimeoutMs, runDir.string());
  std::string context = Cat("\n--- stdout ---\n", out, "--- stderr ---\n", err);
  ASSERT_NE(exitCode, -1) << "the runner could not start or ran too long: " << kRunner << context;
  std::string expectedOut;
  for (const std::string& line : p.stdoutLines) expectedOut += Cat(line, "\n");
  EXPECT_EQ(exitCode, p.exitCode) << context;
  EXPECT_EQ(out, expectedOut) << context;
  if (p.stderrText) {
    EXPECT_EQ(err, *p.stderrText) << context;
  }
  std::optional<std::string> errorTxt = Slurp(runDir / "Error.txt");
  if (p.errorTxt) {
    ASSERT_TRUE(errorTxt) << "Error.txt was not written" << context;
    EXPECT_EQ(*errorTxt, *p.errorTxt);
  } else {
    EXPECT_FALSE(errorTxt) << "unexpected Error.txt:\n" << errorTxt.value_or("") << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, ProgramTest, testing::ValuesIn(golden::DiscoverPrograms(XRT_PROGRAMS_DIR, ".xasm", ".mod.xasm")),
                         golden::TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ProgramTest);

}  // namespace
}  // namespace xrt
