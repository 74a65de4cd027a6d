/*
 * Takes a database test from an empty folder to a running machine and back. SetUp enters the
 * folder before anything is evaluated, so that bare table names resolve there, then runs the INIT
 * procedures and installs the default error block. ErrorOf swaps that block for a recording one
 * and puts it back, and TearDown reads the collected errors while the machine still runs.
 */
#include "db_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/memvar.h"
#include "core/symbols.h"

namespace xrt::test {
namespace {

// A module that cannot be opened yields an empty text here, not an error.
std::string Source(const char* name) {
  std::ifstream in(std::string(XRT_MODULES_DIR) + "/" + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* kMain = R"(
proc MAIN
  endproc
end
)";

int counter = 0;

// An error no test expected is recorded and breaks out of the expression,
// so that the test fails instead of the process ending.
const char* kDefaultBlock =
    "ERRORBLOCK({|e| UNEXPECTED += e:SUBSYSTEM + '/' + LTRIM(STR(e:GENCODE)) + '/' + LTRIM(STR(e:SUBCODE)) + ' ', "
    "BREAK(e)})";

}  // namespace

void DbTest::SetUp() {
  savedDir_ = std::filesystem::current_path().string();
  folder_ = TestFolder() + "db" + std::to_string(++counter) + "/";
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  std::filesystem::current_path(folder_);
  Start({kMain, Source("rddsys.xasm"), Source("dbfntx.xasm"), Source("dbfcdx.xasm"), Source("dbfonly.xasm")});
  DefineRunMacro();
  auto& list = registry.initProcedures;
  // Runs the list from its last entry to its first; testing before the decrement keeps the
  // unsigned index from wrapping on an empty list.
  for (size_t i = list.size(); i-- > 0;) {
    PushSymbol(list[i]);
    PushNil();
    ASSERT_EQ(CallWithArgs(0), 0);
  }
  // The error block appends to UNEXPECTED, so the variable must exist and hold a string before the
  // block is installed.
  Publics({"LASTERR", "UNEXPECTED"});
  Ev("UNEXPECTED := ''");
  Ev(kDefaultBlock);
}

void DbTest::TearDown() {
  if (started_) {
    EXPECT_EQ(Ev("UNEXPECTED"), "C:") << "errors nobody expected";
  }
  MachineTest::TearDown();
  // The process leaves the folder before it is deleted.
  std::filesystem::current_path(savedDir_);
  std::filesystem::remove_all(folder_);
}

std::string DbTest::Run(const std::vector<std::string>& texts) {
  std::string last;
  for (const std::string& t : texts) last = Ev(t);
  return last;
}

std::string DbTest::ErrorOf(const std::string& text) {
  Ev("LASTERR := 'none'");
  Ev("ERRORBLOCK({|e| LASTERR := e:SUBSYSTEM + '/' + LTRIM(STR(e:GENCODE)) + '/' + LTRIM(STR(e:SUBCODE)), BREAK(e)})");
  Ev(text);
  Ev(kDefaultBlock);
  std::string v = Ev("LASTERR");
  // Drops Eval's type mark: "C:DBF/30/0" becomes "DBF/30/0".
  return v.size() > 2 ? v.substr(2) : v;
}

std::vector<uint8_t> DbTest::Bytes(const std::string& name) {
  std::ifstream in(folder_ + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void DbTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace xrt::test
