// Command-line words, idle tasks, host services, notices and key bindings.
#include <csignal>
#include <fstream>
#include <sstream>

#include "machine.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "rtl/extend.h"
#include "core/memory.h"

namespace xrt::test {
namespace {

TEST(CommandLine, SplitKeepsQuotedWordsWhole) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"prog a \"b c\" d", {"prog", "a", "\"b c\"", "d"}},
      {"", {}},
      {"  \t ", {}},
      {"prog\t//x y", {"prog", "//x", "y"}},
      {"prog \"open", {"prog", "\"open"}},
      {"prog \"a\"b", {"prog", "\"a\"", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
}

TEST(CommandLine, JoinQuotesWordsWithBlanks) {
  std::vector<std::string> argv{"prog", "a", "b c", "d"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(argv)), (std::vector<std::string>{"prog", "a", "\"b c\"", "d"}));
}

class Host : public MachineTest {
 protected:
  void SetUp() override { Start({"proc MAIN\n endproc\nend\n"}); }
};

std::vector<int> ran;
void TaskA(IdleTask*) { ran.push_back(1); }
void TaskB(IdleTask*) { ran.push_back(2); }

TEST_F(Host, IdleTasksRunInOrderByMask) {
  ran.clear();
  uint32_t n = RegisterIdleTask(TaskA, 0x2000);
  EXPECT_EQ(RegisterIdleTask(nullptr, 0x2000), n);  // only makes room
  EXPECT_EQ(RegisterIdleTask(TaskB, 0x0001), n + 1);
  RunIdleTasks(0x2000);
  EXPECT_EQ(ran, std::vector<int>{1});
  RunIdleTasks(0x2001);
  EXPECT_EQ(ran, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(HostService(4, nullptr, 0), 0);  // the poll point
  EXPECT_EQ(ran.back(), 1);
  for (uint16_t s : {7, 8, 9}) EXPECT_EQ(HostService(s, nullptr, 0), 0);
  for (uint16_t s : {0, 14, 200}) EXPECT_EQ(HostService(s, nullptr, 0), 0xFFFF);
}

TEST_F(Host, DiagnosticNotices) {
  platform::ClearCapturedNotices();
  NoticeLong(-12);
  NoticeHex(255);
  NoticeDouble(3.14159, 2);
  NoticeText("hola");
  const auto& n = platform::CapturedNotices();
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0].caption, "lMsg");
  EXPECT_EQ(n[0].text, "-12");
  EXPECT_EQ(n[1].caption, "hMsg");
  EXPECT_EQ(n[1].text, "FF");
  EXPECT_EQ(n[2].caption, "dMsg");
  EXPECT_EQ(n[2].text, std::string(26, ' ') + "3.14");
  EXPECT_EQ(n[3].caption, "szMsg");
  EXPECT_EQ(n[3].style, platform::kStyleTaskModal);
}

// A block Item for the key-binding table; it is never evaluated here.
Item FakeBlock() {
  GcRecord* r = NewGcObject(GC_BLOCK);
  r->data = RefOf(MemAllocZero(sizeof(BlockRecord)));
  Item b{};
  b.type = TY_BLOCK;
  b.v.ref = RefOf(r);
  return b;
}

TEST_F(Host, KeyBindingsHoldUpTo32Blocks) {
  for (int32_t key = 1; key <= 33; ++key) {
    Item block = FakeBlock();
    ASSERT_EQ(Call("SETKEY", {Int(key), block}), 0);
    EXPECT_EQ(ReturnSlot().type, TY_NIL);
  }
  EXPECT_TRUE(KeyCheck(32, false));
  EXPECT_FALSE(KeyCheck(33, false));  // the 33rd was silently not stored
  EXPECT_FALSE(KeyCheck(0, false));
  ForceCollection();  // bound blocks are held
  ASSERT_EQ(Call("SETKEY", {Int(5)}), 0);  // the key alone removes it
  EXPECT_EQ(ReturnSlot().type, TY_BLOCK);
  EXPECT_FALSE(KeyCheck(5, false));
  ASSERT_EQ(Call("SETKEY", {Int(33), FakeBlock()}), 0);  // the freed entry takes it
  EXPECT_TRUE(KeyCheck(33, false));
}

// A hardware fault writes the fault text with the active frames and ends
// the process with exit code 1.
TEST(FaultDeathTest, WritesTheFaultTextAndExits) {
  std::string folder = TestFolder();
  EXPECT_EXIT(
      {
        Program program;
        program.folder = folder;
        platform::SetNoticeSink(platform::NoticeSink::Capture);
        if (!StartMachineForTest(program)) std::_Exit(9);
        platform::InstallFaultHandler(ReportFault);
        platform::PrepareFaultStack();
        std::raise(SIGSEGV);
        std::_Exit(8);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(folder + "Error.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "General Protection Fault.\r\n");
}

}  // namespace
}  // namespace xrt::test
