// The runner and the demo executable, run as child processes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assembler.h"
#include "platform/process.h"

namespace xrt {
namespace {

struct Result {
  int code;
  std::string out, err;
};

// Runs argv with empty standard input. RunProcess fills out and err separately, so a test can
// demand text on one stream and nothing on the other.
Result RunChild(const std::vector<std::string>& argv) {
  Result r;
  r.code = platform::RunProcess(argv, "", r.out, r.err, 60000);
  return r;
}

std::string WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = ::testing::TempDir() + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // child opens the path. Opening truncates, which lets bad.xo be rewritten for each case with no
  // bytes left from a longer one.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<uint8_t> HelloImage() {
  ModuleImage image;
  std::vector<xasm::AsmError> errors;
  EXPECT_TRUE(xasm::Assemble("proc MAIN\n pushfunc QOUT\n pushstr \"hola\"\n do 1\n endproc\nend\n", image, errors));
  return EncodeImage(image);
}

TEST(Demo, PrintsItsLineAndNothingElse) {
  Result r = RunChild({XRT_DEMO_PATH});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Programa con los drivers DBFNTX y DBFCDX instalados.\n");
  EXPECT_EQ(r.err, "");
}

TEST(Runner, RunsAValidImage) {
  Result r = RunChild({XRT_RUNNER_PATH, WriteImage("hello.xo", HelloImage())});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "hola\n");
}

// A truncated or damaged image is refused with a message and exit code 1;
// nothing of it runs.
TEST(Runner, RefusesDamagedImages) {
  std::vector<uint8_t> good = HelloImage();
  std::vector<std::vector<uint8_t>> bad;
  // Prefixes of 0, 10 and 80 bytes, and one lacking just the last byte. The image must be at least
  // 80 bytes long, or the iterator range would run past its end.
  for (size_t n : {size_t{0}, size_t{10}, size_t{80}, good.size() - 1}) bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  for (size_t at : {size_t{3}, size_t{20}, good.size() - 2}) {
    bad.push_back(good);
    // XOR with a nonzero value changes the byte whatever it was. The copy keeps its full length,
    // so a check of the length alone could not refuse it.
    bad.back()[at] ^= 0x5A;
  }
  for (size_t i = 0; i < bad.size(); ++i) {
    Result r = RunChild({XRT_RUNNER_PATH, WriteImage("bad.xo", bad[i])});
    EXPECT_EQ(r.code, 1) << "case " << i;
    EXPECT_EQ(r.out, "") << "case " << i;
    EXPECT_NE(r.err.find("not a valid module image"), std::string::npos) << "case " << i << ": " << r.err;
  }
  Result missing = RunChild({XRT_RUNNER_PATH, ::testing::TempDir() + "no-such-file.xo"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

TEST(Runner, AnswersHelp) {
  Result r = RunChild({XRT_RUNNER_PATH, "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("usage: xrt"), std::string::npos);
  // Without an image argument the runner fails, although asking for help succeeds.
  EXPECT_EQ(RunChild({XRT_RUNNER_PATH}).code, 1);
}

}  // namespace
}  // namespace xrt
