// The Get editing model: typing through masks, cursor moves over literals,
// insert and overstrike, deleting, and the value a buffer stands for.
#include "screen/get_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace xrt {
namespace {

// Runs a key script over the editor. Plain characters are typed; braces
// name an operation: {L} {R} {H} {E} {WL} {WR} {BS} {DEL} {Y} (to the end)
// {T} (word right) {TL} (word left) {INS} (insert mode toggled) {DOT}.
void Play(GetEditor& e, const std::string& keys) {
  // Insert mode lives here and goes into each Input call, so a script starts in overstrike and
  // {INS} affects only the keys typed after it.
  bool insert = false;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '{') {
      e.Input(static_cast<uint8_t>(keys[i]), insert);
      continue;
    }
    size_t close = keys.find('}', i);
    // An unclosed brace ends Play alone; the caller still goes on to its own checks with the
    // failure recorded. An opening brace can therefore not be typed from a script.
    ASSERT_NE(close, std::string::npos) << keys;
    // For "{WL}" at i = 0, close is 3 and substr(1, 2) gives "WL".
    std::string op = keys.substr(i + 1, close - i - 1);
    // Leaves i on the closing brace; the loop's own increment steps past it.
    i = close;
    if (op == "L") e.Left();
    else if (op == "R") e.Right();
    else if (op == "H") e.Home();
    else if (op == "E") e.End();
    else if (op == "WL") e.WordLeft();
    else if (op == "WR") e.WordRight();
    else if (op == "BS") e.BackSpace();
    else if (op == "DEL") e.Delete();
    else if (op == "Y") e.DelEnd();
    else if (op == "T") e.DelWordRight();
    else if (op == "TL") e.DelWordLeft();
    else if (op == "INS") insert = !insert;
    else if (op == "DOT") e.ToDecPos();
    else FAIL() << "unknown operation " << op;
  }
}

// Lets the real picture parser turn the letters into flags, so "R" is parsed as "@R" and no
// letters as a bare "@". Only the functions part of the result is used; the template goes to Start
// separately.
PictureFunctions Functions(const char* letters) {
  std::string pic = std::string("@") + letters;
  return ParsePicture(pic.data(), static_cast<uint32_t>(pic.size())).functions;
}

// One row of the tables below. The expected cursor may equal the buffer's length: typing "xyz"
// through "XXX" ends at 3, one past the last position.
struct Case {
  const char* id;
  char type;
  const char* tmpl;
  const char* functions;  // function letters without "@"
  const char* text;       // edit text at the start
  const char* keys;
  const char* buffer;     // expected buffer
  uint32_t pos;           // expected cursor (0-based)
};

// Uses a new editor per row, so no typing or clearing state leaks between rows. Both checks are
// EXPECTs: a wrong buffer does not hide a wrong cursor, and the rows after it still run.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.id);
  GetEditor e;
  e.Start(c.type, c.tmpl, Functions(c.functions), c.text);
  Play(e, c.keys);
  EXPECT_EQ(e.Buffer(), c.buffer);
  EXPECT_EQ(e.Pos(), c.pos);
}

// Inserting shifts only the editable positions and drops what leaves the last one: 9 put into
// "12-34" gives "91-23", with the dash in place and the 4 gone. A refused key leaves buffer and
// cursor alone, so "yq" through "LL" stops at "Y " with the cursor at 1. With K the first key
// clears the buffer, unless a move came before it.
TEST(GetEditor, CharacterTyping) {
  static const Case kCases[] = {
      {"overstrike", 'C', "XXXXX", "", "hello", "ab", "abllo", 2},
      {"insert-shifts-drops-last", 'C', "XXXXX", "", "hello", "{INS}ab", "abhel", 2},
      {"type-out-past-end", 'C', "XXX", "", "abc", "xyz", "xyz", 3},
      {"bang-mask-upper", 'C', "!XX", "", "abc", "zz", "Zzc", 2},
      {"upper-function", 'C', "XXX", "!", "abc", "zz", "ZZc", 2},
      {"nine-rejects-letter", 'C', "999", "", "   ", "a1", "1  ", 1},
      {"alpha-rejects-digit", 'C', "AAA", "", "   ", "1b", "b  ", 1},
      {"alnum-rejects-dash", 'C', "NNN", "", "   ", "-x2", "x2 ", 2},
      {"hash-takes-sign-blank", 'C', "###", "", "abc", "- 1", "- 1", 3},
      {"logical-mask-upper", 'C', "LL", "", "  ", "yq", "Y ", 1},
      {"yes-mask", 'C', "Y", "", " ", "t", "Y", 1},
      {"literal-skipped", 'C', "99-99", "R", "  -  ", "1234", "12-34", 5},
      {"literal-skipped-insert", 'C', "99-99", "R", "12-34", "{INS}9", "91-23", 1},
      {"keep-clears-on-first-key", 'C', "XXXX", "K", "abcd", "z", "z   ", 1},
      {"keep-not-after-move", 'C', "XXXX", "K", "abcd", "{R}z", "azcd", 2},
      {"empty-template-rejects", 'C', "", "", "", "a", "", 0},
  };
  for (const Case& c : kCases) RunCase(c);
}

// End goes just past the last nonblank, but no further than the last position: "ab    " gives 2,
// and a full "abc" also gives 2. Word moves land on word starts: in "ab cd  ef " End goes to 9,
// then two word-lefts go to 7 and 3. Once typing has run out at 2 in "XX", Left returns to 1.
TEST(GetEditor, CursorMoves) {
  static const Case kCases[] = {
      {"right-skips-literal", 'C', "99-99", "R", "12-34", "{R}{R}", "12-34", 3},
      {"left-skips-literal", 'C', "99-99", "R", "12-34", "{E}{L}{L}", "12-34", 1},
      {"left-stops-at-first", 'C', "(999)", "R", "(123)", "{L}{L}", "(123)", 1},
      {"right-stops-at-last", 'C', "XXX", "", "abc", "{R}{R}{R}{R}", "abc", 2},
      {"end-after-last-nonblank", 'C', "XXXXXX", "", "ab    ", "{E}", "ab    ", 2},
      {"end-full-stays-last", 'C', "XXX", "", "abc", "{E}", "abc", 2},
      {"end-all-blank-first", 'C', "XXX", "", "   ", "{E}", "   ", 0},
      {"home-first-editable", 'C', "(999)", "R", "(123)", "{E}{H}", "(123)", 1},
      {"word-right", 'C', "XXXXXXXXXX", "", "ab cd  ef ", "{WR}", "ab cd  ef ", 3},
      {"word-right-twice", 'C', "XXXXXXXXXX", "", "ab cd  ef ", "{WR}{WR}", "ab cd  ef ", 7},
      {"word-right-last-word-stays", 'C', "XXXXX", "", "ab cd", "{WR}{WR}", "ab cd", 3},
      {"word-left", 'C', "XXXXXXXXXX", "", "ab cd  ef ", "{E}{WL}", "ab cd  ef ", 7},
      {"word-left-from-blank", 'C', "XXXXXXXXXX", "", "ab cd  ef ", "{E}{WL}{WL}", "ab cd  ef ", 3},
      {"move-ends-type-out", 'C', "XX", "", "ab", "xy{L}", "xy", 1},
  };
  for (const Case& c : kCases) RunCase(c);
}

// Deleting closes the gap across literals: "12-34" without its first digit becomes "23-4 ", the
// dash staying at 2. After typing past the end the cursor is on no character, so delete, backspace
// and delete-to-end take the last one instead.
TEST(GetEditor, Deleting) {
  static const Case kCases[] = {
      {"delete-shifts-left", 'C', "XXXXX", "", "hello", "{R}{DEL}", "hllo ", 1},
      {"backspace", 'C', "XXXXX", "", "hello", "{R}{R}{BS}", "hllo ", 1},
      {"backspace-at-first-nothing", 'C', "XXXXX", "", "hello", "{BS}", "hello", 0},
      {"backspace-after-type-out", 'C', "XXX", "", "abc", "xyz{BS}", "xy ", 2},
      {"delete-after-type-out-takes-last", 'C', "XXX", "", "abc", "xyz{DEL}", "xy ", 2},
      {"ctrl-y-after-type-out-takes-last", 'C', "XXX", "", "abc", "xyz{Y}", "xy ", 2},
      {"delete-keeps-literals", 'C', "99-99", "R", "12-34", "{DEL}", "23-4 ", 0},
      {"ctrl-y-to-end", 'C', "XXXXX", "", "hello", "{R}{R}{Y}", "he   ", 2},
      {"ctrl-y-keeps-literals", 'C', "99-99", "R", "12-34", "{R}{Y}", "1 -  ", 1},
      {"ctrl-t-word-and-blanks", 'C', "XXXXXXXXX", "", "ab cd ef ", "{T}", "cd ef    ", 0},
      {"ctrl-t-inside-word", 'C', "XXXXXXXXX", "", "ab cd ef ", "{R}{T}", "acd ef   ", 1},
      {"ctrl-t-last-word", 'C', "XXXXX", "", "ab cd", "{R}{R}{R}{T}", "ab   ", 3},
      {"word-left-delete", 'C', "XXXXXXXXXX", "", "ab cd ef  ", "{E}{TL}", "ab cd     ", 6},
  };
  for (const Case& c : kCases) RunCase(c);
}

// The first key clears a number unless the cursor moved before it. The point then right-aligns the
// whole part: in "9999.99", "12" is moved to "  12." and the cursor to 5, so the following 5 gives
// "  12.5 " and cursor 6. Inserting and deleting stay on their side of the point: 9 inserted at 1
// in "123.45" gives "192.45", losing the 3 and leaving the decimals alone. With E the comma plays
// the point's part.
TEST(GetEditor, Numbers) {
  static const Case kCases[] = {
      {"first-key-clears", 'N', "99999", "", "  123", "4", "4    ", 1},
      {"clear-once", 'N', "99999", "", "  123", "45", "45   ", 2},
      {"move-then-no-clear", 'N', "99999", "", "  123", "{R}{R}{R}7", "  173", 4},
      {"point-right-aligns", 'N', "9999.99", "", "  12.50", "12.5", "  12.5 ", 6},
      {"point-first-clears", 'N', "9999.99", "", "  12.50", ".5", "    .5 ", 6},
      {"sign-accepted", 'N', "9999", "", "  12", "-3", "-3  ", 2},
      {"letter-rejected", 'N', "9999", "", "  12", "x", "  12", 0},
      {"point-rejected-integer", 'N', "9999", "", "  12", ".", "  12", 0},
      {"delete-stays-before-point", 'N', "999.99", "", "123.45", "{DEL}", "23 .45", 0},
      {"insert-stays-before-point", 'N', "999.99", "", "123.45", "{R}{INS}9", "192.45", 2},
      {"separators-literal", 'N', "9,999", "", "1,234", "{R}{R}", "1,234", 3},
      {"european-separators", 'N', "9,999.99", "E", "1,234.50", "", "1.234,50", 0},
      {"european-comma-to-decimals", 'N', "9,999.99", "E", "1.234,50", "7,5", " .  7,5 ", 7},
      {"date-digits-only", 'D', "99/99/99", "", "  /  /  ", "12a3199", "12/31/99", 8},
      {"logical-one-position", 'L', "L", "", "F", "y", "Y", 1},
      {"logical-rejects-other", 'L', "L", "", "F", "q", "F", 0},
      {"logical-y-mask", 'L', "Y", "", "N", "t", "Y", 1},
  };
  for (const Case& c : kCases) RunCase(c);
}

TEST(GetEditor, Values) {
  struct ValueCase {
    const char* id;
    char type;
    const char* tmpl;
    const char* functions;
    const char* text;
    const char* keys;
    double number;
    uint16_t decimals;
  };
  // The decimals expected come from the template, not from the digits typed: "-3.5" in "9999.99"
  // still answers 2. Blanks between digits are dropped, so "1 2  " is 12.
  static const ValueCase kNumbers[] = {
      {"typed", 'N', "99999", "", "    0", "42", 42, 0},
      {"decimals", 'N', "9999.99", "", "   0.00", "3.25", 3.25, 2},
      {"negative", 'N', "9999.99", "", "   0.00", "-3.5", -3.5, 2},
      {"blank-is-zero", 'N', "9999", "", "  12", "{Y}", 0, 0},
      {"separators-dropped", 'N', "9,999", "", "1,234", "", 1234, 0},
      {"embedded-blank", 'N', "99999", "", "    0", "1{R}2", 12, 0},
      {"parenthesised-negative", 'N', "(999)", "", "(123)", "", -123, 0},
  };
  for (const ValueCase& c : kNumbers) {
    SCOPED_TRACE(c.id);
    GetEditor e;
    e.Start(c.type, c.tmpl, Functions(c.functions), c.text);
    Play(e, c.keys);
    // No row expects 99, so a NumberValue that leaves its output argument unset fails the check
    // below.
    uint16_t decimals = 99;
    EXPECT_DOUBLE_EQ(e.NumberValue(decimals), c.number);
    EXPECT_EQ(decimals, c.decimals);
  }

  // original is the whole value before editing and may be longer than the template has room for.
  // The expected value keeps that tail: "abcdef" edited through "XXX" with z gives "zbcdef".
  struct TextCase {
    const char* id;
    const char* tmpl;
    const char* functions;
    const char* original;
    const char* keys;
    const char* value;
  };
  static const TextCase kTexts[] = {
      {"plain", "XXX", "", "abc", "z", "zbc"},
      {"insert-function-drops-literals", "999-9999", "R", "5551234", "", "5551234"},
      {"insert-function-typed", "999-9999", "R", "       ", "1234567", "1234567"},
      {"no-insert-keeps-literals", "XX-XX", "", "ab-cd", "", "ab-cd"},
      {"tail-kept-past-template", "XXX", "", "abcdef", "z", "zbcdef"},
      {"tail-kept-insert-function", "X-X", "R", "abcd", "z", "zbcd"},
  };
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.id);
    GetEditor e;
    std::string text;
    // The edit text of a value: literals of an R template inserted.
    if (std::strchr(c.functions, 'R')) {
      // k moves on only at mask characters, so "5551234" through "999-9999" becomes "555-1234". At
      // the end of the value k stays on the terminator and the remaining positions are filled with
      // blanks.
      for (size_t i = 0, k = 0; c.tmpl[i]; ++i)
        text += IsEditMask('C', static_cast<uint8_t>(c.tmpl[i])) ? (c.original[k] ? c.original[k++] : ' ') : c.tmpl[i];
    } else {
      // Without R the literals are part of the value itself, so it is passed as it is, including
      // what lies past the template.
      text = c.original;
    }
    e.Start('C', c.tmpl, Functions(c.functions), text);
    Play(e, c.keys);
    // CharValue needs the original again for the characters that had no position. For "X-X" with
    // R, "abcd" is edited as "a-b"; z makes it "z-b", which gives "zb" and then the tail "cd".
    EXPECT_EQ(e.CharValue(c.original), c.value);
  }

  struct LogicalCase {
    const char* text;
    bool value;
  };
  // A blank position counts as false, like F and N.
  static const LogicalCase kLogicals[] = {{"T", true}, {"Y", true}, {"S", true}, {"F", false}, {"N", false}, {" ", false}};
  for (const LogicalCase& c : kLogicals) {
    SCOPED_TRACE(c.text);
    GetEditor e;
    e.Start('L', "L", PictureFunctions{}, c.text);
    EXPECT_EQ(e.LogicalValue(), c.value);
  }
}

// The order of the calls matters, as each check depends on the state left by the keys before it.
// Neither a move nor a refused key counts as a change.
TEST(GetEditor, ChangedAndRejected) {
  GetEditor e;
  e.Start('C', "99", PictureFunctions{}, "12");
  EXPECT_FALSE(e.Changed());
  e.Right();
  EXPECT_FALSE(e.Changed());
  e.Input('x', false);
  EXPECT_TRUE(e.Rejected());
  EXPECT_FALSE(e.Changed());
  // The earlier Right put the cursor on the second position, so 5 replaces the 2 and typing runs
  // out at once. An accepted key also takes back the rejected flag.
  e.Input('5', false);
  EXPECT_FALSE(e.Rejected());
  EXPECT_TRUE(e.Changed());
  EXPECT_TRUE(e.TypeOut());
  // Typing once past the end changes nothing.
  e.Input('6', false);
  EXPECT_EQ(e.Buffer(), "15");
}

}  // namespace
}  // namespace xrt

namespace xrt {
namespace {

// Random operations never change a literal position, never grow or shrink
// the buffer, and leave the cursor on an editable position (or just past
// the last one after typing ran out).
TEST(GetEditor, RulesHoldUnderRandomKeys) {
  struct Shape {
    char type;
    const char* tmpl;
    const char* functions;
    const char* text;
  };
  // The templates that are not empty end in an editable position, which the cursor check after
  // typing out relies on. The empty one covers an editor with nowhere to go.
  static const Shape kShapes[] = {
      {'C', "(999) 999-9999", "R", "(555) 123-4567"},
      {'C', "XXXXXXXX", "", "ab cd ef"},
      {'C', "!!-AA-NN", "", "AB-cd-12"},
      {'N', "9,999.99", "", "1,234.50"},
      {'N', "9,999.99", "E", "1.234,50"},
      {'N', "999", "", " 12"},
      {'D', "99/99/99", "", "12/31/99"},
      {'L', "L", "", "T"},
      {'C', "", "", ""},
  };
  // Mixes keys that some masks take and others refuse. The draw below uses next(9), so its bound
  // must follow the length of this string.
  const char* typed = "7a.-, Z9x";
  // A fixed seed makes a failing step come up again on the next run. The sequence runs on from
  // shape to shape, so adding or moving a shape changes the keys of those after it.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The upper half of the state is used because the low bits of such a generator repeat after
    // short periods. The multiplication wraps, which is defined for unsigned values.
    return (seed >> 16) % n;
  };
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.tmpl);
    GetEditor e;
    e.Start(shape.type, shape.tmpl, Functions(shape.functions), shape.text);
    // Taken after Start, which may rewrite the text's separators, as the european-separators case
    // shows.
    const std::string start = e.Buffer();
    bool anyEditable = false;
    for (uint32_t i = 0; i < start.size(); ++i) anyEditable |= e.Editable(i);
    for (int step = 0; step < 2000; ++step) {
      // Draws 12 and 13 both fall to the default, so typing is twice as likely as any single
      // operation. A new case needs a larger bound here, or it takes a share from typing.
      switch (next(14)) {
        case 0: e.Left(); break;
        case 1: e.Right(); break;
        case 2: e.Home(); break;
        case 3: e.End(); break;
        case 4: e.WordLeft(); break;
        case 5: e.WordRight(); break;
        case 6: e.BackSpace(); break;
        case 7: e.Delete(); break;
        case 8: e.DelEnd(); break;
        case 9: e.DelWordRight(); break;
        case 10: e.DelWordLeft(); break;
        case 11: e.ToDecPos(); break;
        default: e.Input(static_cast<uint8_t>(typed[next(9)]), next(2) == 0); break;
      }
      // Checked first, and fatally, because the loop below indexes the buffer by the starting
      // size.
      ASSERT_EQ(e.Buffer().size(), start.size()) << "step " << step;
      for (uint32_t i = 0; i < start.size(); ++i) {
        if (!e.Editable(i)) {
          ASSERT_EQ(e.Buffer()[i], start[i]) << "literal " << i << " at step " << step;
        }
      }
      // Running out of positions is the one state in which the cursor may stand off an editable
      // position, so it is told apart before the general rule is applied.
      if (e.TypeOut()) {
        ASSERT_EQ(e.Pos(), start.size()) << "step " << step;
      } else if (anyEditable) {
        ASSERT_TRUE(e.Editable(e.Pos())) << "pos " << e.Pos() << " at step " << step;
      } else {
        // With nothing editable there is no valid position to move to, so the cursor has to stay
        // at 0.
        ASSERT_EQ(e.Pos(), 0u) << "step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace xrt
