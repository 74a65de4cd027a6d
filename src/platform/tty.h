#pragma once
// The terminal device for the screen: raw keyboard mode and its restore, the
// window size, reading key bytes with a timeout, writing the output driver's
// bytes, and the signals a terminal program follows.
#include <cstddef>

namespace xrt::platform {

// True when standard output is a terminal.
bool OutputIsTerminal();

// The terminal's size in rows and columns; false when unknown.
bool TerminalSize(int& rows, int& cols);

// Puts the terminal on standard input into raw mode (no echo, no line
// editing, no signal keys: Ctrl-C arrives as byte 3; output processing
// kept). The mode before is saved once and put back by RestoreTerminal.
// False when standard input is no terminal.
bool EnterRawMode();

// The bytes RestoreTerminal writes to standard output before it resets the
// mode (attributes off, cursor shown, ...); at most 255 are kept.
void SetTerminalResetText(const char* bytes, size_t length);

// Writes the reset text (when the screen was drawn) and puts back the saved
// mode. Safe to call more than once and inside a signal handler.
void RestoreTerminal();

// Marks the screen as drawn, so RestoreTerminal sends the reset text.
void NoteScreenDrawn();

// Reads up to `size` bytes of standard input, waiting at most timeoutMs
// (negative: without limit). Answers the count, 0 on timeout or when a
// signal interrupted the wait, -1 at the end of input or on an error (the
// terminal went away: EIO).
long ReadInput(char* buffer, size_t size, int timeoutMs);

// Writes all bytes to standard output; false when the output failed (EIO,
// EPIPE) and the rest was dropped.
bool WriteOutput(const char* bytes, size_t length);

// Installs the handlers: SIGWINCH notes a resize; SIGTERM, SIGHUP and
// SIGINT restore the terminal and note the signal for the program to end
// cleanly at its next screen or keyboard call (a process that does not get
// there within a few seconds ends with 128 + signal).
void InstallTerminalSignals();
// True once after each resize.
bool TakeResize();
// The terminating signal received, or 0.
int PendingTermination();

}  // namespace xrt::platform
