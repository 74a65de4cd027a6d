#pragma once
// Notices: what message boxes become. Texts are Windows-1252 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xrt::platform {

// Message-box style bits that the system passes; recorded, never waited on.
inline constexpr uint32_t kStyleOk = 0x0000;
inline constexpr uint32_t kStyleIconError = 0x0010;
inline constexpr uint32_t kStyleSystemModal = 0x1000;
inline constexpr uint32_t kStyleTaskModal = 0x2000;

struct Notice {
  std::string caption;
  std::string text;  // Windows-1252
  uint32_t style = 0;
};

enum class NoticeSink : uint8_t {
  Console,  // "QOUT": text + LF on stdout (an LF first when a "QQOUT" text
            // left the line open); "QQOUT": text on stdout; "Error": text on stderr; others:
            // caption, ": ", text, LF on stderr. Converted to UTF-8.
  Capture,  // recorded in order, nothing written
  Both,     // recorded and written
};

void SetNoticeSink(NoticeSink sink);
NoticeSink CurrentNoticeSink();
void ShowNotice(const char* caption, const char* text, size_t length, uint32_t style);
// The notices recorded by the Capture and Both sinks, oldest first.
const std::vector<Notice>& CapturedNotices();
void ClearCapturedNotices();

// Ends the line a "QQOUT" notice left open on standard output, and the one
// an "Error" notice left open on standard error (a fatal error's last piece,
// a lone CR LF, is no notice), if any. The process exit does this.
void EndConsoleLine();
// True when a "QQOUT" text left the current line of standard output open
// (a prompt drawn now would start in the middle of it).
bool ConsoleLineOpen();

// Writes bytes to standard error as they are, with no conversion, buffer or
// lock: safe inside a signal handler (keep such texts ASCII).
void WriteErrorOutput(const char* bytes, size_t length);

// The errno of the first write to standard output that failed (a full disk,
// a closed descriptor), or 0. ExitProcess reports it and ends with exit code
// 1 instead of 0. Output through stdio is noted with NoteConsoleOutputError.
int ConsoleOutputError();
void NoteConsoleOutputError(int err);

}  // namespace xrt::platform
