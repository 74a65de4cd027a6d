// The terminal device: raw mode, size, key bytes, output and signals.
#include "platform/tty.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace xrt::platform {
namespace {

// Everything a signal handler reads lives in plain statics.
termios savedMode{};
volatile sig_atomic_t modeSaved = 0;    // savedMode holds the mode before raw
volatile sig_atomic_t rawActive = 0;    // raw mode is set now
volatile sig_atomic_t screenDrawn = 0;  // the reset text is due at restore
volatile sig_atomic_t resized = 0;
// The number of the first termination signal, 0 while none has come.
volatile sig_atomic_t termination = 0;
char resetText[256];
volatile sig_atomic_t resetLength = 0;

// Also runs inside signal handlers, through RestoreTerminal, so it uses plain write and no stdio.
void WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void OnResize(int) { resized = 1; }

// Runs when the alarm set by OnTerminate expires; SIGTERM (15) gives exit code 143.
void OnLateExit(int) { _exit(128 + (termination ? termination : SIGTERM)); }

// The first signal restores the terminal, records its number for PendingTermination and gives the
// program five seconds to end by itself before OnLateExit does it.
void OnTerminate(int signal) {
  // The interrupted code may be about to read errno, which the calls below can change.
  int saved = errno;
  RestoreTerminal();
  if (termination) _exit(128 + signal);  // a second one: at once
  termination = signal;
  struct sigaction late{};
  late.sa_handler = OnLateExit;
  sigemptyset(&late.sa_mask);
  sigaction(SIGALRM, &late, nullptr);
  alarm(5);
  errno = saved;
}

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool TerminalSize(int& rows, int& cols) {
  winsize size{};
  // Standard input is asked as well, so the size is still found when output is redirected.
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      cols = size.ws_col;
      return true;
    }
  }
  return false;
}

bool EnterRawMode() {
  if (rawActive) return true;
  if (isatty(STDIN_FILENO) != 1) return false;
  // Saved only once, so entering raw mode again after a restore still goes back to the first mode
  // seen.
  if (!modeSaved) {
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return false;
    modeSaved = 1;
  }
  termios raw = savedMode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP | BRKINT));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  rawActive = 1;
  return true;
}

void SetTerminalResetText(const char* bytes, size_t length) {
  // Longer text is cut to 255 bytes.
  if (length >= sizeof resetText) length = sizeof resetText - 1;
  // The length is 0 during the copy, so a signal arriving then writes no half-replaced text.
  resetLength = 0;
  std::memcpy(resetText, bytes, length);
  resetLength = static_cast<sig_atomic_t>(length);
}

void NoteScreenDrawn() { screenDrawn = 1; }

void RestoreTerminal() {
  if (screenDrawn) {
    // Cleared before writing, so a handler that interrupts the write does not send the text a
    // second time.
    screenDrawn = 0;
    WriteAll(resetText, static_cast<size_t>(resetLength));
  }
  if (rawActive) {
    rawActive = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  }
}

long ReadInput(char* buffer, size_t size, int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, timeoutMs);
  if (r == 0) return 0;
  // An interrupted wait answers 0 like a timeout, which lets the caller look at TakeResize and
  // PendingTermination.
  if (r < 0) return errno == EINTR ? 0 : -1;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, buffer, size);
  } while (n < 0 && errno == EINTR);
  // End of input answers -1 as errors do, because 0 already means that nothing has arrived yet.
  if (n <= 0) return -1;
  return static_cast<long>(n);
}

// On false, part of the bytes may already have been written.
bool WriteOutput(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

void InstallTerminalSignals() {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnResize;
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key wakes up
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = OnTerminate;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}

bool TakeResize() {
  if (!resized) return false;
  // Cleared before the caller asks for the size, so a resize after this point is reported again;
  // several before it count as one.
  resized = 0;
  return true;
}

int PendingTermination() { return termination; }

}  // namespace xrt::platform
