// Executables: the appended program's encoding and its damaged forms, and
// the link check over compiled programs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/memory.h"
#include "host/executable.h"
#include "host/host.h"
#include "modules/system_modules.h"

namespace xrt {
namespace {

// Covers two separate jobs: reading a program back from the end of an executable file, and finding
// calls that no function answers. The first group builds file images in memory, writes them to the
// test directory and reads them through ReadAppendedProgram, which tells a file with no program
// from one whose program is damaged. The second group compiles small sources into modules and
// hands them, with the runtime's native functions, to FindMissingFunctions. MissingOf flattens
// that result into one string, so order and repeats are compared too.
std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = ::testing::TempDir() + name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the caller opens it. Truncation matters because the tests reuse names such as
  // exe-bad with contents of different lengths.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A stand-in for the runner's bytes, then the appended program.
std::vector<uint8_t> Executable(const AppendedProgram& p) {
  std::vector<uint8_t> bytes(300, 0x7F);
  std::vector<uint8_t> tail = EncodeAppendedProgram(p);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

AppendedProgram Sample() {
  AppendedProgram p;
  // The empty image in the middle checks that a zero length keeps its place in the list and does
  // not shift the image after it.
  p.images = {{1, 2, 3}, {}, std::vector<uint8_t>(1000, 9)};
  p.debugInfo = {'d', 'b', 'g'};
  return p;
}

TEST(Appended, ReadsBackWhatWasAppended) {
  AppendedProgram back;
  std::string error;
  ASSERT_EQ(ReadAppendedProgram(WriteBytes("exe-good", Executable(Sample())), back, error), AppendedStatus::Found)
      << error;
  EXPECT_EQ(back.images, Sample().images);
  EXPECT_EQ(back.debugInfo, Sample().debugInfo);
}

TEST(Appended, APlainFileHasNone) {
  AppendedProgram back;
  std::string error;
  // 0 and 5 are shorter than the 16-byte trailer, 16 is exactly its size, and 400 leaves room for
  // a payload as well.
  for (size_t n : {0, 5, 16, 400}) {
    EXPECT_EQ(ReadAppendedProgram(WriteBytes("exe-plain", std::vector<uint8_t>(n, 'X')), back, error),
              AppendedStatus::None)
        << n;
  }
  EXPECT_EQ(ReadAppendedProgram(::testing::TempDir() + "no-such-exe", back, error), AppendedStatus::None);
}

// Every damage the trailer can describe is refused, never read past.
TEST(Appended, RefusesDamage) {
  const std::vector<uint8_t> good = Executable(Sample());
  const size_t tailSize = EncodeAppendedProgram(Sample()).size();
  const size_t start = good.size() - tailSize;  // first byte of the appended part
  struct Case {
    const char* id;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh copy of the good file, so exactly one byte differs. The cases
  // that use XOR change the byte whatever value it had.
  auto with = [&](const char* id, size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    cases.push_back({id, b});
  };
  with("payload byte flipped", start + 10, static_cast<uint8_t>(good[start + 10] ^ 1));
  // Offsets count back from the end of the file: the trailer is the last 16 bytes, with the size
  // field at its start and the checksum from 12 bytes before the end.
  with("size past the file", good.size() - 13, 0x7F);
  with("size too small", good.size() - 16, 3);
  with("crc wrong", good.size() - 12, static_cast<uint8_t>(good[good.size() - 12] ^ 0x80));
  // Keeps the 300 leading bytes and the intact trailer, 316 bytes in all. The recorded size still
  // counts the 1000-byte image, so it reaches back past the start of the file.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(start));
  std::vector<uint8_t> trailer(good.end() - 16, good.end());
  cut.insert(cut.end(), trailer.begin(), trailer.end());
  cases.push_back({"payload removed", cut});
  // A payload whose inner sizes lie, with a checksum that matches it.
  AppendedProgram none;
  // A program with no images still gets a trailer when encoded. Reading it must give Damaged, not
  // None, since something was appended but there is no module to run.
  std::vector<uint8_t> empty = Executable(none);
  cases.push_back({"no module", empty});
  for (const Case& c : cases) {
    AppendedProgram back;
    std::string error;
    EXPECT_EQ(ReadAppendedProgram(WriteBytes("exe-bad", c.bytes), back, error), AppendedStatus::Damaged) << c.id;
    EXPECT_FALSE(error.empty()) << c.id;
  }
}

class LinkCheck : public testing::Test {
 protected:
  // Runs once before the first test of this fixture, not before each one, so the tests in it share
  // the started memory.
  static void SetUpTestSuite() { ASSERT_TRUE(MemStart()); }
};

std::string MissingOf(const std::vector<std::string>& sources) {
  std::vector<ModuleImage> modules;
  for (size_t k = 0; k < sources.size(); ++k) {
    ModuleImage image;
    std::vector<CompileError> errors;
    CompileOptions options;
    options.moduleName = std::string(1, static_cast<char>('A' + k));
    EXPECT_TRUE(CompileText(sources[k], "m.prg", options, image, errors)) << sources[k];
    // The image is added even when compiling failed, so the module numbers in the result still
    // match the positions in sources.
    modules.push_back(std::move(image));
  }
  std::string out;
  for (const MissingFunction& m : FindMissingFunctions(modules, RuntimeNatives())) {
    out += std::to_string(m.module);
    out += ':';
    out += std::to_string(m.line);
    out += ':';
    out += m.name;
    out += ' ';
  }
  return out;
}

// MissingOf puts a space after each entry, the last included, so a non-empty expected string must
// end in one.
struct LinkCase {
  const char* id;
  std::vector<std::string> sources;
  const char* missing;  // module:line:NAME of each, in order
};

TEST_F(LinkCheck, ListsEveryMissingCallWithItsLine) {
  const LinkCase cases[] = {
      {"none", {"PROCEDURE Main\n  ? LEN('ab'), Sub()\nRETURN\nFUNCTION Sub\nRETURN 1\n"}, ""},
      {"two typos", {"PROCEDURE Main\n  ? Foo(1)\n  x := 1\n  LSIT()\nRETURN\n"}, "0:2:FOO 0:4:LSIT "},
      {"other module", {"PROCEDURE Main\n  ? Sub()\nRETURN\n", "FUNCTION Sub\nRETURN 1\n"}, ""},
      {"static elsewhere", {"PROCEDURE Main\n  ? Sub()\nRETURN\n", "STATIC FUNCTION Sub\nRETURN 1\n"},
       "0:2:SUB "},
      {"static here", {"PROCEDURE Main\n  ? Sub()\nRETURN\nSTATIC FUNCTION Sub\nRETURN 1\n"}, ""},
      {"in a block", {"PROCEDURE Main\n  b := {|| Gone(1) }\nRETURN\n"}, "0:2:GONE "},
      {"never run", {"PROCEDURE Main\n  IF .F.\n    Gone()\n  ENDIF\nRETURN\n"}, "0:3:GONE "},
      {"do command", {"PROCEDURE Main\n  DO Nowhere WITH 1\nRETURN\n"}, "0:2:NOWHERE "},
      {"same line twice", {"PROCEDURE Main\n  ? Gone(), Gone()\n  ? Gone()\nRETURN\n"}, "0:2:GONE 0:3:GONE "},
      {"second module", {"PROCEDURE Main\nRETURN\n", "FUNCTION F\nRETURN Nope()\n"}, "1:2:NOPE "},
      {"macro call", {"PROCEDURE Main\n  c := 'Gone'\n  ? &c()\nRETURN\n"}, ""},
      {"memvar names", {"PROCEDURE Main\n  PRIVATE Gone := 1\n  ? Gone\nRETURN\n"}, ""},
  };
  for (const LinkCase& c : cases) EXPECT_EQ(MissingOf(c.sources), c.missing) << c.id;
}

// The runner walks only the program's modules at start-up: every call of
// the system modules must find its function.
TEST_F(LinkCheck, TheSystemModulesCallNothingMissing) {
  // The list starts empty, so a system module that relied on a function from the user's program
  // would be reported here.
  std::vector<ModuleImage> modules;
  ASSERT_TRUE(AppendSystemModules(modules));
  std::string out;
  for (const MissingFunction& m : FindMissingFunctions(modules, RuntimeNatives()))
    out += modules[m.module].name + ":" + std::to_string(m.line) + ":" + m.name + " ";
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace xrt
