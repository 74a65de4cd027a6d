// Command-line words, idle tasks, host services, notices and key bindings.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "rtl/extend.h"
#include "core/memory.h"
#include "core/opcodes.h"
#include "error/error.h"
#include "modules/system_modules.h"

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
  ASSERT_EQ(Call("SETKEY", {Int(5)}), 0);  // the key alone asks
  EXPECT_EQ(ReturnSlot().type, TY_BLOCK);
  EXPECT_TRUE(KeyCheck(5, false));
  ASSERT_EQ(Call("SETKEY", {Int(5), Item{}}), 0);  // NIL removes it
  EXPECT_EQ(ReturnSlot().type, TY_BLOCK);
  EXPECT_FALSE(KeyCheck(5, false));
  ASSERT_EQ(Call("SETKEY", {Int(33), FakeBlock()}), 0);  // the freed entry takes it
  EXPECT_TRUE(KeyCheck(33, false));
}

const char* kRun = R"(
proc MAIN
  endproc
end
proc IDLER
  idle
  endproc
end
; Blocks for the key check: {|| .T.}, {|| .F.} and {|| 1}.
proc TRUEBLOCK
  block
    pushtrue
    endblock
  end
  popreturn
  endproc
end
proc FALSEBLOCK
  block
    pushfalse
    endblock
  end
  popreturn
  endproc
end
proc ONEBLOCK
  block
    pushone
    endblock
  end
  popreturn
  endproc
end
; OUTER (line 9) calls FAULTY (line 4), which calls the native SEGV.
proc OUTER
  line 9
  pushfunc FAULTY
  do 0
  endproc
end
proc FAULTY
  line 4
  pushfunc SEGV
  do 0
  endproc
end
)";

class HostRun : public MachineTest {
 protected:
  void SetUp() override { Start({kRun}); }
};

TEST_F(HostRun, IdleRunsTheTasksOfMask2000) {
  ran.clear();
  (void)RegisterIdleTask(TaskA, 0x2000);
  (void)RegisterIdleTask(TaskB, 0x0001);
  ASSERT_EQ(Call("IDLER"), 0);
  EXPECT_EQ(ran, std::vector<int>{1});
}

// QOUT and QQOUT run the poll point after their output, also without
// arguments.
TEST_F(Host, ConsoleOutputRunsThePollPoint) {
  const struct {
    const char* fn;
    bool withArgument;
  } cases[] = {{"QOUT", true}, {"QOUT", false}, {"QQOUT", true}, {"QQOUT", false}};
  for (const auto& c : cases) {
    ran.clear();
    ReleaseIdleTasks();
    (void)RegisterIdleTask(TaskA, 0x2000);
    std::vector<Item> args;
    if (c.withArgument) args.push_back(Int(1));
    ASSERT_EQ(Call(c.fn, args), 0);
    EXPECT_EQ(ran, std::vector<int>{1}) << c.fn << (c.withArgument ? " with" : " without") << " an argument";
  }
}

// The key check answers false when the bound block returned .T., and true
// for any other answer.
TEST_F(HostRun, KeyCheckJudgesTheBlocksAnswer) {
  struct Case {
    const char* maker;
    bool want;
  } cases[] = {{"TRUEBLOCK", false}, {"FALSEBLOCK", true}, {"ONEBLOCK", true}};
  for (const Case& c : cases) {
    ASSERT_EQ(Call(c.maker), 0);
    Item block = ReturnSlot();
    ASSERT_EQ(block.type, TY_BLOCK);
    ASSERT_EQ(Call("SETKEY", {Int(-7), block}), 0);
    Item* before = stack.top;
    EXPECT_EQ(KeyCheck(-7, true), c.want) << c.maker;
    EXPECT_EQ(stack.top, before) << c.maker;
  }
}

std::string ReadErrorTxt(const std::string& folder) {
  std::ifstream in(folder + "Error.txt", std::ios::binary);
  if (!in) return "<no file>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FreshFolder(const char* name) {
  std::string folder = TestFolder() + name + "/";
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder + "Error.txt");
  return folder;
}

uint16_t Segv() {
  std::raise(SIGSEGV);
  return 0;
}

using HostRunDeathTest = HostRun;

// The fault text lists the active frames, the running one first.
TEST_F(HostRunDeathTest, FaultTextListsTheActiveFrames) {
  std::string folder = FreshFolder("fault_frames");
  EXPECT_EXIT(
      {
        Define("SEGV", Segv);
        SetErrorOutputFolder(folder);
        platform::InstallFaultHandler(ReportFault);
        platform::PrepareFaultStack();
        (void)Call("OUTER");
        std::_Exit(8);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadErrorTxt(folder),
            "General Protection Fault.\r\n"
            "- Llamado desde SEGV(0)\r\n"
            "- Llamado desde FAULTY(4)\r\n"
            "- Llamado desde OUTER(9)\r\n");
}

// Entering the exit sequence with the counter at 2 (a second nested entry)
// still ends normally; at 3 it is aborted.
TEST_F(HostRunDeathTest, TerminationIsAbortedAtTheThirdNestedEntry) {
  struct Case {
    uint16_t counter;
    int exitCode;
    const char* errorTxt;
  } cases[] = {{2, 5, "<no file>"}, {3, 1, "\r\n\r\nAborted during termination"}};
  for (const Case& c : cases) {
    std::string folder = FreshFolder(c.counter == 2 ? "exit_2" : "exit_3");
    EXPECT_EXIT(
        {
          SetErrorOutputFolder(folder);
          lifecycle.errorLevel = 5;
          lifecycle.exitCounter = c.counter;
          Terminate(0);
        },
        ::testing::ExitedWithCode(c.exitCode), "")
        << "counter " << c.counter;
    EXPECT_EQ(ReadErrorTxt(folder), c.errorTxt) << "counter " << c.counter;
  }
}

// Starts a one-procedure program with too little address space left for
// the heap; never returns.
[[noreturn]] void StartWithoutRoom(const std::string& folder) {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlimit limit{now + (rlim_t{1} << 30), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(9);
  Program program;
  ModuleImage main;
  main.name = "MAIN";
  main.records.push_back(ImageRecord{"MAIN", 0, 1});
  main.pcode = {OP_ENDPROC};
  program.modules.push_back(main);
  program.folder = folder;
  platform::SetNoticeSink(platform::NoticeSink::Capture);
  ProgramEntry(program);
}

// A start-up that cannot create the heap reports "Initialization errors"
// and ends with exit code 1. The child is a fresh process (this one's heap
// is already reserved), which runs this test again from the start: it takes
// the folder of its parent from the environment.
TEST(StartupDeathTest, AFailedStartUpReportsInitializationErrors) {
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* inherited = std::getenv("XRT_STARTUP_TEST_FOLDER");
  std::string folder = inherited ? inherited : FreshFolder("startup_failed");
  setenv("XRT_STARTUP_TEST_FOLDER", folder.c_str(), 1);
  EXPECT_EXIT(StartWithoutRoom(folder), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadErrorTxt(folder), "\r\n\r\nInitialization errors\r\n");
  GTEST_FLAG_SET(death_test_style, style);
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
