#pragma once
// Process-level services: ending, the large-stack interpreter thread, faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xrt::platform {

// Flushes standard output and error and ends the process with `code`.
[[noreturn]] void ExitProcess(int code);

// Runs fn(arg) on a new thread whose stack reserves `stackBytes` (pages are
// committed only when touched; a guard page lies below), waits for it and
// answers fn's result. The thread has its fault stack prepared. Answers -1
// with the code recorded when the thread cannot be started.
int RunOnLargeStack(int (*fn)(void*), void* arg, size_t stackBytes);

// Installs handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE that run on an
// alternate signal stack and call onFault(signal) on the faulting thread;
// when onFault returns, the process ends with _exit(1). onFault runs in a
// signal handler and may only make async-signal-safe calls: WriteErrorOutput
// is one, ExitProcess (which flushes stdio) is not. Each thread that may fault must call
// PrepareFaultStack() once; InstallFaultHandler does so for its caller.
void InstallFaultHandler(void (*onFault)(int signal));
void PrepareFaultStack();

// Host name and user name for network identity; "" when unknown.
std::string ComputerName();
std::string UserName();

// Runs a child process (argv[0] is the program path, or a name looked up in
// PATH) with `input` on its standard input, collecting standard output and
// error. Answers the exit code, 128 + signal when it was killed by a signal,
// or -1 when it could not start or ran longer than timeoutMs (then it and
// its process group are killed); a negative timeoutMs waits without limit.
// The child runs in `workingDir` when that is not empty. Collection stops
// when the child exits, even if a descendant keeps its streams open.
int RunProcess(const std::vector<std::string>& argv, const std::string& input,
               std::string& out, std::string& err, int timeoutMs,
               const std::string& workingDir = "");

// Runs `command` through /bin/sh -c as it stands, with this process's
// standard streams and terminal, and waits for it (standard output and
// error are flushed first). Answers its exit code, 128 + signal when a
// signal ended it, or -1 (the code recorded) when it could not start.
int RunShellCommand(const std::string& command);

}  // namespace xrt::platform
