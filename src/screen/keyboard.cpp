// The keyboard: the typeahead, reading keys from the terminal or from
// standard input, and the waits of INKEY.
#include <algorithm>

#include <string>

#include "core/call.h"
#include "core/fatal.h"
#include "core/sets.h"
#include "platform/clock.h"
#include "platform/notice.h"
#include "platform/tty.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {
namespace {

// How long an Esc waits for the rest of a sequence.
constexpr int kEscapeTimeoutMs = 40;

// Ctrl-C, when it is taken from the typeahead: with cancelling on
// (SETCANCEL) the program ends there, telling where; else it is the key 3.
void Interrupt() {
  char name[kFrameNameSize] = "";
  uint16_t line = 0;
  if (Item* f = FrameAt(1)) {  // the caller of the native
    FrameName(f, name, sizeof name);
    line = FrameLine(f);
  }
  std::string text = "Cancelled at " + std::string(name) + " (" + std::to_string(line) + ")";
  platform::ShowNotice("Error", text.data(), text.size(), platform::kStyleOk);
  Terminate(1);
}

void Queue(int key) {
  ScreenState& s = State();

  if (static_cast<int>(s.typeahead.size()) < std::max(s.typeaheadLimit, 1)) s.typeahead.push_back(key);
}

// Reads what input there is within timeoutMs (negative: no limit) and
// turns it into keys; false when nothing came.
bool Fill(int timeoutMs) {
  ScreenState& s = State();
  if (s.inputEnded) return false;
  if (!s.rawKeys) s.rawKeys = platform::EnterRawMode();
  char bytes[256];
  long n = platform::ReadInput(bytes, sizeof bytes, timeoutMs);
  std::vector<int> keys;
  if (n < 0) {
    s.inputEnded = true;
    s.decoder->Decode(s.pending, true, keys);
  } else if (n > 0) {
    s.pending.append(bytes, static_cast<size_t>(n));
    s.decoder->Decode(s.pending, false, keys);
    // An Esc alone, or a sequence cut short: wait a moment for the rest.
    while (!s.pending.empty()) {
      n = platform::ReadInput(bytes, sizeof bytes, kEscapeTimeoutMs);
      if (n > 0) {
        s.pending.append(bytes, static_cast<size_t>(n));
        s.decoder->Decode(s.pending, false, keys);
      } else {
        if (n < 0) s.inputEnded = true;
        s.decoder->Decode(s.pending, true, keys);
      }
    }
  }
  // Ctrl-C is the cancel key only as typed on a terminal; a piped byte 3
  // is the key 3 (Page Down).
  for (int k : keys) Queue(k == term::kKeyInterrupt && !s.rawKeys ? 3 : k);
  return !keys.empty();
}

}  // namespace

int ReadKey(double seconds, bool hotKeys, const char* varName) {
  EnsureStarted();
  ScreenState& s = State();
  const uint64_t start = platform::MonotonicNs();
  const bool forever = seconds == 0;
  const uint64_t limitNs = seconds > 0 ? static_cast<uint64_t>(seconds * 1e9) : 0;
  Flush();
  for (;;) {
    CheckSignals();
    if (!s.typeahead.empty()) {
      int key = s.typeahead.front();
      s.typeahead.pop_front();
      if (key == term::kKeyInterrupt) {
        if (sets.logical[SET_CANCEL]) Interrupt();
        key = 3;
      }
      s.lastKey = key;
      if (hotKeys && RunHotKey(key, nullptr, 0, varName)) {
        Flush();
        continue;
      }
      return key;
    }
    if (s.inputEnded) {
      s.lastKey = term::kKeyEsc;
      return term::kKeyEsc;
    }
    int waitMs = 0;
    if (forever) {
      waitMs = 250;  // wake up now and then for signals and resizes
    } else if (seconds > 0) {
      const uint64_t spent = platform::MonotonicNs() - start;
      if (spent >= limitNs) return 0;
      waitMs = static_cast<int>(std::min<uint64_t>((limitNs - spent) / 1000000 + 1, 250));
    }
    if (!Fill(waitMs) && seconds < 0 && !s.inputEnded) return 0;
  }
}

int LastKey() { return State().lastKey; }
void SetLastKey(int key) { State().lastKey = key; }

int NextKey() {
  EnsureStarted();
  ScreenState& s = State();
  if (s.typeahead.empty()) Fill(0);
  if (!s.typeahead.empty()) return s.typeahead.front() == term::kKeyInterrupt ? 3 : s.typeahead.front();
  return s.inputEnded ? term::kKeyEsc : 0;
}

void PushKeys(std::string_view bytes) {
  EnsureStarted();
  for (char c : bytes) Queue(static_cast<unsigned char>(c));
}

void PushKey(int key) {
  EnsureStarted();
  Queue(key);
}

int TypeaheadSize() { return State().typeaheadLimit; }
void SetTypeaheadSize(int keys) {
  ScreenState& s = State();
  s.typeaheadLimit = std::clamp(keys, 1, 4096);
  while (static_cast<int>(s.typeahead.size()) > s.typeaheadLimit) s.typeahead.pop_back();
}

void ClearTypeahead() {
  EnsureStarted();
  State().typeahead.clear();
}

}  // namespace xrt::screen
