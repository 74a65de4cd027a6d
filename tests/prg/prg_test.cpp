// Golden source programs. Every *.prg file of the folder (except the
// *.mod.prg helper modules) is one test: it is copied to a fresh folder,
// compiled and run there by the runner (xrt FILE.prg) as a child process,
// and the run is compared with the expectations written in the file:
//
//   // expect: TEXT       (at the end of any line) the next line of standard
//                         output, in file order; standard output must be
//                         exactly these lines, each ending in "\n"
//   //! exit: N           expected exit code (default 0)
//   //! args: WORD ...    command-line words, passed after "--"
//   //! module: F.mod.prg another source of this folder, compiled after it
//   //! file: NAME        another file of the folder copied beside it (an
//                         #include file, a table); NAME may name a subfolder
//                         (sub/defs.ch), which is made in the run folder
//   //! error-txt: TEXT   expected content of Error.txt (escapes \r \n \t \\ \xHH;
//                         several lines are concatenated); without it the
//                         file must not exist
//   //! stderr: TEXT      expected standard error, the same way; without it
//                         standard error is not checked
//   //! stdin: TEXT       standard input of the run, the same way (empty
//                         without it)
//   //! twice             the program is run by two processes at once (same
//                         folder); each must give the expected run
//   //! before: F.mod.prg another source of the folder, run once before the
//                         program (to make its tables); it must end with 0
//   //! tty-...           ignored: the terminal script of tests/screen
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
#include <thread>
#include <vector>

#include "golden.h"
#include "platform/process.h"

namespace xrt {
namespace {

namespace fs = std::filesystem;
using golden::Slurp;
using golden::Unescape;

constexpr int kRunTimeoutMs = 60000;

struct Program {
  std::vector<std::string> stdoutLines;  // from "// expect:" comments
  int exitCode = 0;
  std::vector<std::string> args;
  std::vector<std::string> modules;      // helper sources
  std::vector<std::string> files;        // copied beside the program
  std::vector<std::string> before;       // run first
  std::optional<std::string> errorTxt;
  std::optional<std::string> stderrText;
  std::string stdinText;
  bool twice = false;
};

std::string Trimmed(std::string_view s) {
  std::string t(s);
  t.erase(0, t.find_first_not_of(" \t"));
  t.erase(t.find_last_not_of(" \t") + 1);
  return t;
}

bool ParseDirective(std::string_view d, Program& p, std::string& error) {
  size_t colon = d.find(':');
  std::string key = Trimmed(d.substr(0, colon));
  std::string_view value = colon == std::string_view::npos ? std::string_view() : d.substr(colon + 1);
  if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
  if (key == "exit") {
    p.exitCode = std::atoi(std::string(value).c_str());
  } else if (key == "args") {
    std::istringstream words{std::string(value)};
    for (std::string w; words >> w;) p.args.push_back(w);
  } else if (key == "module") {
    p.modules.push_back(Trimmed(value));
  } else if (key == "file") {
    p.files.push_back(Trimmed(value));
  } else if (key == "error-txt") {
    p.errorTxt = p.errorTxt.value_or("") + Unescape(value);
  } else if (key == "stderr") {
    p.stderrText = p.stderrText.value_or("") + Unescape(value);
  } else if (key == "stdin") {
    p.stdinText += Unescape(value);
  } else if (key == "before") {
    p.before.push_back(Trimmed(value));
  } else if (key == "twice") {
    p.twice = true;
  } else if (key.rfind("tty-", 0) == 0) {
    // the script of the same program run in a terminal (tests/screen)
  } else {
    error = "unknown directive //! " + std::string(d);
    return false;
  }
  return true;
}

bool ParseProgram(const std::string& source, Program& p, std::string& error) {
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("//!", 0) == 0) {
      if (!ParseDirective(std::string_view(line).substr(3), p, error)) return false;
      continue;
    }
    size_t at = line.find("// expect:");
    if (at == std::string::npos) continue;
    std::string_view v = std::string_view(line).substr(at + 10);
    if (!v.empty() && v[0] == ' ') v.remove_prefix(1);
    p.stdoutLines.emplace_back(v);
  }
  return true;
}

class PrgTest : public testing::TestWithParam<std::string> {};

TEST_P(PrgTest, Runs) {
  const fs::path folder = XRT_PRG_DIR;
  const fs::path file = folder / GetParam();
  std::optional<std::string> source = Slurp(file);
  ASSERT_TRUE(source) << "cannot read " << file;
  Program p;
  std::string error;
  ASSERT_TRUE(ParseProgram(*source, p, error)) << GetParam() << ": " << error;

  golden::TempDir tmp("xrt-prg");
  ASSERT_FALSE(tmp.path().empty()) << "cannot make a temporary folder";
  const fs::path runDir = tmp.path();
  std::vector<std::string> argv = {XRT_RUNNER_PATH};
  std::vector<std::string> copies = {GetParam()};
  copies.insert(copies.end(), p.modules.begin(), p.modules.end());
  copies.insert(copies.end(), p.files.begin(), p.files.end());
  copies.insert(copies.end(), p.before.begin(), p.before.end());
  for (const std::string& c : copies) {  // a file may sit in a subfolder ("sub/defs.ch")
    fs::create_directories((runDir / c).parent_path());
    fs::copy_file(folder / c, runDir / c, fs::copy_options::overwrite_existing);
  }
  argv.push_back((runDir / GetParam()).string());
  for (const std::string& m : p.modules) argv.push_back((runDir / m).string());
  if (!p.args.empty()) {
    argv.emplace_back("--");
    argv.insert(argv.end(), p.args.begin(), p.args.end());
  }
  for (const std::string& b : p.before) {
    std::string out, err;
    int code = platform::RunProcess({XRT_RUNNER_PATH, (runDir / b).string()}, "", out, err, kRunTimeoutMs,
                                    runDir.string());
    ASSERT_EQ(code, 0) << b << "\n" << out << err;
  }
  std::string expectedOut;
  for (const std::string& line : p.stdoutLines) expectedOut += line + "\n";
  auto check = [&](int exitCode, const std::string& out, const std::string& err) {
    std::string context = "\n--- stdout ---\n" + out + "--- stderr ---\n" + err;
    ASSERT_NE(exitCode, -1) << "the runner could not start or ran too long" << context;
    EXPECT_EQ(exitCode, p.exitCode) << context;
    EXPECT_EQ(out, expectedOut) << context;
    if (p.stderrText) {
      EXPECT_EQ(err, *p.stderrText) << context;
    }
  };
  if (p.twice) {
    struct Run {
      int code = -1;
      std::string out, err;
    } runs[2];
    std::vector<std::thread> threads;
    for (Run& r : runs)
      threads.emplace_back([&] { r.code = platform::RunProcess(argv, p.stdinText, r.out, r.err, kRunTimeoutMs, runDir.string()); });
    for (std::thread& t : threads) t.join();
    for (const Run& r : runs) check(r.code, r.out, r.err);
  } else {
    std::string out, err;
    int exitCode = platform::RunProcess(argv, p.stdinText, out, err, kRunTimeoutMs, runDir.string());
    check(exitCode, out, err);
  }
  std::optional<std::string> errorTxt = Slurp(runDir / "Error.txt");
  if (p.errorTxt) {
    ASSERT_TRUE(errorTxt) << "Error.txt was not written";
    EXPECT_EQ(*errorTxt, *p.errorTxt);
  } else {
    EXPECT_FALSE(errorTxt) << "unexpected Error.txt:\n" << errorTxt.value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, PrgTest, testing::ValuesIn(golden::DiscoverPrograms(XRT_PRG_DIR, ".prg", ".mod.prg")),
                         golden::TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PrgTest);

}  // namespace
}  // namespace xrt
