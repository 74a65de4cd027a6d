// The output driver against a headless terminal: a model screen is fed the
// bytes the driver sends and must end up showing what was drawn; only the
// changed cells are sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "term/output.h"

// GCC 12 at -O3 warns of overlapping copies in std::string assignments
// inlined here: a known false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace xrt::term {
namespace {

std::string Latin1(char b) {
  const unsigned char u = static_cast<unsigned char>(b);
  std::string s;
  s += static_cast<char>(0xC0 | (u >> 6));
  s += static_cast<char>(0x80 | (u & 0x3F));
  return s;
}

// A small ANSI terminal: CUP, CUF, ED 2, SGR (colours kept as text), and
// UTF-8 text; the last column defers its wrap.
struct ModelScreen {
  int rows, cols;
  std::vector<std::string> glyph;  // one UTF-8 character a cell
  std::vector<std::string> sgr;    // the SGR state when the cell was written
  int row = 0, col = 0;
  std::string state;
  ModelScreen(int r, int c) : rows(r), cols(c), glyph(static_cast<size_t>(r * c), " "), sgr(static_cast<size_t>(r * c)) {}

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?')) params += bytes[j++];
        ASSERT_LT(j, bytes.size());
        Control(bytes[j], params);
        i = j + 1;
        continue;
      }
      size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (col >= cols) {
        col = 0;
        ++row;
      }
      ASSERT_LT(row, rows);
      glyph[static_cast<size_t>(row * cols + col)] = bytes.substr(i, n);
      sgr[static_cast<size_t>(row * cols + col)] = state;
      ++col;
      i += n;
    }
  }
  void Control(char f, const std::string& p) {
    if (f == 'H') {
      int r = 1, c = 1;
      if (!p.empty()) std::sscanf(p.c_str(), "%d;%d", &r, &c);
      row = r - 1;
      col = c - 1;
    } else if (f == 'C') {
      col += p.empty() ? 1 : std::atoi(p.c_str());
    } else if (f == 'J') {
      for (auto& g : glyph) g = " ";
      for (auto& s : sgr) s = state;
    } else if (f == 'm') {
      // Keep the resulting colours: track fg and bg numbers.
      int fg = 39, bg = 49;
      std::sscanf(state.c_str(), "%d/%d", &fg, &bg);
      std::string q = p.empty() ? "0" : p;
      size_t at = 0;
      while (at <= q.size()) {
        size_t semi = q.find(';', at);
        int n = std::atoi(q.substr(at, semi - at).c_str());
        if (n == 0) fg = 39, bg = 49;
        else if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) fg = n;
        else if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) bg = n;
        if (semi == std::string::npos) break;
        at = semi + 1;
      }
      state = std::to_string(fg) + "/" + std::to_string(bg);
    }
  }
  std::string Colours(int r, int c) const {
    std::string s = sgr[static_cast<size_t>(r * cols + c)];
    return s.empty() ? "39/49" : s;
  }
};

class Driver : public ::testing::Test {
 protected:
  Glyphs glyphs = MakeGlyphs(Latin1);
  OutputDriver driver{BuiltInXterm(), &glyphs};
  CellBuffer drawn{4, 10};
  ModelScreen model{4, 10};

  std::string Render(int row = 0, int col = 0, int shape = 0) {
    std::string out;
    driver.Render(drawn, row, col, shape, out);
    model.Feed(out);
    return out;
  }
  void ExpectShown() {
    for (int r = 0; r < drawn.Rows(); ++r)
      for (int c = 0; c < drawn.Cols(); ++c) {
        const Cell cell = drawn.Get(r, c);
        const std::string want = (cell.flags & kBoxFlag) ? glyphs.box[cell.ch] : glyphs.text[cell.ch];
        EXPECT_EQ(model.glyph[static_cast<size_t>(r * 10 + c)], want) << r << "," << c;
      }
  }
};

TEST_F(Driver, FirstRenderClearsAndDrawsOnlyWhatIsNotBlank) {
  drawn.Write(1, 2, "Hi", 0x07);
  const std::string out = Render();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("Hi"), std::string::npos);
  EXPECT_LT(out.size(), 30u);
  ExpectShown();
  EXPECT_EQ(Render(), "");  // nothing changed: nothing sent
}

TEST_F(Driver, OneChangedCellCostsFewBytes) {
  drawn.Write(0, 0, "abcdefghij", 0x1F);
  drawn.Write(3, 0, "klmnopqrst", 0x07);
  Render(0, 0, 1);
  drawn.Put(2, 5, Cell{'X', 0x1F, 0});
  const std::string out = Render(0, 0, 1);
  EXPECT_LE(out.size(), 32u) << out;
  ExpectShown();
  EXPECT_EQ(model.Colours(2, 5), "97/44");
}

TEST_F(Driver, ColoursAndBoxGlyphsReachTheTerminal) {
  drawn.Write(0, 0, "\xC4\xC4", 0x70, kBoxFlag);  // box cells: line glyphs
  drawn.Write(0, 2, "\xC4", 0x70);                 // a plain cell keeps its code page
  drawn.Write(1, 0, "r", 0x4E);
  drawn.Write(1, 1, "b", 0x87);
  Render();
  ExpectShown();
  EXPECT_EQ(model.glyph[0], "\u2500");
  EXPECT_EQ(model.glyph[2], "\u00C4");
  EXPECT_EQ(model.Colours(0, 0), "30/47");
  EXPECT_EQ(model.Colours(1, 0), "93/41");
  EXPECT_EQ(model.Colours(1, 1), "39/100");  // blink shows as a bright background
}

TEST_F(Driver, ChangesAfterChangesStayInStep) {
  // Random-ish edits, each rendered: the model must always match.
  unsigned seed = 7;
  for (int step = 0; step < 300; ++step) {
    seed = seed * 1103515245 + 12345;
    const int r = static_cast<int>((seed >> 8) % 4), c = static_cast<int>((seed >> 12) % 10);
    const uint8_t attr = static_cast<uint8_t>((seed >> 16) & 0xFF);
    const char ch = static_cast<char>('A' + (seed >> 20) % 26);
    drawn.Write(r, c, std::string(1 + (seed >> 24) % 4, ch), attr, (seed & 1) ? kBoxFlag : 0);
    Render(r, c, static_cast<int>((seed >> 4) % 3));
    if (HasFailure()) return;
  }
  ExpectShown();
}

TEST_F(Driver, InvalidateRedrawsEverything) {
  drawn.Write(2, 0, "kept", 0x07);
  Render();
  driver.Invalidate(4, 10);
  ModelScreen fresh(4, 10);
  std::string out;
  driver.Render(drawn, 0, 0, 0, out);
  fresh.Feed(out);
  EXPECT_EQ(fresh.glyph[20], "k");
}

TEST(DriverMonochrome, ColoursBecomeReverseAndBold) {
  Glyphs glyphs = MakeGlyphs(Latin1);
  OutputDriver driver(BuiltInMonochrome(), &glyphs);
  CellBuffer drawn(1, 4);
  drawn.Write(0, 0, "a", 0x70);
  drawn.Write(0, 1, "b", 0x0F);
  std::string out;
  driver.Render(drawn, 0, 0, 0, out);
  EXPECT_NE(out.find("\x1b[0;7ma"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;1mb"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos) << out;  // no colour sent
}

}  // namespace
}  // namespace xrt::term
