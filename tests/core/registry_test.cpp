#include <cstring>
#include <string>

#include "machine.h"
#include "core/crc32.h"
#include "core/memory.h"
#include "core/symbols.h"

namespace xrt::test {
namespace {

class Registry : public MachineTest {};

// Records of one public name in several modules share one symbol; the last
// record with a function wins, a record without one changes nothing.
TEST_F(Registry, DuplicatePublicNamesShareOneSymbol) {
  Start({"proc MAIN\n pushfunc QOUT\n do 0\n endproc\nend\n",
         "proc QOUT\n endproc\nend\n",
         "proc OTHER\n pushfunc QOUT\n do 0\n endproc\nend\n",
         "proc QOUT\n endproc\nend\n"});
  DynSymbol* q = FindSymbol("QOUT");
  ASSERT_NE(q, nullptr);
  std::vector<SymbolRecord*> records;
  for (SymbolRecord* r = registry.areaStart; r < registry.areaEnd; ++r)
    if (std::strcmp(r->name, "QOUT") == 0) records.push_back(r);
  ASSERT_GE(records.size(), 4u);
  for (SymbolRecord* r : records) EXPECT_EQ(r->Symbol(), q);
  // The function is the one of the last module that defines QOUT.
  const FunctionEntry& e = FunctionOf(q->function);
  EXPECT_EQ(e.module, records[3] - 1);
  EXPECT_TRUE(RegistryVerify());
}

TEST_F(Registry, StaticsOfEqualNamesAreDistinctAndUnlisted) {
  Start({"proc MAIN\n endproc\nend\nproc HELPER static\n endproc\nend\n",
         "proc OTHER\n endproc\nend\nproc HELPER static\n endproc\nend\n"});
  EXPECT_EQ(FindSymbol("HELPER"), nullptr);
  std::vector<DynSymbol*> found;
  for (SymbolRecord* r = registry.areaStart; r < registry.areaEnd; ++r)
    if (std::strcmp(r->name, "HELPER") == 0) found.push_back(r->Symbol());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0], found[1]);
  EXPECT_NE(found[0]->function, found[1]->function);
}

TEST_F(Registry, LookupsCutTrimAndFold) {
  Start({"proc MAIN\n endproc\nend\n"});
  DynSymbol* abc = FindOrCreateSymbol(" abc def");
  EXPECT_STREQ(abc->Name(), "ABC");
  EXPECT_EQ(FindSymbol("Abc"), abc);
  EXPECT_EQ(FindSymbolTrimmed("  abc  "), abc);
  EXPECT_EQ(FindSymbol(" abc"), nullptr);  // FindSymbol does not trim
  std::string longName(70, 'x');
  DynSymbol* cut = FindOrCreateSymbol(longName.c_str());
  EXPECT_EQ(std::strlen(cut->Name()), 58u);
  EXPECT_EQ(FindSymbol(std::string(58, 'X').c_str()), cut);
  EXPECT_EQ(cut->hash, 0x56B4A819u);  // of the 58 kept characters
  EXPECT_EQ(FindSymbol("\xF1" "a"), nullptr);
  DynSymbol* folded = FindOrCreateSymbol("\xF1" "a");
  EXPECT_STREQ(folded->Name(), "\xD1" "A");
  // Symbols carry the hash of their folded name.
  EXPECT_EQ(abc->hash, 0x5C7CFCB7u);
  EXPECT_EQ(folded->hash, 0x27DE6858u);
  EXPECT_EQ(FindOrCreateSymbol("qout")->hash, 0x7D06BE25u);
  // The aliases A-K and M.
  EXPECT_EQ(FindSymbol("A")->area, 1);
  EXPECT_EQ(FindSymbol("K")->area, 11);
  EXPECT_EQ(FindSymbol("M")->area, 0xFFFF);
  EXPECT_TRUE(RegistryVerify());
}

TEST(NameHashTest, MatchesTheRegistersConvention) {
  // CRC-32 register without the final inversion.
  EXPECT_EQ(NameHash(""), 0xFFFFFFFFu);
  EXPECT_EQ(NameHash("123456789"), ~0xCBF43926u);
}

TEST(NameHashTest, Crc32OverRunsOfEveryLength) {
  // bytes 0..255 four times, then "tail"; lengths around the 8-byte step.
  std::string data;
  for (int k = 0; k < 4; ++k)
    for (int b = 0; b < 256; ++b) data += static_cast<char>(b);
  data += "tail";
  const struct {
    size_t length;
    uint32_t crc;
  } cases[] = {
      {0, 0x00000000u},
      {1, 0xD202EF8Du},
      {7, 0xAD5809F9u},
      {8, 0x88AA689Fu},
      {9, 0xBCE14302u},
      {15, 0xA06C675Eu},
      {16, 0xCECEE288u},
      {17, 0x2C183A19u},
      {1027, 0x13EF79E0u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, data.data(), c.length) ^ 0xFFFFFFFFu, c.crc) << c.length;
}

}  // namespace
}  // namespace xrt::test

namespace xrt::test {
namespace {

// Registration over a hand-made area: the last record with a function wins
// and a record naming the symbol without one changes nothing.
TEST(RegisterSymbolsTest, LastFunctionWinsZeroChangesNothing) {
  ASSERT_TRUE(MemStart());
  auto* area = static_cast<SymbolRecord*>(MemAllocZero(8 * sizeof(SymbolRecord)));
  auto name = [&](int i, const char* n, uint8_t scope, uint32_t fn) {
    std::strcpy(area[i].name, n);
    area[i].scope = scope;
    area[i].pointer = fn;
  };
  name(2, "QOUT", SCOPE_PUBLIC, 11);
  name(4, "QOUT", SCOPE_PUBLIC, 12);
  name(5, "QOUT", SCOPE_PUBLIC, 0);
  name(6, "INITA", SCOPE_INIT, 13);
  RegisterSymbols(area, area + 8);
  DynSymbol* q = FindSymbol("QOUT");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->function, 12u);
  EXPECT_EQ(area[2].Symbol(), q);
  EXPECT_EQ(area[5].Symbol(), q);
  ASSERT_EQ(registry.initProcedures.size(), 1u);
  EXPECT_EQ(FindSymbol("INITA"), nullptr);
  ReleaseSymbols();
  MemShutdown();
}

}  // namespace
}  // namespace xrt::test
