/*
 * Turns assembly sources into a Program and runs it on a machine inside the test process. Start
 * assembles each source, passes it through the encoded form and starts the machine; Call and
 * Define then look up symbols in it. Results come back in the return slot, which Str also
 * overwrites with its new string.
 */
#include "machine.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "assembler.h"
#include "platform/notice.h"
#include "core/stack.h"

namespace xrt::test {

namespace {

std::string MakeTestFolder() {
  std::string folder = ::testing::TempDir() + "xrt-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  return folder;
}

const std::string testFolder = MakeTestFolder();

}  // namespace

const std::string& TestFolder() { return testFolder; }

void MachineTest::Start(const std::vector<std::string>& sources) {
  Program program;
  for (const std::string& s : sources) {
    ModuleImage image;
    std::vector<xasm::AsmError> errors;
    bool ok = xasm::Assemble(s, image, errors);
    for (auto& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    ASSERT_TRUE(ok);
    // Through the file form, so that every test module is also verified.
    std::vector<uint8_t> bytes = EncodeImage(image);
    std::string error;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
    program.modules.push_back(std::move(image));
  }
  program.folder = TestFolder();
  program.words = {"test"};
  // Capturing begins before the machine starts, so notices from the start itself are kept, and
  // clearing drops those of earlier tests.
  platform::SetNoticeSink(platform::NoticeSink::Capture);
  platform::ClearCapturedNotices();
  ASSERT_TRUE(StartMachineForTest(program));
  started_ = true;
}

void MachineTest::TearDown() {
  // A failed assertion in Start returns before started_ is set, so only a machine that did start
  // is stopped.
  if (started_) StopMachineForTest();
  started_ = false;
  platform::SetNoticeSink(platform::NoticeSink::Console);
}

uint16_t MachineTest::Call(const char* name, const std::vector<Item>& args) {
  DynSymbol* s = FindSymbol(name);
  EXPECT_NE(s, nullptr) << name;
  // The symbol and a nil lie below the arguments, and the count given to CallWithArgs covers the
  // arguments alone.
  PushSymbol(s);
  PushNil();
  for (const Item& a : args) PushItem(a);
  return CallWithArgs(static_cast<uint16_t>(args.size()));
}

void MachineTest::Define(const char* name, NativeFn fn) { FindOrCreateSymbol(name)->function = AddNativeFunction(fn); }

Item Int(int32_t v) {
  Item it{};
  it.type = TY_INTEGER;
  it.width = 10;
  it.v.i = v;
  return it;
}

Item Dbl(double v, uint16_t width, uint16_t decimals) {
  Item it{};
  it.type = TY_DOUBLE;
  it.width = width;
  it.decimals = decimals;
  it.v.d = v;
  return it;
}

Item Str(const char* s) {
  Item it;
  MakeString(it, s, static_cast<uint32_t>(std::strlen(s)));
  ReturnSlot() = it;  // keeps it reachable until the next call
  return it;
}

Item Logical(bool v) {
  Item it{};
  it.type = TY_LOGICAL;
  it.v.i = v;
  return it;
}

}  // namespace xrt::test
