// Byte encodings of keys, leaf widths, the compressed leaf codec and its
// refusals, tag headers.
#include <cstring>

#include "cdx_fixture.h"
#include "core/stack.h"

namespace xrt::test {
namespace {

using Format = CdxTest;

std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The expected bytes are the big-endian IEEE double with the sign bit flipped for positive numbers
// and every bit inverted for negative ones. 1.0 is 3F F0 and becomes BF F0; -1.0 is BF F0 and
// becomes 40 0F followed by FF bytes. Minus zero must give the key of plain zero, as inverting it
// would give 7F FF and split equal values.
TEST_F(Format, KeyEncodings) {
  struct Case {
    Item value;
    const char* bytes;
  } cases[] = {
      {Int(1), "BF F0 00 00 00 00 00 00"},
      {Int(-1), "40 0F FF FF FF FF FF FF"},
      {Dbl(-0.0), "80 00 00 00 00 00 00 00"},
      {Dbl(0.0), "80 00 00 00 00 00 00 00"},
      {Item{TY_DATE, 0, 0, 0, {0}}, "80 00 00 00 00 00 00 00"},
      {Dbl(2.5), "C0 04 00 00 00 00 00 00"},
      {Logical(true), "54 20 20 20 20 20 20 20"},
  };
  for (const Case& c : cases) {
    uint8_t key[8];
    // A logical is one letter padded with blanks, yet the full 8 is expected, unlike the strings
    // below.
    EXPECT_EQ(EncodeKey(c.value, key, 8, c.value.type == TY_LOGICAL ? ' ' : 0), 8);
    EXPECT_EQ(Hex(key, 8), c.bytes) << Show(c.value);
  }
  // Encoded numbers order as bytes.
  const double order[] = {-1e300, -2, -1, -0.5, 0, 1e-300, 0.5, 1, 2, 1e300};
  // Comparing neighbours is enough, because the list is ascending.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    uint8_t a[8], b[8];
    (void)EncodeKey(Dbl(order[i]), a, 8, 0);
    (void)EncodeKey(Dbl(order[i + 1]), b, 8, 0);
    EXPECT_LT(CompareKeys(0, a, b, 8), 0) << order[i];
  }
  // Strings are cut or padded; their significant length is what they hold.
  Item s = Str("abc");
  uint8_t key[5];
  EXPECT_EQ(EncodeKey(s, key, 5, ' '), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 5), "abc  ");
  EXPECT_EQ(EncodeKey(s, key, 2, ' '), 2);
  // An empty Item has no key, which is answered as -1.
  EXPECT_EQ(EncodeKey(Item{}, key, 5, ' '), -1);
}

// r, d and t are the bit widths of the record number, the duplicate count and the trailing count,
// and e is their sum in bytes. A 10-byte key needs 4 bits for each count, so 16 + 4 + 4 = 24 bits
// make 3 bytes. 70000 records exceed 0xFFFF, so r grows to 24 and e to 4. A 1-byte key needs 1 bit
// per count, which leaves 14 for the record in 2 bytes.
TEST_F(Format, LeafWidthsOfABuild) {
  struct Case {
    uint16_t keyLength;
    uint32_t records;
    unsigned r, d, e;
  } cases[] = {
      {10, 100, 16, 4, 3},   {10, 5000, 16, 4, 3}, {10, 70000, 24, 4, 4}, {8, 0, 16, 4, 3},
      {240, 100, 16, 8, 4},  {1, 100, 14, 1, 2},   {10, 0xFFFFFFFF, 32, 4, 5},
  };
  for (const Case& c : cases) {
    const LeafWidths w = BuildWidths(c.keyLength, c.records);
    EXPECT_EQ(w.r, c.r) << c.keyLength << "/" << c.records;
    EXPECT_EQ(w.d, c.d) << c.keyLength << "/" << c.records;
    EXPECT_EQ(w.t, c.d);
    EXPECT_EQ(w.e, c.e) << c.keyLength << "/" << c.records;
    EXPECT_EQ((unsigned{w.r} + w.d + w.t) % 8, 0u);
  }
  // Widening adds a byte per entry until the record fits.
  LeafWidths w = BuildWidths(10, 100);
  EXPECT_EQ(w.RecordMask(), 0xFFFFu);
  // 70000 is above the 16-bit mask of 65535, so one more byte goes to r; the largest record number
  // then needs all 32 bits.
  w = WidenFor(w, 70000);
  EXPECT_EQ(w.r, 24);
  EXPECT_EQ(w.e, 4);
  w = WidenFor(w, 0xFFFFFFFF);
  EXPECT_EQ(w.r, 32);
  EXPECT_EQ(w.e, 5);
}

// Builds an unpacked leaf with records numbered from 1. Keys are padded with blanks, or cut, to n
// bytes and laid end to end, so key i starts at i * n. The default widths suit 10-byte keys; pass
// others for a different n.
LeafImage Leaf(const std::vector<std::string>& keys, uint16_t n, LeafWidths w = BuildWidths(10, 100)) {
  LeafImage L;
  L.attributes = kAttrRoot | kAttrLeaf;
  L.widths = w;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string k = keys[i];
    k.resize(n, ' ');
    L.keys.insert(L.keys.end(), k.begin(), k.end());
    L.records.push_back(static_cast<uint32_t>(i + 1));
  }
  L.count = static_cast<uint16_t>(keys.size());
  return L;
}

// Entries start at byte 24 and take e bytes each, lowest byte first: with e = 3, entry 2 starts at
// byte 30. Each byte is widened to 64 bits before the shift, because a 5-byte entry shifts by up
// to 32.
uint64_t EntryBits(const uint8_t* node, unsigned i, unsigned e) {
  uint64_t bits = 0;
  for (unsigned b = 0; b < e; ++b) bits |= uint64_t{node[24 + i * e + b]} << (8 * b);
  return bits;
}

TEST_F(Format, CompressedLeaves) {
  uint8_t node[kNodeSize];
  // Keys differing only in trailing blanks: same stored bytes, other trailing counts.
  LeafImage L = Leaf({"AB", "AB  X", "ABC"}, 10);
  ASSERT_TRUE(EncodeLeaf(L, 0, L.count, 10, ' ', node));
  const unsigned e = L.widths.e;
  struct Expect {
    unsigned record, d, t;
  } expect[] = {{1, 0, 8}, {2, 4, 5}, {3, 2, 7}};
  // With 3-byte entries the record is in bits 0 to 15, the duplicate count in 16 to 19 and the
  // trailing count in 20 to 23. "AB  X" shares "AB" and two blanks with the padded key before it,
  // so d is 4, t is 5 and one byte is stored.
  for (unsigned i = 0; i < 3; ++i) {
    const uint64_t bits = EntryBits(node, i, e);
    EXPECT_EQ(bits & 0xFFFF, expect[i].record);
    EXPECT_EQ((bits >> 16) & 15, expect[i].d) << i;
    EXPECT_EQ((bits >> 20) & 15, expect[i].t) << i;
  }
  // Key bytes fill the node from its end downwards, so the first key occupies the last two bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(node + 512 - 2), 2), "AB");
  // 488 is the 512-byte node less the 24 bytes before the entries. Three entries take 9 bytes and
  // the stored parts 2 + 1 + 1, which leaves 475.
  EXPECT_EQ(GetU16(node + 12), 488 - 3 * e - (2 + 1 + 1));
  LeafImage back;
  ASSERT_TRUE(DecodeLeaf(node, 10, ' ', back));
  EXPECT_EQ(back.keys, L.keys);
  EXPECT_EQ(back.records, L.records);

  // A leaf of blank keys holds only entries.
  LeafImage blanks = Leaf(std::vector<std::string>(50, ""), 10);
  ASSERT_TRUE(EncodeLeaf(blanks, 0, blanks.count, 10, ' ', node));
  // Trailing blanks cover the whole key, so nothing is stored and 488 - 150 = 338 bytes stay free.
  EXPECT_EQ(GetU16(node + 12), 488 - 50 * e);
  for (unsigned i = 0; i < 50; ++i) EXPECT_EQ((EntryBits(node, i, e) >> 20) & 15, 10u);

  // A key longer than the trailing mask allows keeps some pad bytes stored.
  LeafWidths narrow = BuildWidths(10, 100);
  // Two bits count at most 3 trailing blanks. "A" has 9, so 10 - 3 = 7 bytes must be stored. r
  // rises to 18 to keep the sum at 24 bits.
  narrow.t = 2;
  narrow.r = 18;
  LeafImage n2 = Leaf({"A"}, 10, narrow);
  ASSERT_TRUE(EncodeLeaf(n2, 0, 1, 10, ' ', node));
  EXPECT_EQ(GetU16(node + 12), 488 - 3 - 7);
  ASSERT_TRUE(DecodeLeaf(node, 10, ' ', back));
  EXPECT_EQ(std::string(back.keys.begin(), back.keys.end()), "A         ");

  // Too many keys for one node.
  LeafImage full = Leaf(std::vector<std::string>(100, "ZZZZZZZZZ"), 10);
  // A different first letter stops neighbouring keys from sharing a prefix, so each stores 9 bytes
  // beside its 3-byte entry. That makes 1200 bytes for a space of 488.
  for (uint16_t i = 0; i < 100; ++i) full.keys[i * 10u] = static_cast<uint8_t>('A' + i % 26);
  EXPECT_FALSE(EncodeLeaf(full, 0, full.count, 10, ' ', node));
  // A record beyond the mask does not fit the widths.
  LeafImage big = Leaf({"A"}, 10);
  big.records[0] = 70000;
  EXPECT_FALSE(EncodeLeaf(big, 0, 1, 10, ' ', node));
  big.widths = WidenFor(big.widths, 70000);
  EXPECT_TRUE(EncodeLeaf(big, 0, 1, 10, ' ', node));
}

// Each case breaks one rule that decoding must check. Width 17 makes the sum 25 bits instead of
// 24, and 200 entries of 3 bytes would need 600 bytes. The first key has no predecessor to copy
// from, so its duplicate count must be 0. The last case sets both counts of the second entry to
// 15, together 30 for a 10-byte key.
TEST_F(Format, DamagedLeavesAreRefused) {
  uint8_t good[kNodeSize];
  LeafImage L = Leaf({"AB", "ABC", "B"}, 10);
  ASSERT_TRUE(EncodeLeaf(L, 0, L.count, 10, ' ', good));
  struct Case {
    const char* what;
    void (*damage)(uint8_t*);
  } cases[] = {
      {"interior bit", [](uint8_t* n) { n[0] = 1; }},
      {"unknown attribute", [](uint8_t* n) { n[0] = 6; }},
      {"entry size 0", [](uint8_t* n) { n[23] = 0; }},
      {"widths do not sum", [](uint8_t* n) { n[20] = 17; }},
      {"mask mismatch", [](uint8_t* n) { n[14] = 0x7F; }},
      {"count too large", [](uint8_t* n) { n[2] = 200; }},
      {"free space wrong", [](uint8_t* n) { n[12] ^= 1; }},
      {"first key copies", [](uint8_t* n) { n[24 + 2] |= 0x01; }},
      {"counts exceed key", [](uint8_t* n) { n[24 + 3 + 2] = 0xFF; }},
  };
  for (const Case& c : cases) {
    uint8_t node[kNodeSize];
    // Starts from the intact node each time, so a refusal comes from this one change.
    std::memcpy(node, good, kNodeSize);
    c.damage(node);
    LeafImage out;
    EXPECT_FALSE(DecodeLeaf(node, 10, ' ', out)) << c.what;
  }
}

TEST_F(Format, TagHeaders) {
  TagHeader h;
  h.root = 2560;
  h.keyLength = 10;
  h.options = kOptWritten | kOptCompound | kOptUnique | kOptCondition;
  h.descending = true;
  h.keyText = "UPPER(NAME)";
  h.conditionText = "N > 3";
  uint8_t block[1024];
  ASSERT_TRUE(EncodeTagHeader(h, block));
  // "UPPER(NAME)" has 11 characters and "N > 3" has 5; the lengths include the terminator, giving
  // 12 and 6. The condition follows the key text directly, so it starts 12 bytes into the second
  // half of the block.
  EXPECT_EQ(GetU16(block + 504), 12);
  EXPECT_EQ(GetU16(block + 506), 6);
  EXPECT_EQ(GetU16(block + 510), 12);
  EXPECT_EQ(block[14], 0x69);
  EXPECT_STREQ(reinterpret_cast<char*>(block + 512 + 12), "N > 3");
  TagHeader back;
  ASSERT_TRUE(DecodeTagHeader(block, back));
  EXPECT_EQ(back.keyText, h.keyText);
  EXPECT_EQ(back.conditionText, h.conditionText);
  EXPECT_TRUE(back.descending);
  // The key text fills offsets 0 to 10 of the text area, so offset 11 holds its terminator.
  block[512 + 11] = 'x';  // key text no longer terminated
  EXPECT_FALSE(DecodeTagHeader(block, back));
  // Either text would fit alone, but with terminators they need 602 bytes and the text area has
  // 512.
  h.keyText.assign(300, 'A');
  h.conditionText.assign(300, 'B');
  EXPECT_FALSE(EncodeTagHeader(h, block));
}

}  // namespace
}  // namespace xrt::test
