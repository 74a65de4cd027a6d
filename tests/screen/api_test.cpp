// The screen library's interface as the form and browse code use it, in
// process and without a terminal (standard output is no terminal here, so
// the screen is a stream and nothing is drawn): boxes and their flags,
// saved texts, console wrapping and scrolling, colours, the typeahead and
// hot keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sets.h"
#include "machine.h"
#include "platform/notice.h"
#include "screen/screen.h"
#include "term/keys.h"

namespace xrt::test {
namespace {

using screen::ReadCell;

class ScreenApi : public MachineTest {
 protected:
  void SetUp() override {
    Start({"proc MAIN\n endproc\nend\n"});
    ASSERT_TRUE(screen::IsStream());
    screen::Clear(0, 0, screen::MaxRow(), screen::MaxCol(), 0x07);
  }
  static std::string Row(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(ReadCell(row, c).ch);
    return s;
  }
  static std::string Boxes(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += ReadCell(row, c).box ? 'b' : '.';
    return s;
  }
};

struct BoxCase {
  const char* id;
  int top, left, bottom, right;
  const char* frame;
  const char* rows[4];   // columns 0-4 of rows 0-3
  const char* flags[4];
};

TEST_F(ScreenApi, BoxesDrawFramesAndFlagTheirCells) {
  const BoxCase cases[] = {
      {"frame only", 0, 0, 2, 3, "12345678", {"1223 ", "8..4 ", "7665 ", "     "}, {"bbbb.", "b..b.", "bbbb.", "....."}},
      {"filled", 0, 0, 2, 3, "12345678#", {"1223 ", "8##4 ", "7665 ", "     "}, {"bbbb.", "bbbb.", "bbbb.", "....."}},
      {"short frame repeats its last byte", 0, 0, 1, 2, "ab", {"abb  ", "bbb  ", "     ", "     "}, {"bbb..", "bbb..", ".....", "....."}},
      {"inverted corners", 2, 3, 0, 0, "12345678", {"1223 ", "8..4 ", "7665 ", "     "}, {"bbbb.", "b..b.", "bbbb.", "....."}},
      {"one row", 1, 0, 1, 3, "12345678", {"     ", "1223 ", "     ", "     "}, {".....", "bbbb.", ".....", "....."}},
      {"off the screen's corner", -1, -1, 1, 1, "12345678", {" 4   ", "65   ", "     ", "     "}, {".b...", "bb...", ".....", "....."}},
  };
  for (const BoxCase& c : cases) {
    screen::Clear(0, 0, 5, 10, 0x07);
    screen::Write(1, 1, "..", 0x07);  // what a frame without fill leaves
    screen::Write(0, 0, "", 0x07);
    screen::Box(c.top, c.left, c.bottom, c.right, c.frame, 0x1F);
    for (int r = 0; r < 4; ++r) {
      std::string want = c.rows[r];
      std::string got = Row(r, 0, 4);
      // Cells the case leaves alone are blank unless the ".." above shows.
      for (size_t i = 0; i < want.size(); ++i)
        if (want[i] == ' ' && got[i] == '.') got[i] = ' ';
      EXPECT_EQ(got, want) << c.id << " row " << r;
      EXPECT_EQ(Boxes(r, 0, 4), c.flags[r]) << c.id << " row " << r;
    }
  }
}

TEST_F(ScreenApi, FramesUseTheLineBytes) {
  screen::Frame(0, 0, 2, 2, true, 0x07);
  EXPECT_EQ(Row(0, 0, 2), "\xC9\xCD\xBB");
  EXPECT_EQ(Row(2, 0, 2), "\xC8\xCD\xBC");
  screen::Frame(0, 4, 2, 6, false, 0x07);
  EXPECT_EQ(Row(0, 4, 6), "\xDA\xC4\xBF");
  EXPECT_EQ(Row(1, 4, 6), "\xB3 \xB3");
  EXPECT_EQ(screen::CursorRow(), 1);
  EXPECT_EQ(screen::CursorCol(), 5);
}

TEST_F(ScreenApi, SavedTextsGiveTheirBoxesBack) {
  screen::Frame(0, 0, 2, 3, false, 0x4E);
  screen::Write(1, 1, "\xC4\xC4", 0x07);  // the same bytes as text: no flag
  const std::string saved = screen::SaveRegion(0, 0, 2, 3);
  ASSERT_EQ(saved.size(), 24u);
  EXPECT_EQ(saved.substr(0, 2), "\xDA\x4E");
  screen::Clear(0, 0, 10, 20, 0x07);
  screen::RestoreRegion(5, 10, 7, 13, saved);  // unchanged, elsewhere
  EXPECT_EQ(Row(5, 10, 13), "\xDA\xC4\xC4\xBF");
  EXPECT_EQ(Boxes(5, 10, 13), "bbbb");
  EXPECT_EQ(Boxes(6, 10, 13), "b..b");
  EXPECT_EQ(ReadCell(5, 10).attr, 0x4E);
  // A slice of it is not known: a byte keeps the flag only where the cell
  // showed that byte as a box already.
  const std::string slice = saved.substr(0, 8);
  screen::RestoreRegion(5, 10, 5, 13, slice);
  EXPECT_EQ(Boxes(5, 10, 13), "bbbb");
  screen::RestoreRegion(9, 0, 9, 3, slice);
  EXPECT_EQ(Boxes(9, 0, 3), "....");
  // A short text restores what it holds and leaves the rest.
  screen::Write(12, 0, "wxyz", 0x07);
  screen::RestoreRegion(12, 0, 12, 3, "ab\x07" "c");
  EXPECT_EQ(Row(12, 0, 3), "a\x07yz");
  EXPECT_EQ(ReadCell(12, 0).attr, 'b');
}

TEST_F(ScreenApi, ConsoleTextWrapsAndScrollsTheScreen) {
  platform::SetNoticeSink(platform::NoticeSink::Console);
  screen::Write(0, 0, "top", 0x07);
  screen::SetCursorPos(screen::MaxRow(), screen::MaxCol() - 2);
  screen::ConsoleText("abcdef");
  platform::SetNoticeSink(platform::NoticeSink::Capture);
  const int last = screen::MaxRow();
  EXPECT_EQ(Row(last - 1, screen::MaxCol() - 2, screen::MaxCol()), "abc");
  EXPECT_EQ(Row(last, 0, 2), "def");
  EXPECT_EQ(screen::CursorRow(), last);
  EXPECT_EQ(screen::CursorCol(), 3);
  EXPECT_EQ(Row(0, 0, 2), "   ");  // "top" scrolled off
}

TEST_F(ScreenApi, ColourSettingKeepsWhatDoesNotParse) {
  screen::SetColourSetting("W+/B, N/W, , , GR+/N");
  EXPECT_EQ(screen::ColourPair(screen::kStandard), 0x1F);
  EXPECT_EQ(screen::ColourPair(screen::kUnselected), 0x0E);
  EXPECT_EQ(screen::ColourPair(9), 0x1F);  // beyond the pairs: the standard one
  screen::SetColourSetting("nonsense, R/N");
  EXPECT_EQ(screen::ColourSetting(), "W+/B,R/N,N/N,N/N,GR+/N");
  screen::SetColourSetting("");
  EXPECT_EQ(screen::ColourSetting(), "W/N,N/W,N/N,N/N,N/W");
  uint8_t attr = 0;
  EXPECT_FALSE(screen::ParseColourSpec("Q", attr));
  EXPECT_EQ(attr, 0x07);  // the standard pair
}

TEST_F(ScreenApi, TypeaheadHoldsItsSizeAndKeysComeInOrder) {
  screen::ClearTypeahead();
  screen::PushKeys("ab");
  screen::PushKey(term::kKeyF1);
  EXPECT_EQ(screen::NextKey(), 'a');
  EXPECT_EQ(screen::ReadKey(-1, false), 'a');
  EXPECT_EQ(screen::LastKey(), 'a');
  EXPECT_EQ(screen::ReadKey(0, false), 'b');
  EXPECT_EQ(screen::ReadKey(1, false), term::kKeyF1);
  screen::SetTypeaheadSize(2);
  screen::PushKeys("xyz");
  EXPECT_EQ(screen::ReadKey(-1, false), 'x');
  EXPECT_EQ(screen::ReadKey(-1, false), 'y');
  screen::SetTypeaheadSize(0);
  EXPECT_EQ(screen::TypeaheadSize(), 1);
  screen::SetTypeaheadSize(50);
  // Ctrl-C with cancelling off is the key 3.
  sets.logical[SET_CANCEL] = false;
  screen::PushKey(term::kKeyInterrupt);
  EXPECT_EQ(screen::NextKey(), 3);
  EXPECT_EQ(screen::ReadKey(-1, false), 3);
  sets.logical[SET_CANCEL] = true;
}

struct HotKeyCall {
  int key;
  std::string proc, var;
};
std::vector<HotKeyCall> hotKeyCalls;

bool RecordHotKey(int key, const char* proc, int, const char* var) {
  if (key != term::kKeyF1) return false;
  hotKeyCalls.push_back({key, proc, var});
  return true;
}

TEST_F(ScreenApi, HotKeysRunAndTheWaitGoesOn) {
  screen::Start(RecordHotKey);
  hotKeyCalls.clear();
  screen::ClearTypeahead();
  screen::PushKey(term::kKeyF1);
  screen::PushKeys("q");
  EXPECT_EQ(screen::ReadKey(0, true, "CNAME"), 'q');
  ASSERT_EQ(hotKeyCalls.size(), 1u);
  EXPECT_EQ(hotKeyCalls[0].var, "CNAME");
  screen::PushKey(term::kKeyF1);
  EXPECT_EQ(screen::ReadKey(-1, false), term::kKeyF1);  // without hot keys it is a key
  EXPECT_TRUE(screen::RunHotKey(term::kKeyF1, "PROC", 7, "V"));
  EXPECT_EQ(hotKeyCalls.back().proc, "PROC");
  EXPECT_FALSE(screen::RunHotKey('x', "PROC", 7, "V"));
}

TEST_F(ScreenApi, DispBracketsNest) {
  EXPECT_EQ(screen::DispCount(), 0);
  screen::DispBegin();
  screen::DispBegin();
  EXPECT_EQ(screen::DispCount(), 2);
  screen::DispEnd();
  screen::DispEnd();
  screen::DispEnd();  // one too many is harmless
  EXPECT_EQ(screen::DispCount(), 0);
}

}  // namespace
}  // namespace xrt::test
