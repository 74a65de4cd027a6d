#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "helpers.h"
#include "platform/clock.h"
#include "platform/notice.h"

namespace xrt::platform {
namespace {

// Child role: leaves text in the stdio buffer and ends through ExitProcess.
int BufferedThenExitChild(const char*) {
  std::printf("buffered text");
  ExitProcess(5);
}

const test::ChildRoles roles({{"buffered-then-exit", BufferedThenExitChild}});

// Recurses until `bytes` of native stack lie below the first frame; answers
// the depth reached.
struct Descent {
  uintptr_t top;
  size_t bytes;
};

[[gnu::noinline]] int Descend(const Descent& d, int depth) {
  volatile char frame[512];  // keeps frames large and the recursion real
  frame[0] = static_cast<char>(depth);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (d.top - here >= d.bytes) return depth;
  const int reached = Descend(d, depth + 1);
  frame[1] = 0;  // the frame outlives the call: no tail call
  return reached + frame[1];
}

int DescendFrom(void* arg) {
  auto* bytes = static_cast<size_t*>(arg);
  const Descent d{reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), *bytes};
  return Descend(d, 1);
}

TEST(LargeStack, DeepNativeRecursionFits) {
  size_t use = size_t{100} << 20;
  const int depth = RunOnLargeStack(DescendFrom, &use, size_t{200} << 20);
  EXPECT_GT(depth, 1000);
  // The argument arrives and the answer comes back.
  int value = 41;
  EXPECT_EQ(RunOnLargeStack([](void* p) { return *static_cast<int*>(p) + 1; }, &value, 1 << 20), 42);
}

// Fault handlers for the death tests. They run on the fault stack and may
// only make async-signal-safe calls.
void ReportFault(int signal) {
  stack_t current{};
  sigaltstack(nullptr, &current);
  const bool onAltStack = (current.ss_flags & SS_ONSTACK) != 0;
  char text[] = "fault signal NN on alt stack\n";
  text[13] = static_cast<char>('0' + signal / 10);
  text[14] = static_cast<char>('0' + signal % 10);
  WriteErrorOutput(text, sizeof text - 1);
  _exit(onAltStack ? 40 : 41);
}

void ReturnFromFault(int) {}

volatile uintptr_t nullAddress = 0;
volatile int recursionLimit = 1 << 30;

__attribute__((no_sanitize("undefined"))) int ReadNull() { return *reinterpret_cast<volatile int*>(nullAddress); }

int Overflow(int n) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  if (n >= recursionLimit) return n;
  const int reached = Overflow(n + 1);
  frame[1] = 0;  // the frame outlives the call: no tail call
  return reached + frame[1];
}

int OverflowOnSmallStack(void*) { return Overflow(0); }

TEST(FaultHandler, RunsOnTheAltStackAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        InstallFaultHandler(ReportFault);
        ReadNull();
      },
      testing::ExitedWithCode(40), "fault signal 11 on alt stack");
  // A stack overflow can only be reported from the fault stack that
  // RunOnLargeStack prepares for its thread.
  EXPECT_EXIT(
      {
        InstallFaultHandler(ReportFault);
        RunOnLargeStack(OverflowOnSmallStack, nullptr, 1 << 20);
      },
      testing::ExitedWithCode(40), "fault signal 11 on alt stack");
  EXPECT_EXIT(
      {
        InstallFaultHandler(ReportFault);
        __builtin_trap();
      },
      testing::ExitedWithCode(40), "fault signal 04 on alt stack");
  EXPECT_EXIT(
      {
        InstallFaultHandler(ReportFault);
        raise(SIGFPE);
      },
      testing::ExitedWithCode(40), "fault signal 08 on alt stack");
  EXPECT_EXIT(
      {
        InstallFaultHandler(ReturnFromFault);
        ReadNull();
      },
      testing::ExitedWithCode(1), "");
}

TEST(Process, ExitFlushesStdio) {
  std::string out, err;
  EXPECT_EQ(test::RunChild("buffered-then-exit", "", out, err), 5) << err;
  EXPECT_EQ(out, "buffered text");
}

TEST(Process, RunProcessCollectsStreamsAndStatus) {
  const std::string big(1 << 20, 'x');  // more than any pipe holds
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::string input;
    int code;
    std::string out, err;
  } cases[] = {
      {"echo input", {"/bin/sh", "-c", "cat"}, "abc\n", 0, "abc\n", ""},
      {"both streams and code", {"sh", "-c", "echo out; echo err >&2; exit 7"}, "", 7, "out\n", "err\n"},
      {"killed by signal", {"/bin/sh", "-c", "kill -9 $$"}, "", 128 + SIGKILL, "", ""},
      {"cannot start", {"/nonexistent/program"}, "", -1, "", ""},
      {"large input through", {"/bin/cat"}, big, 0, big, ""},
      {"child ignores input", {"/bin/sh", "-c", "exit 3"}, big, 3, "", ""},
  };
  for (const auto& c : cases) {
    std::string out = "stale", err = "stale";
    EXPECT_EQ(RunProcess(c.argv, c.input, out, err, 30000), c.code) << c.name;
    EXPECT_EQ(out.size(), c.out.size()) << c.name;
    EXPECT_TRUE(out == c.out) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
  }
}

TEST(Process, RunProcessTimeoutAndFolder) {
  std::string out, err;
  uint64_t start = MonotonicNs();
  EXPECT_EQ(RunProcess({"/bin/sh", "-c", "sleep 20"}, "", out, err, 200), -1);
  EXPECT_LT(MonotonicNs() - start, uint64_t{5'000'000'000});

  // Ends with the child even when a descendant keeps its output open.
  start = MonotonicNs();
  EXPECT_EQ(RunProcess({"/bin/sh", "-c", "sleep 5 & echo hi"}, "", out, err, 30000), 0);
  EXPECT_EQ(out, "hi\n");
  EXPECT_LT(MonotonicNs() - start, uint64_t{5'000'000'000});

  test::TempDir dir;
  EXPECT_EQ(RunProcess({"/bin/pwd", "-P"}, "", out, err, 30000, dir.path()), 0);
  EXPECT_EQ(out, std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(RunProcess({"/bin/pwd"}, "", out, err, 30000, dir / "missing"), -1);
}

TEST(Process, IdentityAndClock) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(ComputerName(), host);
  EXPECT_FALSE(UserName().empty());

  const LocalTime t = GetLocalTime();
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.dayOfWeek <= 6);
  EXPECT_TRUE(t.hour <= 23 && t.minute <= 59 && t.second <= 59 && t.millisecond <= 999);
  const uint64_t start = MonotonicNs();
  SleepMs(30);
  EXPECT_GE(MonotonicNs() - start, uint64_t{30'000'000});
}

}  // namespace
}  // namespace xrt::platform
