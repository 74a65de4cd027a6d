// Child processes with their standard streams connected to this process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/os.h"
#include "platform/process.h"

namespace xrt::platform {
namespace {

constexpr int kPollSliceMs = 50;  // how often a running child is checked for exit

// An owned descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Makes a connected pair: the parent's end (non-blocking) reads when
// `fromChild`, else writes. Both ends are close-on-exec; the child gets its
// end by dup2. Standard input is a socket pair rather than a pipe so that
// feeding a child that has stopped reading fails with EPIPE instead of
// raising SIGPIPE in this process.
bool MakeChannel(bool fromChild, Descriptor& parentEnd, Descriptor& childEnd) {
  int fds[2];
  const int rc = fromChild ? pipe2(fds, O_CLOEXEC) : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  if (rc != 0) {
    RecordErrno(errno);
    return false;
  }
  parentEnd.Reset(fromChild ? fds[0] : fds[1]);
  childEnd.Reset(fromChild ? fds[1] : fds[0]);
  if (fcntl(parentEnd.get(), F_SETFL, O_NONBLOCK) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

// Reads what is available; closes `fd` at end of stream.
void Drain(Descriptor& fd, std::string& into) {
  char chunk[16384];
  while (fd.open()) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      into.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      fd.Close();
    } else if (errno == EAGAIN) {
      return;
    }
  }
}

// Sends what the child accepts now; closes `fd` when all is sent or the
// child no longer reads.
void Feed(Descriptor& fd, const std::string& input, size_t& sent) {
  while (fd.open() && sent < input.size()) {
    const ssize_t n = send(fd.get(), input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (errno == EAGAIN) {
      return;
    } else if (errno != EINTR) {
      fd.Close();
    }
  }
  fd.Close();
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
};

// Starts the child in its own process group (so that a timeout can end its
// descendants too) with default signal handling and an empty signal mask.
int Spawn(const std::vector<std::string>& argv, const std::string& workingDir, int in, int out, int err,
          pid_t& pid) {
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, err, STDERR_FILENO);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, workingDir.c_str());
  sigset_t none, pipeOnly;
  sigemptyset(&none);
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &pipeOnly);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return posix_spawnp(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), environ);
}

}  // namespace

int RunProcess(const std::vector<std::string>& argv, const std::string& input, std::string& out,
               std::string& err, int timeoutMs, const std::string& workingDir) {
  out.clear();
  err.clear();
  if (argv.empty()) {
    SetLastErrorCode(kErrorInvalidParameter);
    return -1;
  }
  Descriptor inParent, inChild, outParent, outChild, errParent, errChild;
  if (!MakeChannel(false, inParent, inChild) || !MakeChannel(true, outParent, outChild) ||
      !MakeChannel(true, errParent, errChild)) {
    return -1;
  }
  pid_t pid = -1;
  const int rc = Spawn(argv, workingDir, inChild.get(), outChild.get(), errChild.get(), pid);
  inChild.Close();
  outChild.Close();
  errChild.Close();
  if (rc != 0) {
    RecordErrno(rc);
    return -1;
  }
  const uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs) * 1000000u;
  size_t sent = 0;
  int status = 0;
  bool exited = false;
  Feed(inParent, input, sent);
  // Ends when the child has exited (output it wrote before is drained, even
  // if a descendant still holds the streams) or when both streams close.
  while (!exited && (outParent.open() || errParent.open())) {
    const uint64_t now = MonotonicNs();
    if (timeoutMs >= 0 && now >= deadline) break;
    pollfd fds[3] = {{inParent.get(), POLLOUT, 0}, {outParent.get(), POLLIN, 0}, {errParent.get(), POLLIN, 0}};
    int slice = kPollSliceMs;
    if (timeoutMs >= 0 && (deadline - now) / 1000000u < static_cast<uint64_t>(slice)) {
      slice = static_cast<int>((deadline - now) / 1000000u) + 1;
    }
    poll(fds, 3, slice);  // descriptors that are closed (-1) are ignored
    Feed(inParent, input, sent);
    Drain(outParent, out);
    Drain(errParent, err);
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (exited) {
      Drain(outParent, out);
      Drain(errParent, err);
    }
  }
  inParent.Close();
  while (!exited) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      exited = true;
    } else if (waited < 0 && errno != EINTR) {
      RecordErrno(errno);
      return -1;
    } else if (timeoutMs >= 0 && MonotonicNs() >= deadline) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      SetLastErrorCode(kErrorGeneralFailure);
      return -1;
    } else {
      SleepMs(1);
    }
  }
  return ExitCodeOf(status);
}

}  // namespace xrt::platform
