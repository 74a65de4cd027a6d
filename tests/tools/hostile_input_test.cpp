// The tools against a hostile or unlucky environment, as child processes: a
// planted Error.txt, inputs that are not regular files, outputs that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assembler.h"
#include "platform/process.h"

namespace xrt {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out, err;
};

Result RunChild(const std::vector<std::string>& argv, const std::string& dir = "") {
  Result r;
  r.code = platform::RunProcess(argv, "", r.out, r.err, 30000, dir);
  return r;
}

Result Shell(const std::string& command) { return RunChild({"/bin/sh", "-c", command}); }

// A fresh folder of this test process.
std::string Folder(const std::string& name) {
  std::string d = ::testing::TempDir() + "hostile-" + std::to_string(getpid()) + "-" + name + "/";
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string HelloImage(const std::string& dir) {
  ModuleImage image;
  std::vector<xasm::AsmError> errors;
  EXPECT_TRUE(xasm::Assemble("proc MAIN\n pushfunc QOUT\n pushstr \"hola\"\n do 1\n endproc\nend\n", image, errors));
  std::vector<uint8_t> bytes = EncodeImage(image);
  std::string path = dir + "hello.xo";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The report of an error goes to standard error whatever Error.txt is; a link
// planted under that name is not followed (its target keeps its bytes) and a
// fifo does not block the report.
TEST(ErrorFile, APlantedLinkOrFifoIsLeftAlone) {
  std::string d = Folder("link");
  std::ofstream(d + "target") << "keep me";
  fs::create_symlink(d + "target", d + "Error.txt");
  Result r = RunChild({XRT_XDOT_PATH, "-e", "undefined_var"}, d);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("UNDEFINED_VAR"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(d + "target"), "keep me");
  EXPECT_TRUE(fs::is_symlink(d + "Error.txt"));

  std::string f = Folder("fifo");
  ASSERT_EQ(mkfifo((f + "Error.txt").c_str(), 0600), 0);
  r = RunChild({XRT_XDOT_PATH, "-e", "undefined_var"}, f);
  EXPECT_EQ(r.code, 1);  // -1 would be a hang
  EXPECT_NE(r.err.find("UNDEFINED_VAR"), std::string::npos) << r.err;

  // A regular Error.txt is written in the current folder, not a shared one.
  std::string plain = Folder("plain");
  r = RunChild({XRT_XDOT_PATH, "-e", "undefined_var"}, plain);
  EXPECT_NE(ReadAll(plain + "Error.txt").find("UNDEFINED_VAR"), std::string::npos);
}

// Inputs that are not regular files are refused with a message before any
// read: a folder, an endless device.
TEST(BoundedInput, FoldersAndDevicesAreRefused) {
  std::string d = Folder("input");
  struct Case {
    const char* id;
    std::vector<std::string> argv;
    int code;
  } cases[] = {
      {"xrt folder", {XRT_RUNNER_PATH, d}, 1},
      {"xrt /dev/zero", {XRT_RUNNER_PATH, "/dev/zero"}, 1},
      {"xasm folder", {XRT_XASM_PATH, d, "-o", d + "x.xo"}, 2},
      {"xasm /dev/zero", {XRT_XASM_PATH, "/dev/zero", "-o", d + "x.xo"}, 2},
      {"disassemble folder", {XRT_XASM_PATH, "--disassemble", d}, 2},
      {"disassemble /dev/zero", {XRT_XASM_PATH, "--disassemble", "/dev/zero"}, 2},
  };
  for (const Case& c : cases) {
    Result r = RunChild(c.argv);
    EXPECT_EQ(r.code, c.code) << c.id << ": " << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << c.id << ": " << r.err;
  }
}

// An image whose header promises more pcode than a module can hold is
// refused from its header alone.
TEST(BoundedInput, AnOversizedHeaderIsRefused) {
  std::string d = Folder("oversized");
  std::string path = HelloImage(d);
  std::string bytes = ReadAll(path);
  bytes[11] = '\x7F';  // pcode size near 2^31
  std::ofstream(path, std::ios::binary) << bytes;
  Result r = RunChild({XRT_RUNNER_PATH, path});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("larger than a module can be"), std::string::npos) << r.err;
}

// Output that cannot be written and input that cannot be read end with a
// message and exit code 1.
TEST(OutputErrors, FailedWritesAndReadsAreReported) {
  std::string d = Folder("output");
  std::string hello = HelloImage(d);
  struct Case {
    const char* id;
    std::string command;
    const char* message;
  } cases[] = {
      {"xdot to a full disk", std::string(XRT_XDOT_PATH) + " -e 1 >/dev/full", "error writing standard output"},
      {"xrt to a full disk", std::string(XRT_RUNNER_PATH) + " " + hello + " >/dev/full", "error writing standard output"},
      {"xdot from a folder", std::string(XRT_XDOT_PATH) + " <" + d, "cannot read standard input"},
  };
  for (const Case& c : cases) {
    Result r = Shell(c.command);
    EXPECT_EQ(r.code, 1) << c.id;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.id << ": " << r.err;
  }
  EXPECT_EQ(Shell(std::string(XRT_RUNNER_PATH) + " " + hello + " >/dev/null").code, 0);
}

}  // namespace
}  // namespace xrt
