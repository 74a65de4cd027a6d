// Ending the process, the large-stack thread, fault handling and identity.
#include "platform/process.h"
#include "platform/tty.h"

#include "platform/notice.h"

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/notice.h"

#include "platform/notice.h"
#include "platform/os.h"

namespace xrt::platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kFaultStackBytes = 256 * 1024;     // room for the fault report
constexpr size_t kMinimumThreadStack = 256 * 1024;  // below this RunOnLargeStack rounds up

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Maps `bytes` (a multiple of the page size) of stack with an inaccessible
// guard page below it; answers the region's base (the guard page) or null.
char* MapStack(size_t bytes) {
  const size_t page = PageSize();
  void* base = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) {
    RecordErrno(errno);
    return nullptr;
  }
  if (mprotect(base, page, PROT_NONE) != 0) {
    RecordErrno(errno);
    munmap(base, bytes + page);
    return nullptr;
  }
  return static_cast<char*>(base);
}

// The calling thread's alternate signal stack; released when the thread ends.
struct FaultStack {
  char* base = nullptr;  // guard page, then kFaultStackBytes of stack
  ~FaultStack() {
    if (base == nullptr) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == base + PageSize()) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(base, kFaultStackBytes + PageSize());
  }
};

thread_local FaultStack faultStack;
std::atomic<void (*)(int)> onFaultHook{nullptr};

std::atomic<bool> inFault{false};

void EndAtOnce(int) { _exit(1); }

// A fault while the report is being written (the report walks machine state
// that may be damaged) ends the process at once, and so does a report that
// has not finished within a few seconds.
void HandleFault(int signal, siginfo_t*, void*) {
  if (inFault.exchange(true)) _exit(1);
  struct sigaction alarmAction{};
  alarmAction.sa_handler = EndAtOnce;
  sigemptyset(&alarmAction.sa_mask);
  sigaction(SIGALRM, &alarmAction, nullptr);
  alarm(5);
  RestoreTerminal();
  if (void (*onFault)(int) = onFaultHook.load()) onFault(signal);
  _exit(1);
}

struct LargeStackRun {
  int (*fn)(void*);
  void* arg;
  int result;
};

void* LargeStackMain(void* p) {
  auto* run = static_cast<LargeStackRun*>(p);
  PrepareFaultStack();
  run->result = run->fn(run->arg);
  return nullptr;
}

}  // namespace

void ExitProcess(int code) {
  RestoreTerminal();
  EndConsoleLine();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteConsoleOutputError(errno ? errno : EIO);
  std::fflush(nullptr);
  if (int err = ConsoleOutputError()) {
    std::string text = "error writing standard output: ";
    text += std::strerror(err);
    text += "\n";
    WriteErrorOutput(text.data(), text.size());
    if (code == 0) code = 1;
  }
  _exit(code);
}

int RunOnLargeStack(int (*fn)(void*), void* arg, size_t stackBytes) {
  const size_t page = PageSize();
  if (stackBytes < kMinimumThreadStack) stackBytes = kMinimumThreadStack;
  stackBytes = (stackBytes + page - 1) / page * page;
  char* base = MapStack(stackBytes);
  if (base == nullptr) return -1;
  LargeStackRun run{fn, arg, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstack(&attr, base + page, stackBytes);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, LargeStackMain, &run);
  if (rc == 0) rc = pthread_join(thread, nullptr);
  if (rc != 0) RecordErrno(rc);
  pthread_attr_destroy(&attr);
  munmap(base, stackBytes + page);
  return run.result;
}

void PrepareFaultStack() {
  if (faultStack.base != nullptr) return;
  char* base = MapStack(kFaultStackBytes);
  if (base == nullptr) return;
  stack_t stack{};
  stack.ss_sp = base + PageSize();
  stack.ss_size = kFaultStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    RecordErrno(errno);
    munmap(base, kFaultStackBytes + PageSize());
    return;
  }
  faultStack.base = base;
}

void InstallFaultHandler(void (*onFault)(int signal)) {
  onFaultHook.store(onFault);
  PrepareFaultStack();
  struct sigaction action{};
  action.sa_sigaction = HandleFault;
  // SA_NODEFER: a second fault inside onFault re-enters the handler, which
  // ends the process at once with exit code 1.
  action.sa_flags = SA_ONSTACK | SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
}

std::string ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    RecordErrno(errno);
    return {};
  }
  return name;
}

std::string UserName() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(hint > 0 ? static_cast<size_t>(hint) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || found == nullptr || found->pw_name == nullptr) return {};
  return found->pw_name;
}

}  // namespace xrt::platform
