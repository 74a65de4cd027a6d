// The screen: the cell buffer the program draws into, the cursor, colours
// and the flush to the terminal or the stream.
#include "screen/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "core/fatal.h"
#include "core/sets.h"
#include "platform/notice.h"
#include "platform/text.h"
#include "platform/tty.h"
#include "rtl/settings.h"
#include "platform/codepage.h"
#include "screen/console.h"
#include "screen/state.h"

namespace xrt::screen {
namespace {

// Keeps a cell buffer and a cursor and shows them on the terminal. A drawing call goes through
// Touch, which starts the state and takes the terminal the first time, then changes the buffer and
// ends in AutoFlush; Flush lets the driver build the bytes and SendOut writes them. In stream mode
// the same calls still fill the buffer, but of the drawing calls only Write sends text, through
// StreamPositioned. The functions share one ScreenState and the global cursor, and EnsureStarted
// must have run before the driver or decoder is used.
constexpr int kStreamRows = 25, kStreamCols = 80;

ScreenState state;

// The one place cell bytes become UTF-8 (the program's code page).
std::string CodePageToUtf8(char byte) { return platform::ProgramToUtf8(std::string_view(&byte, 1)); }

term::Cell Blank(uint8_t attr) { return term::Cell{' ', attr, 0}; }

// The inner max keeps the upper bound at 0 for an empty buffer; std::clamp is undefined when the
// upper bound is below the lower one.
int ClampRow(int r) { return std::clamp(r, 0, std::max(state.buffer.Rows() - 1, 0)); }
int ClampCol(int c) { return std::clamp(c, 0, std::max(state.buffer.Cols() - 1, 0)); }

// Cuts off negative values only, so callers clamp to the screen first.
void SetCursorRaw(int row, int col) {
  cursor.row = static_cast<uint16_t>(std::max(row, 0));
  cursor.col = static_cast<uint16_t>(std::max(col, 0));
}

void CursorMoved() {
  // The VM's SETPOS wrote the position unchecked.
  int row = static_cast<int16_t>(cursor.row), col = static_cast<int16_t>(cursor.col);
  SetCursorRaw(ClampRow(row), ClampCol(col));
  if (state.active) AutoFlush();
}

// Empties the output buffer whether or not the write succeeds. Once the terminal is lost, the
// bytes are dropped without another attempt.
void SendOut() {
  if (state.out.empty()) return;
  if (!state.lost && !platform::WriteOutput(state.out.data(), state.out.size())) {
    // Set before Terminate, so that output during the exit sequence does not fail and terminate
    // again.
    state.lost = true;
    state.out.clear();
    Terminate(1);
  }
  state.out.clear();
}

}  // namespace

ScreenState& State() { return state; }

void EnsureStarted() {
  if (state.started) return;
  // Set first, so a nested call returns at once instead of building the state twice.
  state.started = true;
  int rows = kStreamRows, cols = kStreamCols;
  term::Capabilities caps;
  state.stream = true;
  if (platform::OutputIsTerminal()) {
    caps = term::LoadCapabilities(std::getenv("TERM"));
    if (caps.addressable) {
      state.stream = false;
      int r = 0, c = 0;
      // If the size cannot be read, the 25 by 80 default stays.
      if (platform::TerminalSize(r, c)) rows = r, cols = c;
    }
  }
  state.buffer = term::CellBuffer(rows, cols, Blank(0x07));
  state.glyphs = std::make_unique<term::Glyphs>(term::MakeGlyphs(CodePageToUtf8));
  // Turns a code point into one program byte by way of UTF-8: U+00E9 becomes C3 A9, which is then
  // converted to the code page. Answers 0 for code points from 0x10000 up and for those that do
  // not convert to exactly one byte.
  state.decoder = std::make_unique<term::KeyDecoder>(+[](uint32_t cp) -> int {
    std::string utf8;
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      return 0;
    }
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    std::string out;
    size_t bad = 0;
    if (!platform::Utf8ToProgram(utf8, out, bad) || out.size() != 1) return 0;
    return static_cast<unsigned char>(out[0]);
  });
  // Also runs for a terminal that cannot address the cursor: it is drawn as a stream but keeps its
  // key sequences.
  for (const auto& [bytes, key] : caps.keys) state.decoder->AddSequence(bytes, key);
  state.colour = !state.stream && caps.colours > 0;
  if (!state.stream) {
    // The driver takes a raw pointer to the glyphs, so they have to be created before it.
    state.driver = std::make_unique<term::OutputDriver>(caps, state.glyphs.get());
    state.driver->Invalidate(rows, cols);
    const std::string reset = state.driver->ResetText();
    platform::SetTerminalResetText(reset.data(), reset.size());
  }
  platform::InstallTerminalSignals();
  // CursorMoved clamps against the buffer, so the hook is set after the buffer has its size.
  cursor.moved = CursorMoved;
}

// Later calls return early because active is set. A stream never becomes active here, so the
// terminal is not put into raw mode for it.
void Touch() {
  EnsureStarted();
  if (state.stream || state.active) return;
  state.active = true;
  platform::EnterRawMode();
  platform::NoteScreenDrawn();
}

void CheckSignals() {
  // Once: the exit sequence the signal starts comes through here too. The
  // handler gave the terminal back, so nothing more is drawn; a stream
  // goes on (EXIT procedures may still write).
  if (int sig = platform::PendingTermination(); sig && !state.terminating) {
    state.terminating = true;
    if (!state.stream) state.lost = true;
    // The exit status is 128 plus the signal number, so signal 15 gives 143.
    Terminate(static_cast<uint16_t>(128 + sig));
  }
  if (!state.stream && platform::TakeResize()) {
    int rows = 0, cols = 0;
    if (platform::TerminalSize(rows, cols) && (rows != state.buffer.Rows() || cols != state.buffer.Cols())) {
      state.buffer.Resize(rows, cols, Blank(0x07));
      state.driver->Invalidate(rows, cols);
      // Comes after the buffer's Resize, because the clamping uses the new size.
      SetCursorRaw(ClampRow(cursor.row), ClampCol(cursor.col));
    }
    // The terminal's contents are its own after a resize: draw them again
    // now, also for a program that waits for a key.
    if (state.active) state.driver->Invalidate(state.buffer.Rows(), state.buffer.Cols());
    if (state.active && state.dispCount == 0) Flush();
  }
}

void AutoFlush() {
  if (state.dispCount == 0) Flush();
}

void StreamBytes(std::string_view bytes) {
  if (bytes.empty() || state.lost) return;
  platform::ShowNotice("QQOUT", bytes.data(), bytes.size(), platform::kStyleOk);
}

// The tests come after CheckSignals because it can mark the terminal lost. The stream test also
// guards the driver, which is created only for a terminal.
void Flush() {
  EnsureStarted();
  CheckSignals();
  if (state.stream || !state.active || state.dispCount > 0 || state.lost) return;
  state.driver->Render(state.buffer, cursor.row, cursor.col, state.shape, state.out);
  SendOut();
}

// Checks signals first, so a program asking for the size sees a pending resize. A stream answers
// 24 here and 79 for the column.
int MaxRow() {
  EnsureStarted();
  CheckSignals();
  return state.buffer.Rows() - 1;
}
int MaxCol() {
  EnsureStarted();
  CheckSignals();
  return state.buffer.Cols() - 1;
}
int CursorRow() { return cursor.row; }
int CursorCol() { return cursor.col; }

void SetCursorPos(int row, int col) {
  EnsureStarted();
  SetCursorRaw(ClampRow(row), ClampCol(col));
  // Before the first drawing only the position is recorded; moving the cursor does not take the
  // terminal.
  if (state.active) AutoFlush();
}

int CursorShape() { return state.shape; }
void SetCursorShape(int shape) {
  EnsureStarted();
  state.shape = std::clamp(shape, 0, 4);
  if (state.active) AutoFlush();
}

uint8_t ColourPair(int index) {
  if (index < 0 || index >= term::kPairs) return state.colours.pair[0];
  return state.colours.pair[index];
}
std::string ColourSetting() { return state.colours.Format(); }
void SetColourSetting(std::string_view text) {
  // Blanks and tabs alone count as empty and bring back the default pairs.
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    state.colours = term::ColourPairs{};
    return;
  }
  // Pairs the text leaves empty or out, or that do not parse, keep their
  // value.
  (void)state.colours.Apply(text);
}
bool ParseColourSpec(std::string_view spec, uint8_t& attr) {
  if (term::ParseColourSpec(spec, attr)) return true;
  attr = state.colours.pair[0];
  return false;
}
std::string ColourSpecOf(uint8_t attr) { return term::FormatColourSpec(attr); }

// The stream shows texts written at a position as lines: a lower row or a
// column left of where the line stands starts a new line; a gap on the
// same line is filled with blanks.
void StreamPositioned(int row, int col, std::string_view bytes) {
  std::string s;
  if (state.streamAny && (row != state.streamRow || col < state.streamCol || !state.streamOpen)) {
    s += '\n';
    state.streamCol = 0;
  }
  col = std::clamp(col, 0, state.buffer.Cols());  // no padding beyond the screen
  if (col > state.streamCol) s.append(static_cast<size_t>(col - state.streamCol), ' ');
  s.append(bytes);
  state.streamAny = state.streamOpen = true;
  state.streamRow = row;
  // Counts the full text, even past the screen's width, since the stream does not clip it.
  state.streamCol = std::max(col, state.streamCol) + static_cast<int>(bytes.size());
  StreamBytes(s);
}

void Write(int row, int col, std::string_view bytes, uint8_t attr) {
  Touch();
  if (state.stream && !bytes.empty()) StreamPositioned(row, col, bytes);
  // The buffer is written in stream mode too, so ReadCell and SaveRegion see the text. With 80
  // columns, three bytes at column 78 store two and answer 80, which clamps the cursor to 79.
  const int end = state.buffer.Write(row, col, bytes, attr);
  SetCursorRaw(ClampRow(row), ClampCol(end));
  AutoFlush();
}

void WriteAtCursor(std::string_view bytes, uint8_t attr) { Write(cursor.row, cursor.col, bytes, attr); }

void Clear(int top, int left, int bottom, int right, uint8_t attr) {
  Touch();
  state.buffer.Fill(top, left, bottom, right, Blank(attr));
  AutoFlush();
}

void Box(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr) {
  Touch();
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  uint8_t f[9];
  // A short frame repeats its last byte: "ABC" gives A, B and then C six times. An empty frame
  // gives blanks.
  for (int i = 0; i < 8; ++i)
    f[i] = frame.empty() ? ' ' : static_cast<uint8_t>(frame[std::min(static_cast<size_t>(i), frame.size() - 1)]);
  const bool fill = frame.size() >= 9;
  f[8] = fill ? static_cast<uint8_t>(frame[8]) : ' ';
  auto put = [&](int r, int c, uint8_t ch) { state.buffer.Put(r, c, term::Cell{ch, attr, term::kBoxFlag}); };
  // The sides are walked over the visible cells only (coordinates may lie
  // far outside the screen). 64-bit sums: left + 1 cannot overflow.
  const int64_t rows = state.buffer.Rows(), cols = state.buffer.Cols();
  // The sides leave out the corners: left 2 and right 9 give columns 3 to 8, and left -3 starts at
  // column 0.
  const int firstCol = static_cast<int>(std::max<int64_t>(int64_t{left} + 1, 0));
  const int lastCol = static_cast<int>(std::min<int64_t>(int64_t{right} - 1, cols - 1));
  const int firstRow = static_cast<int>(std::max<int64_t>(int64_t{top} + 1, 0));
  const int lastRow = static_cast<int>(std::min<int64_t>(int64_t{bottom} - 1, rows - 1));
  for (int c = firstCol; c <= lastCol; ++c) {
    put(top, c, f[1]);
    // A box one row high has just its top side; drawing the bottom would overwrite it.
    if (bottom != top) put(bottom, c, f[5]);
  }
  for (int r = firstRow; r <= lastRow; ++r) {
    put(r, left, f[7]);
    if (right != left) put(r, right, f[3]);
    if (fill)
      for (int c = firstCol; c <= lastCol; ++c) state.buffer.Put(r, c, term::Cell{f[8], attr, term::kBoxFlag});
  }
  // Corners may lie off the screen, as Put ignores positions outside the buffer.
  put(top, left, f[0]);
  if (right != left) put(top, right, f[2]);
  if (bottom != top) {
    put(bottom, right, f[4]);
    // In a box one column wide both bottom corners share a cell, and this later one stays.
    put(bottom, left, f[6]);
  }
  SetCursorRaw(ClampRow(static_cast<int>(std::min<int64_t>(int64_t{top} + 1, INT32_MAX))),
               ClampCol(static_cast<int>(std::min<int64_t>(int64_t{left} + 1, INT32_MAX))));
  AutoFlush();
}

void Frame(int top, int left, int bottom, int right, bool doubleLine, uint8_t attr) {
  static constexpr char kSingle[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
  static constexpr char kDouble[] = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
  // The view ends before the terminating zero, so the frame has 8 bytes and Box leaves the
  // interior as it was.
  Box(top, left, bottom, right, doubleLine ? kDouble : kSingle, attr);
}

void Scroll(int top, int left, int bottom, int right, int rows, int cols, uint8_t attr) {
  Touch();
  state.buffer.Scroll(top, left, bottom, right, rows, cols, Blank(attr));
  AutoFlush();
}

Cell ReadCell(int row, int col) {
  EnsureStarted();
  // The buffer's own answer out of range has a fixed attribute; this one follows the current
  // standard pair.
  if (!state.buffer.Contains(row, col)) return Cell{' ', state.colours.pair[0], false};
  term::Cell c = state.buffer.Get(row, col);
  return Cell{c.ch, c.attr, (c.flags & term::kBoxFlag) != 0};
}

// Saved texts hold two bytes a cell and no box flag. The flags of the last
// saved texts that had any are kept by a hash of the text, so a text put
// back unchanged draws its boxes again; other texts keep the flag where the
// cell already showed that byte as a box.
namespace {
// One saved text's box flags: box[i] belongs to the bytes 2i and 2i + 1. The length is compared
// along with the hash to tell more texts apart.
struct SavedFlags {
  uint64_t hash = 0;
  size_t length = 0;
  std::vector<bool> box;
};
constexpr size_t kSavedFlagsKept = 32;
std::deque<SavedFlags> savedFlags;

uint64_t HashOf(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  // The cast makes bytes above 127 hash alike whether char is signed or not.
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

bool ClampRect(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, state.buffer.Rows() - 1);
  right = std::min(right, state.buffer.Cols() - 1);
  return top <= bottom && left <= right;
}
}  // namespace

// Saves only the part on the screen, and nothing when none is: rows -1 to 1 by columns 0 to 2 give
// 2 rows of 3 cells, 12 bytes.
std::string SaveRegion(int top, int left, int bottom, int right) {
  EnsureStarted();
  std::string s;
  if (!ClampRect(top, left, bottom, right)) return s;
  std::vector<bool> box;
  bool any = false;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      term::Cell cell = state.buffer.Get(r, c);
      s += static_cast<char>(cell.ch);
      s += static_cast<char>(cell.attr);
      box.push_back(cell.flags & term::kBoxFlag);
      any = any || (cell.flags & term::kBoxFlag);
    }
  if (any) {
    // Dropping the oldest entry first keeps the list at 32 at most.
    if (savedFlags.size() >= kSavedFlagsKept) savedFlags.pop_front();
    savedFlags.push_back({HashOf(s), s.size(), std::move(box)});
  }
  return s;
}

void RestoreRegion(int top, int left, int bottom, int right, std::string_view saved) {
  Touch();
  // The text carries no width, so its cells line up only when the clamped rectangle is as wide as
  // the one saved.
  if (!ClampRect(top, left, bottom, right)) return;
  const std::vector<bool>* flags = nullptr;
  const uint64_t hash = HashOf(saved);
  for (auto it = savedFlags.rbegin(); it != savedFlags.rend(); ++it)
    if (it->hash == hash && it->length == saved.size()) flags = &it->box;
  size_t at = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Leaves only the inner loop, but the offset stays put, so each later row stops at its first
      // cell. An odd last byte is ignored.
      if (at + 2 > saved.size()) break;
      const uint8_t ch = static_cast<uint8_t>(saved[at]), attr = static_cast<uint8_t>(saved[at + 1]);
      const size_t index = at / 2;
      at += 2;
      term::Cell old = state.buffer.Get(r, c);
      const bool box = flags ? (index < flags->size() && (*flags)[index]) : (old.ch == ch && (old.flags & term::kBoxFlag));
      state.buffer.Put(r, c, term::Cell{ch, attr, static_cast<uint8_t>(box ? term::kBoxFlag : 0)});
    }
  AutoFlush();
}

void DispBegin() {
  EnsureStarted();
  ++state.dispCount;
}
void DispEnd() {
  // With nested brackets only the outermost end flushes, and an end without a begin does nothing.
  if (state.dispCount > 0 && --state.dispCount == 0) Flush();
}
int DispCount() { return state.dispCount; }

bool IsStream() {
  EnsureStarted();
  return state.stream;
}

void Bell(bool force) {
  EnsureStarted();
  if (!force && !sets.logical[SET_BELL]) return;
  if (state.stream) return;
  state.out += '\a';
  // Sent directly, so the bell rings even inside a display bracket.
  SendOut();
}

}  // namespace xrt::screen
