// Colour specs as programs write them, to attributes and back.
#include <gtest/gtest.h>

#include "term/colour.h"

namespace xrt::term {
namespace {

// Checks the text form of colour attributes in both directions, then a setting made of five pairs.
// An attribute byte holds the foreground in its low four bits and the background in its high four,
// so W+/B is 7 + 8 over 1, or 0x1F. A refused spec must leave the caller's value as it was, and
// ColourPairs keeps the same rule pair by pair.
struct SpecCase {
  const char* spec;
  bool ok;
  int attr;
};

TEST(Colour, SpecsParse) {
  const SpecCase cases[] = {
      {"W/N", true, 0x07},    {"W+/B", true, 0x1F},  {"N/W", true, 0x70},   {"GR+/RB", true, 0x5E},
      {"bg/r", true, 0x43},   {"RB", true, 0x05},    {"/B", true, 0x10},    {"W/N*", true, 0x87},
      {"W*/N", true, 0x87},   {"W/B+", true, 0x1F},  {" w + / b ", true, 0x1F}, {"15/1", true, 0x1F},
      {"7/0", true, 0x07},    {"0/12", true, 0xC0},  {"U", true, 0x01},     {"I", true, 0x70},
      {"X", true, 0x00},      {"GB", true, 0x03},    {"N+/N", true, 0x08},
      {"Q/N", false, 0},      {"W/N/B", false, 0},   {"16/1", false, 0},    {"", false, 0},
      {"   ", false, 0},      {"W1/N", false, 0},
  };
  for (const SpecCase& c : cases) {
    // No expected attribute is 0xAA, so a refused spec that still writes to attr is caught.
    uint8_t attr = 0xAA;
    EXPECT_EQ(ParseColourSpec(c.spec, attr), c.ok) << c.spec;
    EXPECT_EQ(attr, c.ok ? c.attr : 0xAA) << c.spec;
  }
}

TEST(Colour, FormatRoundTrips) {
  for (int a = 0; a < 256; ++a) {
    uint8_t back = 0;
    const std::string spec = FormatColourSpec(static_cast<uint8_t>(a));
    ASSERT_TRUE(ParseColourSpec(spec, back)) << spec;
    EXPECT_EQ(back, a) << spec;
  }
  EXPECT_EQ(FormatColourSpec(0x1F), "W+/B");
  EXPECT_EQ(FormatColourSpec(0xF0), "N/W*");
}

TEST(Colour, SettingKeepsPairsThatAreEmptyOrBad) {
  ColourPairs p;
  EXPECT_TRUE(p.Apply("W+/B, N/W"));
  EXPECT_EQ(p.Format(), "W+/B,N/W,N/N,N/N,N/W");
  EXPECT_TRUE(p.Apply(", , , , GR+/N"));
  EXPECT_EQ(p.Format(), "W+/B,N/W,N/N,N/N,GR+/N");
  // The bad second pair makes the call return false and stays N/W, yet R/N before it and B/W after
  // it are applied.
  EXPECT_FALSE(p.Apply("R/N,zz/top,B/W"));
  EXPECT_EQ(p.Format(), "R/N,N/W,B/W,N/N,GR+/N");
  EXPECT_TRUE(p.Apply("W/N,N/W,N/N,N/N,N/W,R/G,B/G"));  // pairs beyond five are ignored
  EXPECT_EQ(p.Format(), "W/N,N/W,N/N,N/N,N/W");
}

}  // namespace
}  // namespace xrt::term
