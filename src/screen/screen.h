#pragma once
// The language's screen: what the GET system, the menus and the browse code
// draw with. One process-wide screen; rows and columns count from 0, the
// bottom-right cell is (MaxRow(), MaxCol()). Texts are bytes of the
// program's code page. Nothing here knows an Item: the natives of this
// folder turn parameters into these calls.
//
// Drawing calls write into the cell buffer and, outside a DispBegin/DispEnd
// bracket, show the change at once (only the changed cells are sent). When
// standard output is no terminal the screen is a stream: texts come out as
// plain lines in the order written and nothing else is drawn.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/functions.h"

namespace xrt::screen {

// A cell as the buffer holds it.
struct Cell {
  uint8_t ch = ' ';     // code-page byte
  uint8_t attr = 0x07;  // colour attribute: fg bits 0-3, bg bits 4-6, blink 7
  bool box = false;     // drawn by the box functions: 176-223 are line/block glyphs
};

// Indexes of the colour pairs of the colour setting.
enum ColourIndex : int {
  kStandard = 0,    // SAY, prompts, ordinary text
  kEnhanced = 1,    // the active GET, the selected menu item
  kBorder = 2,
  kBackground = 3,
  kUnselected = 4,  // GETs not being edited
};

// --- Size and cursor ------------------------------------------------------
int MaxRow();
int MaxCol();
int CursorRow();
int CursorCol();
// Moves the cursor, clamped to the screen.
void SetCursorPos(int row, int col);
// 0 none, 1 underline, 2 lower half, 3 full, 4 upper half (SETCURSOR).
int CursorShape();
void SetCursorShape(int shape);

// --- Colours --------------------------------------------------------------
// The attribute of pair `index` (ColourIndex) of the current colour
// setting; an index beyond the five pairs answers the standard one.
uint8_t ColourPair(int index);
// The current colour setting as a text ("W/N,N/W,N/N,N/N,N/W" at start).
std::string ColourSetting();
// Changes the colour setting; an empty text restores the start value.
// Pairs the text leaves empty or out, or that do not parse, keep their
// value.
void SetColourSetting(std::string_view text);
// One colour spec ("W+/B", "15/1", "N/W*") to an attribute; false when it
// does not parse (attr then holds the standard pair).
bool ParseColourSpec(std::string_view spec, uint8_t& attr);
// A colour spec text for an attribute ("W+/B").
std::string ColourSpecOf(uint8_t attr);

// --- Drawing --------------------------------------------------------------
// Writes bytes from (row, col) onwards in `attr`, clipped at the right
// edge, and leaves the cursor after the last byte written.
void Write(int row, int col, std::string_view bytes, uint8_t attr);
// Writes at the cursor, moving it on.
void WriteAtCursor(std::string_view bytes, uint8_t attr);
// Fills the rectangle (clamped) with blanks of `attr`.
void Clear(int top, int left, int bottom, int right, uint8_t attr);
// Draws a box frame: `frame` holds up to 9 bytes, the corners and sides
// clockwise from the top left (TL, T, TR, R, BR, B, BL, L) and a fill byte
// (no fill when the ninth byte is missing). A frame shorter than 8 repeats
// its last byte. The cursor ends at (top + 1, left + 1).
void Box(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr);
// Single (double = false) or double line box.
void Frame(int top, int left, int bottom, int right, bool doubleLine, uint8_t attr);
// Scrolls the rectangle up by `rows` (down when negative) and left by
// `cols` (right when negative); both 0 clear it. Vacated cells get blanks
// of `attr`.
void Scroll(int top, int left, int bottom, int right, int rows, int cols, uint8_t attr);
// Reads a cell; out of range answers a blank standard cell.
Cell ReadCell(int row, int col);
// The rectangle as 2 bytes a cell (character, attribute), row by row.
std::string SaveRegion(int top, int left, int bottom, int right);
// Puts a saved rectangle back (as many cells as the text holds).
void RestoreRegion(int top, int left, int bottom, int right, std::string_view saved);

// Batching: changes inside Begin..End are shown at the last End.
void DispBegin();
void DispEnd();
int DispCount();
// Shows every pending change now (a no-op inside a bracket).
void Flush();

// --- Keyboard -------------------------------------------------------------
// Key codes as INKEY answers them (see inkey.ch).
// Takes the next key: seconds < 0 does not wait, 0 waits for ever, else up
// to that long. Answers 0 when none came. With `hotKeys`, a key bound by
// SET KEY runs its block (given the calling procedure's name and line, and
// varName) and the wait goes on. Once standard input has ended and the
// typeahead is empty, every read answers Esc (27). Ctrl-C typed on the
// terminal ends the program here when cancelling is on (SETCANCEL).
int ReadKey(double seconds, bool hotKeys, const char* varName = "");
int LastKey();
void SetLastKey(int key);
// The next key without taking it (0 when none is waiting).
int NextKey();
// Appends keys to the typeahead (KEYBOARD).
void PushKeys(std::string_view bytes);
void PushKey(int key);
void ClearTypeahead();
// The typeahead's size (SET TYPEAHEAD): keys beyond it are dropped; at least 1.
int TypeaheadSize();
void SetTypeaheadSize(int keys);
// Runs the block SET KEY bound to `key`, if any: answers true when one ran.
bool RunHotKey(int key, const char* procName, int line, const char* varName);

// --- Misc -----------------------------------------------------------------
// True when standard output is not a terminal (plain-line mode).
bool IsStream();
// Console output as `?` (a new line, then the text) and `??` (the text
// where the console stands) write it: to the screen, the stream, and the
// printer and alternate files that are on.
void ConsoleLine(std::string_view text);
void ConsoleText(std::string_view text);
// Ends the stream's open line, so that text other code writes to the
// terminal (the debugger, a command RUN starts) begins a line of its own;
// the next `?` then starts no new line.
void EndStreamLine();
// Line-at-once console (the dot prompt): in a stream, `?` writes its
// values and ends the line at once (a new line first when `??` left one
// open), so every line reaches a reader before the next input.
void SetLineAtOnce(bool on);
// Rings the bell (only when the bell setting is on, or `force`).
void Bell(bool force = false);

// Gives the terminal to another user of it (a shell command, the debugger):
// an open stream line is ended, and a drawn screen is flushed and the
// terminal left in the mode it had before the program. TakeTerminalBack
// goes on after it: the stream's next line starts where the other user
// left off, and a drawn screen is sent again whole.
void LendTerminal();
void TakeTerminalBack();

// --- For the host ---------------------------------------------------------
// Runs the block bound to a key by SET KEY; true when one ran.
using HotKeyRunner = bool (*)(int key, const char* procName, int line, const char* varName);
// Starts the screen's state (the terminal is taken at the first drawing);
// `poll` is the host's poll point, which QOUT and QQOUT run after their
// output.
void Start(HotKeyRunner hotKey, void (*poll)() = nullptr);
// Shows what is pending, leaves the cursor on a fresh line and gives the
// terminal back as it was found; the state is reset.
void End();
// Every native of this folder.
std::span<const NativeDef> Natives();

}  // namespace xrt::screen
