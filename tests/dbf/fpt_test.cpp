// FPT memo files of the FXDBF family, and the copy and sort functions.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "db_fixture.h"
#include "dbf/internal.h"
#include "platform/cage.h"

namespace xrt::test {
namespace {

using Fpt = DbTest;
using Copy = DbTest;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void MemoTable(DbTest& t, const std::string& name = "f") {
  t.Run({"DBCREATE('" + name + "', {{'N','N',4,0},{'M','M',10,0},{'F','F',10,2}}, 'FXDBF')",
         "DBUSEAREA(.T., 'FXDBF', '" + name + "')", "DBAPPEND()"});
}

// Block placement: the new file, the first memo, in-place rewrites and moves.
TEST_F(Fpt, BlocksPlacedAndReused) {
  MemoTable(*this, "fp");
  std::vector<uint8_t> b = Bytes("fp.fpt");
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(Be32(b, 0), 16u);
  EXPECT_EQ(Be32(b, 4), 64u);
  EXPECT_EQ(std::string(b.begin() + 512, b.begin() + 521), "FlexFile3");
  EXPECT_EQ(Bytes("fp.dbf")[0], 0xF5);
  struct Case {
    int length;
    uint32_t block;     // where the memo lands
    uint32_t nextFree;  // the header's next free block after it
  } cases[] = {
      {100, 16, 18},  // ceil(108 / 64) = 2 blocks
      {120, 16, 18},  // 128 bytes: still 2 blocks, in place
      {121, 18, 21},  // 129 bytes: 3 blocks, moved
      {1, 18, 21},
      {10000, 21, 21 + 157},
  };
  for (const Case& c : cases) {
    Run({"FP->M := REPLICATE('m', " + std::to_string(c.length) + ")", "DBCOMMIT()"});
    b = Bytes("fp.fpt");
    const uint64_t at = uint64_t{c.block} * 64;
    ASSERT_GE(b.size(), at + 8) << c.length;
    EXPECT_EQ(Be32(b, 0), c.nextFree) << c.length;
    EXPECT_EQ(Be32(b, at), 1u) << c.length;
    EXPECT_EQ(Be32(b, at + 4), static_cast<uint32_t>(c.length)) << c.length;
    EXPECT_EQ(Ev("LEN(FP->M)"), "N:" + std::to_string(c.length)) << c.length;
  }
  EXPECT_EQ(Ev("(FP->M := '', LEN(FP->M))"), "N:0");
  EXPECT_EQ(Ev("(FP->F := -12.5, STR(FP->F, 7, 2))"), "C: -12.50");
  EXPECT_EQ(Ev("DBINFO(37) + STR(DBINFO(39), 3)"), "C:.fpt 64");
  EXPECT_EQ(Ev("RDDNAME()"), "C:FXDBF");
}

TEST_F(Fpt, ZapAndReopen) {
  MemoTable(*this, "fp");
  Run({"FP->M := 'kept text'", "FP->F := 3.25", "DBCLOSEAREA()", "DBUSEAREA(.T., 'FXDBF', 'fp')"});
  EXPECT_EQ(Ev("FP->M + STR(FP->F, 6, 2)"), "C:kept text  3.25");
  Run({"DBZAP()", "DBCLOSEAREA()"});
  std::vector<uint8_t> b = Bytes("fp.fpt");
  EXPECT_EQ(b.size(), 512u);
  EXPECT_EQ(Be32(b, 0), 8u);
  Run({"DBUSEAREA(.T., 'FXDBF', 'fp')", "DBAPPEND()", "FP->M := 'after zap'"});
  EXPECT_EQ(Ev("FP->M"), "C:after zap");
  EXPECT_EQ(Be32(Bytes("fp.fpt"), 8 * 64 + 4), 9u);
}

// Damaged FPT tables and memo files answer genCode 32, never a crash or a
// huge allocation; a memo header of another type reads as length 1.
TEST_F(Fpt, DamagedFiles) {
  MemoTable(*this, "fp");
  Run({"FP->M := 'hello'", "DBCLOSEAREA()"});
  const std::vector<uint8_t> table = Bytes("fp.dbf"), memo = Bytes("fp.fpt");
  struct Case {
    const char* id;
    void (*damage)(std::vector<uint8_t>& table, std::vector<uint8_t>& memo);
    const char* open;  // error of opening
    const char* read;  // error (or value) of reading the memo
  } cases[] = {
      {"version 0x83 refused", [](auto& t, auto&) { t[0] = 0x83; }, "DBFNTX/32/1012", ""},
      {"block size 0", [](auto&, auto& m) { m[6] = m[7] = 0; }, "DBFNTX/32/1012", ""},
      {"length beyond the file", [](auto&, auto& m) { m[16 * 64 + 4] = 0x7F; }, "none", "DBFNTX/32/1012"},
      {"length of 4 GiB", [](auto&, auto& m) { std::fill(m.begin() + 16 * 64 + 4, m.begin() + 16 * 64 + 8, 0xFF); },
       "none", "DBFNTX/32/1012"},
      {"block beyond the file", [](auto&, auto& m) { m.resize(16 * 64); }, "none", "DBFNTX/32/1012"},
      {"memo of type 0", [](auto&, auto& m) { m[16 * 64 + 3] = 0; }, "none", "C:h"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t = table, m = memo;
    c.damage(t, m);
    WriteBytes("dd.dbf", t);
    WriteBytes("dd.fpt", m);
    std::string opened = ErrorOf("DBUSEAREA(.T., 'FXDBF', 'dd')");
    // The subsystem is the default driver's name when the open fails early.
    if (opened != "none") opened = "DBFNTX" + opened.substr(opened.find('/'));
    EXPECT_EQ(opened, c.open) << c.id;
    if (opened != "none") continue;
    std::string read = ErrorOf("LEN(DD->M)");
    if (read == "none") read = Ev("DD->M");
    else read = "DBFNTX" + read.substr(read.find('/'));
    EXPECT_EQ(read, c.read) << c.id;
    Run({"DBCLOSEAREA()"});
  }
  // Stored text longer than a string may be (2^31 bytes, all in the file,
  // which is extended sparsely) is a string overflow, known from the header.
  std::vector<uint8_t> m = memo;
  std::fill(m.begin() + 16 * 64 + 4, m.begin() + 16 * 64 + 8, 0);
  m[16 * 64 + 4] = 0x80;
  WriteBytes("dd.dbf", table);
  WriteBytes("dd.fpt", m);
  std::filesystem::resize_file(folder_ + "dd.fpt", 16 * 64 + 8 + (uint64_t{1} << 31));
  Run({"DBUSEAREA(.T., 'FXDBF', 'dd')"});
  const std::string overflow = ErrorOf("LEN(DD->M)");
  EXPECT_EQ(overflow.substr(overflow.find('/')), "/3/1012");
  Run({"DBCLOSEAREA()"});

  // A next-free block inside the file header is not written over.
  m = memo;
  m[0] = m[1] = m[2] = 0;
  m[3] = 2;
  WriteBytes("dd.dbf", table);
  WriteBytes("dd.fpt", m);
  Run({"DBUSEAREA(.T., 'FXDBF', 'dd')"});
  const std::string e = ErrorOf("DD->M := REPLICATE('z', 200)");
  EXPECT_EQ(e.substr(e.find('/')), "/32/1012");
  EXPECT_EQ(Bytes("dd.fpt"), m);
}

// A table of customers for the copy and sort functions.
}  // namespace
void People(DbTest& t, const char* driver) {
  t.Run({std::string("DBCREATE('p', {{'NAME','C',10,0},{'BAL','N',8,2},{'NOTE','M',10,0}}, '") + driver + "')",
         std::string("DBUSEAREA(.T., '") + driver + "', 'p')"});
  const char* rows[][3] = {{"Pablo", "-5", "pa"}, {"Ana", "12.5", "an"}, {"\xD1" "ame", "0", ""},
                           {"Nuria", "-20", "nu"}, {"Ana", "3", "an2"}, {"Olga", "7", "ol"}};
  for (auto& r : rows)
    t.Run({"DBAPPEND()", std::string("P->NAME := '") + r[0] + "'", std::string("P->BAL := ") + r[1],
           std::string("P->NOTE := '") + r[2] + "'"});
  t.Run({"DBCOMMIT()"});
}

namespace {
std::string Listing(DbTest& t, const char* table, const char* driver) {
  t.Run({std::string("DBUSEAREA(.T., '") + driver + "', '" + table + "', 'LS')", "LIST_ := ''",
         "DBEVAL({|| LIST_ += TRIM(LS->NAME) + ':' + LTRIM(STR(LS->BAL)) + ':' + LS->NOTE + ' '})", "DBCLOSEAREA()",
         "DBSELECTAREA('P')"});
  return t.Ev("TRIM(LIST_)");
}

TEST_F(Copy, SortedCopies) {
  for (const char* driver : {"DBFNTX", "DBFCDX", "DBF"}) {
    People(*this, driver);
    struct Case {
      const char* call;
      const char* listing;
    } cases[] = {
        // Equal names keep their record order; the collation puts Ñ after N.
        {"__DBSORT('s', {'NAME'})", "Ana:12.50:an Ana:3.00:an2 Nuria:-20.00:nu \xD1" "ame:0.00: Olga:7.00:ol Pablo:-5.00:pa"},
        {"__DBSORT('s', {'NAME /D', 'BAL'})",
         "Pablo:-5.00:pa Olga:7.00:ol \xD1" "ame:0.00: Nuria:-20.00:nu Ana:3.00:an2 Ana:12.50:an"},
        // Negative numbers sort below positive ones.
        {"__DBSORT('s', {'BAL'})", "Nuria:-20.00:nu Pablo:-5.00:pa \xD1" "ame:0.00: Ana:3.00:an2 Olga:7.00:ol Ana:12.50:an"},
        {"__DBSORT('s', {'bal/d'}, {|| P->BAL > 0})", "Ana:12.50:an Olga:7.00:ol Ana:3.00:an2"},
        {"__DBSORT('s', {'NAME'}, , , 3)", "Ana:12.50:an \xD1" "ame:0.00: Pablo:-5.00:pa"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Ev(std::string("(") + c.call + ", DBCLOSEAREA(), DBUSEAREA(.T., '" + driver + "', 'p'))"), "U:NIL")
          << driver << " " << c.call;
      EXPECT_EQ(Listing(*this, "s", driver), std::string("C:") + c.listing) << driver << " " << c.call;
    }
    EXPECT_EQ(ErrorOf("__DBSORT('s', {'NOSUCH'})"), "DBCMD/1/1005");
    EXPECT_EQ(ErrorOf("__DBSORT('s', {'NOTE'})"), "DBCMD/1/1005");
    EXPECT_EQ(ErrorOf("__DBSORT('s', {'NAME/X'})"), "DBCMD/1/1005");
    EXPECT_EQ(Ev("LASTREC()"), "N:6");  // the source is unchanged
    Run({"DBCLOSEALL()"});
  }
}

std::string ErrorReport() {
  std::ifstream in(TestFolder() + "Error.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A sort that does not fit in memory ends the program with its fatal text,
// not a crash: the cage is filled first, leaving 512 KiB for everything but
// the sorted items.
TEST_F(Copy, ASortThatDoesNotFitEndsWithItsFatalText) {
  People(*this, "DBF");
  auto fillAndSort = [this] {
    const uint32_t reserve = platform::CageAlloc(512u << 10);
    for (uint32_t size = 64u << 20; size >= 16;)
      if (!platform::CageAlloc(size)) size /= 2;
    platform::CageFree(reserve);
    (void)Ev("__DBSORT('s', {'NAME'})");
    std::exit(0);
  };
  EXPECT_EXIT(fillAndSort(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(ErrorReport().find("Swap no implementado."), std::string::npos) << ErrorReport();
  // With nothing left at all, the fatal error's own report and the exit
  // sequence run out too; the process still ends with its code, no crash.
  auto fillAndCompile = [this] {
    for (uint32_t size = 64u << 20; size >= 16;)
      if (!platform::CageAlloc(size)) size /= 2;
    (void)Ev("LEN('abc')");
    std::exit(0);
  };
  EXPECT_EXIT(fillAndCompile(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(ErrorReport().find("Error no recuperable 5304"), std::string::npos) << ErrorReport();
}

TEST_F(Copy, CopyToAndAppendFrom) {
  People(*this, "DBFNTX");
  EXPECT_EQ(Ev("(__DBCOPY('c', , {|| P->BAL < 5}), LASTREC())"), "N:6");
  EXPECT_EQ(Listing(*this, "c", "DBFNTX"), "C:Pablo:-5.00:pa \xD1" "ame:0.00: Nuria:-20.00:nu Ana:3.00:an2");
  Run({"__DBCOPY('c2', {'bal', 'NAME'}, , , , 2)"});
  EXPECT_EQ(Ev("(DBUSEAREA(.T., , 'c2', 'LS'), FCOUNT() * 100 + LASTREC())"), "N:201");
  EXPECT_EQ(Ev("FIELDNAME(1) + TRIM(LS->NAME)"), "C:BALAna");
  Run({"DBCLOSEAREA()", "DBSELECTAREA('P')"});
  // Append from another table: fields matched by name, the rest left blank;
  // deleted records stay deleted.
  Run({"DBCREATE('o', {{'NAME','C',4,0},{'X','L',1,0},{'NOTE','M',10,0}}, 'DBFCDX')",
       "DBUSEAREA(.T., 'DBFCDX', 'o')", "DBAPPEND()", "O->NAME := 'Zoe'", "O->NOTE := 'zz'", "DBAPPEND()",
       "O->NAME := 'Del'", "DBDELETE()", "DBCLOSEAREA()", "DBSELECTAREA('P')"});
  EXPECT_EQ(Ev("(__DBAPP('o', , , , , , , 'DBFCDX'), LASTREC())"), "N:8");
  EXPECT_EQ(Ev("(DBGOTO(7), TRIM(P->NAME) + P->NOTE + STR(P->BAL, 5, 2))"), "C:Zoezz 0.00");
  EXPECT_EQ(Ev("(DBGOTO(8), DELETED())"), "L:.T.");
  EXPECT_EQ(ErrorOf("__DBAPP('nosuch')"), "DBFNTX/21/1001");
}

}  // namespace
}  // namespace xrt::test
