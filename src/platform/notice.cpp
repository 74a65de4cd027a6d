// The notice sink: console output, in-process capture, or both.
#include "platform/notice.h"

#include "platform/codepage.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/text.h"

namespace xrt::platform {
namespace {

struct NoticeState {
  std::atomic<NoticeSink> sink{NoticeSink::Console};
  std::atomic<int> outputError{0};  // errno of the first failed standard-output write
  std::mutex mutex;              // guards captured and console writes
  std::vector<Notice> captured;  // in the order shown
  bool lineOpen = false;         // QQOUT text ends standard output without a line feed
  bool errorLineOpen = false;    // an "Error" text ends standard error without a line feed
};

// Never destroyed, so that notices shown during exit still work.
NoticeState& State() {
  static NoticeState* state = new NoticeState;
  return *state;
}

// Writes all of `bytes` to descriptor fd, retrying partial writes, so that
// nothing is left in a buffer when the process ends with _exit. Answers 0 or
// the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w == 0) {
      return ENOSPC;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Standard output: a failure is kept for the end of the process, which
// reports it (see ExitProcess).
void WriteOutput(std::string_view bytes) {
  if (int err = WriteAll(STDOUT_FILENO, bytes)) {
    int none = 0;
    State().outputError.compare_exchange_strong(none, err);
  }
}

void WriteToConsole(NoticeState& state, const std::string& caption, std::string_view text) {
  if (caption == "QOUT") {
    std::fflush(stdout);  // keep order with anything written through stdio
    if (state.lineOpen) WriteOutput("\n");
    WriteOutput(ProgramToUtf8(text) + "\n");
    state.lineOpen = false;
  } else if (caption == "QQOUT") {
    std::fflush(stdout);
    WriteOutput(ProgramToUtf8(text));
    if (!text.empty()) state.lineOpen = text.back() != '\n';
  } else if (caption == "Error") {
    (void)WriteAll(STDERR_FILENO, ProgramToUtf8(text));
    if (!text.empty()) state.errorLineOpen = text.back() != '\n';
  } else {
    (void)WriteAll(STDERR_FILENO, ProgramToUtf8(caption) + ": " + ProgramToUtf8(text) + "\n");
  }
}

}  // namespace

void SetNoticeSink(NoticeSink sink) { State().sink.store(sink); }

NoticeSink CurrentNoticeSink() { return State().sink.load(); }

void ShowNotice(const char* caption, const char* text, size_t length, uint32_t style) {
  NoticeState& state = State();
  const NoticeSink sink = state.sink.load();
  std::string captionText = caption != nullptr ? caption : "";
  const std::string_view body(text != nullptr ? text : "", text != nullptr ? length : 0);
  std::lock_guard<std::mutex> lock(state.mutex);
  if (sink != NoticeSink::Capture) WriteToConsole(state, captionText, body);
  if (sink != NoticeSink::Console) state.captured.push_back({std::move(captionText), std::string(body), style});
}

void EndConsoleLine() {
  NoticeState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.lineOpen) WriteOutput("\n");
  state.lineOpen = false;
  if (state.errorLineOpen) (void)WriteAll(STDERR_FILENO, "\n");
  state.errorLineOpen = false;
}

bool ConsoleLineOpen() {
  NoticeState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.lineOpen;
}

void WriteErrorOutput(const char* bytes, size_t length) { (void)WriteAll(STDERR_FILENO, {bytes, length}); }

int ConsoleOutputError() { return State().outputError.load(); }

void NoteConsoleOutputError(int err) {
  int none = 0;
  State().outputError.compare_exchange_strong(none, err);
}

const std::vector<Notice>& CapturedNotices() { return State().captured; }

void ClearCapturedNotices() {
  NoticeState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.captured.clear();
}

}  // namespace xrt::platform
