#pragma once
// The terminal: line editing with history for the prompts.
#include <string>
#include <vector>

namespace xrt::platform {

// True when standard input is a terminal.
bool InputIsTerminal();

// Shows prompt and reads one line from the terminal on standard input with
// editing: left and right arrows, Home and End (and Ctrl-A, Ctrl-E),
// Backspace and Delete, Ctrl-K and Ctrl-U to cut to the end or the start,
// Ctrl-C to drop the line; the up and down arrows walk `history` (the
// caller appends accepted lines). Characters are kept as typed (UTF-8) and
// moved over whole. Answers false at the end of input (Ctrl-D on an empty
// line). When standard input is no terminal, reads a plain line; a read
// error then leaves its errno (0 at the plain end of the input).
bool ReadEditedLine(const std::string& prompt, std::string& line, const std::vector<std::string>& history);

}  // namespace xrt::platform
