// Key decoding against a headless terminal: the bytes a terminal sends, in
// whole or in pieces, give the key codes programs compare against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/keys.h"

// GCC 12 at -O3 warns of overlapping copies in std::string assignments
// inlined here: a known false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace xrt::term {
namespace {

// UTF-8 to the code page, for the tests: Latin-1 letters and the euro sign.
int ToCodePage(uint32_t cp) {
  if (cp == 0x20AC) return 0x80;
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  return 0;
}

std::vector<int> DecodeAll(const KeyDecoder& d, std::string bytes) {
  std::vector<int> keys;
  d.Decode(bytes, true, keys);
  EXPECT_TRUE(bytes.empty());
  return keys;
}

struct KeyCase {
  const char* id;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, SequencesAndBytes) {
  KeyDecoder d(ToCodePage);
  d.AddSequence("\x1bOw", FunctionKey(9, 0));  // a terminal's own string wins over the built-in
  const KeyCase cases[] = {
      {"letters", "aZ ", {'a', 'Z', ' '}},
      {"enter cr", "\r", {kKeyEnter}},
      {"ctrl-j", "\n", {kKeyCtrlEnter}},
      {"del byte is backspace", "\x7f", {kKeyBackspace}},
      {"ctrl-h", "\x08", {kKeyBackspace}},
      {"tab", "\t", {kKeyTab}},
      {"ctrl-c is the interrupt", "\x03", {kKeyInterrupt}},
      {"esc alone at the end", "\x1b", {kKeyEsc}},
      {"two escs", "\x1b\x1b", {kKeyEsc, kKeyEsc}},
      {"arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"arrows ss3", "\x1bOA\x1bOD", {kKeyUp, kKeyLeft}},
      {"home end", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"ins del pg", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kKeyIns, kKeyDel, kKeyPgUp, kKeyPgDn}},
      {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {28, -1, -2, -3}},
      {"f5-f12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {-4, -5, -9, -40, -41}},
      {"linux console f1", "\x1b[[A\x1b[[E", {28, -4}},
      {"shift f1 f12", "\x1b[1;2P\x1b[24;2~", {-10, -43}},
      {"ctrl f2 alt f3", "\x1b[1;5Q\x1b[1;3R", {-21, -32}},
      {"ctrl arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D", {kKeyCtrlUp, kKeyCtrlDown, kKeyCtrlRight, kKeyCtrlLeft}},
      {"ctrl home end pg", "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~", {kKeyCtrlHome, kKeyCtrlEnd, kKeyCtrlPgUp, kKeyCtrlPgDn}},
      {"alt arrows", "\x1b[1;3A\x1b[1;3D", {kKeyAltUp, kKeyAltLeft}},
      {"shift arrow is the arrow", "\x1b[1;2A", {kKeyUp}},
      {"shift tab", "\x1b[Z", {kKeyShiftTab}},
      {"alt letters", "\x1bx\x1bQ\x1b" "5", {301, 272, 380}},
      {"alt enter bs", "\x1b\r\x1b\x7f", {kKeyAltEnter, kKeyAltBackspace}},
      {"esc then a non-letter", "\x1b-", {kKeyEsc, '-'}},
      {"own string", "\x1bOw", {-8}},
      {"unknown csi is dropped", "\x1b[99~x\x1b[?1;2cy", {'x', 'y'}},
      {"utf-8 letters", "\xc3\xa9\xe2\x82\xac", {0xE9, 0x80}},
      {"utf-8 without a code-page form", "\xe2\x96\x88z", {'z'}},
      {"bad utf-8", "\xc3z\x80q", {'z', 'q'}},
      {"nul dropped", std::string("a\0b", 3), {'a', 'b'}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(DecodeAll(d, c.bytes), c.keys) << c.id;
}

TEST(KeyDecoder, PartialSequencesWaitUnlessFinal) {
  KeyDecoder d(ToCodePage);
  std::string pending = "a\x1b[1;5";
  std::vector<int> keys;
  d.Decode(pending, false, keys);
  EXPECT_EQ(keys, std::vector<int>{'a'});
  EXPECT_EQ(pending, "\x1b[1;5");
  pending += "A";
  d.Decode(pending, false, keys);
  EXPECT_EQ(keys, (std::vector<int>{'a', kKeyCtrlUp}));
  EXPECT_TRUE(pending.empty());

  // An Esc alone waits; the timeout (final) makes it Esc.
  pending = "\x1b";
  keys.clear();
  d.Decode(pending, false, keys);
  EXPECT_TRUE(keys.empty());
  d.Decode(pending, true, keys);
  EXPECT_EQ(keys, std::vector<int>{kKeyEsc});

  // A cut UTF-8 character waits too.
  pending = "\xc3";
  keys.clear();
  d.Decode(pending, false, keys);
  EXPECT_TRUE(keys.empty());
  pending += "\xa7";
  d.Decode(pending, false, keys);
  EXPECT_EQ(keys, std::vector<int>{0xE7});

  // An unfinished sequence at a timeout: Esc, then the rest as keys.
  pending = "\x1b[";
  keys.clear();
  d.Decode(pending, true, keys);
  EXPECT_EQ(keys, (std::vector<int>{kKeyEsc, '['}));
}

TEST(KeyCodes, FunctionAndAltTables) {
  const struct {
    int n, modifier, key;
  } cases[] = {{1, 0, 28},  {2, 0, -1},  {10, 0, -9},  {11, 0, -40}, {12, 0, -41}, {1, 1, -10}, {10, 1, -19},
               {1, 2, -20}, {10, 2, -29}, {1, 3, -30}, {10, 3, -39}, {11, 1, -42}, {12, 1, -43}, {11, 2, -44},
               {12, 3, -47}, {0, 0, 0},   {13, 0, 0},  {1, 4, 0}};
  for (const auto& c : cases) EXPECT_EQ(FunctionKey(c.n, c.modifier), c.key) << c.n << "/" << c.modifier;
  EXPECT_EQ(AltKey('a'), 286);
  EXPECT_EQ(AltKey('Z'), 300);
  EXPECT_EQ(AltKey('m'), 306);
  EXPECT_EQ(AltKey('0'), 385);
  EXPECT_EQ(AltKey('!'), 0);
}

}  // namespace
}  // namespace xrt::term
