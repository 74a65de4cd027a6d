#pragma once
// The screen's one record (private to this folder).
#include <deque>
#include <memory>
#include <string>

#include "term/term.h"

namespace xrt::screen {

struct ScreenState {
  bool started = false;
  bool stream = true;          // plain lines: standard output is no terminal
  bool active = false;         // the screen has been drawn on the terminal
  bool lost = false;           // the terminal went away: nothing more is sent
  bool terminating = false;    // a terminating signal started the exit sequence
  term::CellBuffer buffer;     // what the program drew
  term::ColourPairs colours;
  int shape = 1;               // SETCURSOR
  int dispCount = 0;
  bool blink = true;           // SETBLINK
  bool colour = false;         // the terminal shows colours
  int selected = 0;            // COLORSELECT: the pair plain drawing uses
  bool lineAtOnce = false;     // `?` ends its line at once (the dot prompt)
  // Runs the block SET KEY bound to a key (the host's bindings): answers
  // true when one ran.
  bool (*hotKey)(int key, const char* procName, int line, const char* varName) = nullptr;
  void (*poll)() = nullptr;    // the host's poll point
  std::unique_ptr<term::Glyphs> glyphs;
  std::unique_ptr<term::OutputDriver> driver;
  std::string out;             // bytes being built for the terminal
  // The stream: where its text stands.
  bool streamAny = false;      // something was written: the next line needs a break
  bool streamOpen = false;     // the current line has text
  int streamRow = -1, streamCol = 0;
  // The keyboard.
  std::unique_ptr<term::KeyDecoder> decoder;
  std::string pending;         // input bytes not yet keys
  std::deque<int> typeahead;   // keys waiting
  int typeaheadLimit = 50;
  int lastKey = 0;
  bool inputEnded = false;     // standard input reached its end
  bool rawKeys = false;        // the keyboard is in raw mode
};

ScreenState& State();

// Shared helpers of the folder.
void EnsureStarted();
// Marks the screen as drawn on (the first drawing call takes the terminal).
void Touch();
// Sends what changed when no bracket is open.
void AutoFlush();
// Writes bytes to the stream (plain-line mode, or before the screen is
// taken), flushed at once.
void StreamBytes(std::string_view bytes);
// Checks for a resize and a terminating signal.
void CheckSignals();

}  // namespace xrt::screen
