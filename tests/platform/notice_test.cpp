/*
 * Checks where ShowNotice sends its text: to standard output, to standard error, to a list in
 * memory, or to a stream and the list together. Tests point descriptors 1 and 2 of their own
 * process at files, show notices, restore the descriptors and then read the files. What happens at
 * process end is checked in children that run this binary again in a role. The sink outlives a
 * test, so it is left at Console, which the ordering test relies on without setting it.
 */
#include "platform/notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "helpers.h"

namespace xrt::platform {
namespace {

// Child role: shows a QOUT notice through the default sink, then ends with
// _exit, which flushes nothing: the line must already be written.
int QoutThenExitChild(const char*) {
  // Exit code 2 makes the parent's check for 0 fail if the sink is not Console when no test has
  // set it.
  if (CurrentNoticeSink() != NoticeSink::Console) return 2;
  // The literal is split because a hex escape takes every hex digit that follows, so "\xDFe" would
  // be read as one escape. The length counts Windows-1252 bytes: five here, though the UTF-8
  // output is longer.
  ShowNotice("QOUT", "Gr\xFC\xDF" "e", 5, kStyleOk);
  _exit(0);
}

// Child role: an "Error" text without a line end, then the process exit,
// which ends the line on standard error.
int ErrorThenExitChild(const char*) {
  ShowNotice("Error", "MAIN (3)  fatal", 15, kStyleIconError);
  ExitProcess(1);
}

const test::ChildRoles roles({{"qout-then-exit", QoutThenExitChild}, {"error-then-exit", ErrorThenExitChild}});

// Sends descriptors 1 and 2 to files while alive, then restores them and
// answers what was written to each.
class CapturedStreams {
 public:
  explicit CapturedStreams(const test::TempDir& dir) : outPath_(dir / "out"), errPath_(dir / "err") {
    // Text still buffered from before the capture must go to the real streams, not into the files.
    std::fflush(nullptr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    Redirect(outPath_, STDOUT_FILENO);
    Redirect(errPath_, STDERR_FILENO);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;
  ~CapturedStreams() { Restore(); }
  // Safe to call twice: the first call sets savedOut_ to -1, so the destructor's call returns at
  // once. The flush comes before dup2, or text still in the stdio buffer would miss the capture
  // file.
  void Restore() {
    if (savedOut_ < 0) return;
    std::fflush(nullptr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
  }
  std::string Out() const { return Slurp(outPath_); }
  std::string Err() const { return Slurp(errPath_); }

 private:
  static void Redirect(const std::string& path, int target) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The target descriptor now refers to the file by itself, so closing fd does not end the
    // redirection.
    dup2(fd, target);
    close(fd);
  }
  static std::string Slurp(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    // c is an int so that a 0xFF byte is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(f);
    return bytes;
  }
  std::string outPath_, errPath_;
  int savedOut_ = -1, savedErr_ = -1;
};

// The style is the same in every case, so the caption alone picks stream and format. "QOUT" gains
// a line end, "Error" passes unchanged, and other captions, even an empty one, are put before the
// text with ": ".
TEST(NoticeConsole, WritesEachCaptionToItsStream) {
  const struct {
    const char* caption;
    std::string text;
    const char* out;
    const char* err;
  } cases[] = {
      {"QOUT", "Hello, \x80 5", "Hello, € 5\n", ""},
      {"Error", "Unrecoverable error 667: Eval stack fault\r\n", "", "Unrecoverable error 667: Eval stack fault\r\n"},
      {"Error", "no newline added", "", "no newline added"},
      {"Warning", "caf\xE9", "", "Warning: café\n"},
      {"Qout", "caption is case-sensitive", "", "Qout: caption is case-sensitive\n"},
      {"", "empty caption", "", ": empty caption\n"},
  };
  SetNoticeSink(NoticeSink::Console);
  for (const auto& c : cases) {
    test::TempDir dir;
    CapturedStreams streams(dir);
    ShowNotice(c.caption, c.text.data(), c.text.size(), kStyleIconError);
    // Restoring before the checks lets failure messages reach the real output.
    streams.Restore();
    EXPECT_EQ(streams.Out(), c.out) << c.caption << " / " << c.text;
    EXPECT_EQ(streams.Err(), c.err) << c.caption << " / " << c.text;
  }
}

TEST(NoticeConsole, KeepsOrderWithStdioAndSurvivesExit) {
  test::TempDir dir;
  CapturedStreams streams(dir);
  // This text may still be in the stdio buffer when the notice is shown; the expected "before
  // line" holds only if the notice does not overtake it.
  std::printf("before ");
  ShowNotice("QOUT", "line", 4, kStyleOk);
  streams.Restore();
  EXPECT_EQ(streams.Out(), "before line\n");

  std::string out, err;
  EXPECT_EQ(test::RunChild("qout-then-exit", "", out, err), 0) << err;
  EXPECT_EQ(out, "Grüße\n");
  EXPECT_EQ(test::RunChild("error-then-exit", "", out, err), 1);
  EXPECT_EQ(err, "MAIN (3)  fatal\n");
}

TEST(NoticeCapture, RecordsInOrderWithoutWriting) {
  // The explicit length keeps the NUL, so the check fails if the text is cut at a terminator.
  const std::string withNul("a\0b", 3);
  test::TempDir dir;
  CapturedStreams streams(dir);
  SetNoticeSink(NoticeSink::Capture);
  ClearCapturedNotices();
  ShowNotice("QOUT", "first", 5, kStyleOk);
  ShowNotice("Error", withNul.data(), withNul.size(), kStyleIconError | kStyleTaskModal);
  ShowNotice("Alert", "\x80", 1, kStyleSystemModal);
  SetNoticeSink(NoticeSink::Both);
  ShowNotice("QOUT", "both", 4, kStyleOk);
  SetNoticeSink(NoticeSink::Console);
  ShowNotice("QOUT", "console only", 12, kStyleOk);
  streams.Restore();

  const std::vector<Notice>& seen = CapturedNotices();
  // Three notices come from Capture and one from Both; the Console one is not recorded. This must
  // stop the test on a mismatch, since the loop below indexes expected by the size of seen.
  ASSERT_EQ(seen.size(), 4u);
  const struct {
    const char* caption;
    std::string text;
    uint32_t style;
  } expected[] = {
      {"QOUT", "first", kStyleOk},
      {"Error", withNul, kStyleIconError | kStyleTaskModal},
      {"Alert", "\x80", kStyleSystemModal},  // kept as Windows-1252
      {"QOUT", "both", kStyleOk},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].caption, expected[i].caption) << i;
    EXPECT_EQ(seen[i].text, expected[i].text) << i;
    EXPECT_EQ(seen[i].style, expected[i].style) << i;
  }
  EXPECT_EQ(streams.Out(), "both\nconsole only\n");
  EXPECT_EQ(streams.Err(), "");
  ClearCapturedNotices();
  EXPECT_TRUE(CapturedNotices().empty());
}

}  // namespace
}  // namespace xrt::platform
