// Line editing on a terminal in raw mode.
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace xrt::platform {
namespace {

// Restores the terminal's mode when the line is done.
class RawMode {
 public:
  RawMode() {
    ok_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!ok_) return;
    termios raw = saved_;
    // With ISIG off, Ctrl-C arrives as byte 3 for the key switch instead of raising SIGINT; with
    // ICANON off, bytes arrive before Enter is pressed.
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
    // Without ICRNL, Enter arrives as '\r'; without IXON, Ctrl-S and Ctrl-Q no longer pause the
    // output.
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    // A read blocks until at least one byte is there, so Next can take a result of 0 as the end of
    // input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: input typed ahead or pasted (several lines in
    // one go) stays queued for the next lines.
    ok_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    // Skipped when either constructor call failed, as no mode was changed then. TCSADRAIN lets
    // pending output finish first and keeps unread input.
    if (ok_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  bool ok() const { return ok_; }

 private:
  termios saved_{};
  bool ok_ = false;
};

// One byte of input; false at the end or on an error.
bool Next(char& c) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Loops because write may take only part of the bytes; an error other than EINTR drops the rest
// without a report.
void Put(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) return;
  }
}

// UTF-8 bytes after the first have the form 10xxxxxx: in C3 A9, A9 & C0 gives 80, so A9 belongs to
// the character begun by C3.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters (not bytes) in s[0, n).
size_t Width(const std::string& s, size_t n) {
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) w += !Continuation(s[i]);
  return w;
}

// Rewrites the whole line from the left margin, erases what a longer earlier line left behind,
// then steps right to the cursor. With prompt "> ", line "abc" and cursor 1, the column is 2 + 1 =
// 3.
void Redraw(const std::string& prompt, const std::string& line, size_t cursor) {
  std::string out = "\r" + prompt + line + "\x1b[K\r";
  const size_t column = Width(prompt, prompt.size()) + Width(line, cursor);
  // Column 0 is left out because terminals take a count of 0 as 1.
  if (column) out += "\x1b[" + std::to_string(column) + "C";
  Put(out);
}

}  // namespace

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadEditedLine(const std::string& prompt, std::string& line, const std::vector<std::string>& history) {
  line.clear();
  if (!InputIsTerminal()) {
    errno = 0;  // isatty leaves ENOTTY; a failed read sets its own
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  // Lives until the function returns, so every exit below puts the saved mode back.
  RawMode raw;
  if (!raw.ok()) {
    Put(prompt);
    return static_cast<bool>(std::getline(std::cin, line));
  }
  // A byte offset into line, from 0 to line.size(); Width turns it into a screen column.
  size_t cursor = 0;
  size_t entry = history.size();  // history.size() = the line being typed
  // Keeps the unfinished line while history entries are shown, so that Down can bring it back.
  std::string typed;
  Redraw(prompt, line, cursor);
  for (char c; Next(c);) {
    switch (c) {
      case '\r':
      case '\n':
        Put("\r\n");
        return true;
      case 4:  // Ctrl-D
        if (line.empty()) {
          Put("\r\n");
          return false;
        }
        // On a line with text, Ctrl-D deletes the character at the cursor, including its
        // continuation bytes.
        if (cursor < line.size()) {
          size_t end = cursor + 1;
          while (end < line.size() && Continuation(line[end])) ++end;
          line.erase(cursor, end - cursor);
        }
        break;
      case 3:  // Ctrl-C
        line.clear();
        cursor = 0;
        Put("^C\r\n");
        break;
      case 1: cursor = 0; break;               // Ctrl-A
      case 5: cursor = line.size(); break;     // Ctrl-E
      case 11: line.erase(cursor); break;      // Ctrl-K
      case 21:                                 // Ctrl-U
        line.erase(0, cursor);
        cursor = 0;
        break;
      case 127:
      case 8:  // Backspace
        // Steps back to the lead byte so that a whole character goes: after C3 A9 the cursor is 2,
        // start moves from 1 to 0 and both bytes are erased.
        if (cursor > 0) {
          size_t start = cursor - 1;
          while (start > 0 && Continuation(line[start])) --start;
          line.erase(start, cursor - start);
          cursor = start;
        }
        break;
      case 27: {  // escape sequences: arrows, Home, End, Delete
        char a, b;
        if (!Next(a) || !Next(b)) return false;
        // Arrows come as ESC [ A or ESC O A, depending on the terminal's keypad mode.
        if (a != '[' && a != 'O') break;
        char final = b;
        if (b >= '0' && b <= '9') {
          char t;
          if (!Next(t)) return false;
          // Numbered keys end in a tilde: Delete sends ESC [ 3 ~, so b is '3', t is '~' and final
          // becomes '3'.
          final = t == '~' ? b : t;
        }
        switch (final) {
          case 'A':
          case 'B':
            if (final == 'A' && entry > 0) {
              // Leaving the typed line saves it. With two entries, the first Up goes from entry 2
              // to 1 and shows history[1]. The line is a copy, so edits to a recalled entry are
              // lost on moving to another.
              if (entry == history.size()) typed = line;
              line = history[--entry];
            } else if (final == 'B' && entry < history.size()) {
              ++entry;
              line = entry == history.size() ? typed : history[entry];
            }
            cursor = line.size();
            break;
          case 'C':
            if (cursor < line.size()) {
              ++cursor;
              while (cursor < line.size() && Continuation(line[cursor])) ++cursor;
            }
            break;
          case 'D':
            if (cursor > 0) {
              --cursor;
              while (cursor > 0 && Continuation(line[cursor])) --cursor;
            }
            break;
          case 'H': case '1': case '7': cursor = 0; break;
          case 'F': case '4': case '8': cursor = line.size(); break;
          case '3':
            if (cursor < line.size()) {
              size_t end = cursor + 1;
              while (end < line.size() && Continuation(line[end])) ++end;
              line.erase(cursor, end - cursor);
            }
            break;
          default: break;
        }
        break;
      }
      default:
        // Bytes from 128 up are accepted too, since a UTF-8 character arrives one byte per pass
        // and is put together in line.
        if (static_cast<unsigned char>(c) >= 32 || c == '\t') {
          line.insert(cursor, 1, c);
          ++cursor;
        }
        break;
    }
    Redraw(prompt, line, cursor);
  }
  // Input ended without Enter: text typed so far still counts as a line, and only an empty one
  // answers false.
  Put("\r\n");
  return !line.empty();
}

}  // namespace xrt::platform
