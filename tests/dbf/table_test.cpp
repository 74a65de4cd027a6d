// DBF tables: navigation, values, append, pack and zap, memos, relations,
// events, and damaged files.
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db_fixture.h"
#include "dbf/internal.h"

namespace xrt::test {
namespace {

using Table = DbTest;

// A table of five records with N = 1..5.
// A number as STR(n, 6) shows it.
std::string Pad(int v) {
  std::string s = std::to_string(v);
  return std::string(6 - s.size(), ' ') + s;
}

void FiveRecords(DbTest& t) {
  t.Run({"DBCREATE('t', {{'N','N',4,0},{'C','C',3,0}})", "DBUSEAREA(.T., , 't')"});
  for (int i = 1; i <= 5; ++i) t.Run({"DBAPPEND()", "T->N := " + std::to_string(i)});
  t.Run({"DBCOMMIT()"});
}

TEST_F(Table, Navigation) {
  FiveRecords(*this);
  struct Case {
    const char* moves;
    const char* state;  // RECNO, BOF, EOF
  } cases[] = {
      {"DBGOTOP()", "1 .F. .F."},
      {"DBGOBOTTOM()", "5 .F. .F."},
      {"DBGOTO(0)", "6 .T. .T."},
      {"DBGOTO(6)", "6 .T. .T."},
      {"DBGOTO(3), DBSKIP(-1)", "2 .F. .F."},
      {"DBGOTOP(), DBSKIP(-1)", "1 .T. .F."},
      {"DBGOBOTTOM(), DBSKIP(1)", "6 .F. .T."},
      {"DBGOTOP(), DBSKIP(3)", "4 .F. .F."},
      {"DBGOTOP(), DBSKIP(10)", "6 .F. .T."},
      {"DBGOBOTTOM(), DBSKIP(-10)", "1 .T. .F."},
      {"DBGOTO(4), DBSKIP(0)", "4 .F. .F."},
      {"DBSETFILTER({|| T->N % 2 == 0}, 'N % 2 == 0'), DBGOTOP()", "2 .F. .F."},
      {"DBSKIP()", "4 .F. .F."},
      {"DBSKIP()", "6 .F. .T."},
      {"DBGOBOTTOM()", "4 .F. .F."},
      {"DBCLEARFILTER(), DBGOTO(2), DBDELETE(), SET(11, .T.), DBGOTOP(), DBSKIP()", "3 .F. .F."},
      {"DBSKIP(-1)", "1 .F. .F."},
      {"SET(11, .F.), DBGOTO(2), DBRECALL()", "2 .F. .F."},
  };
  for (const Case& c : cases) {
    Ev(c.moves);
    EXPECT_EQ(Ev("LTRIM(STR(RECNO())) + ' ' + IF(BOF(), '.T.', '.F.') + ' ' + IF(EOF(), '.T.', '.F.')"),
              std::string("C:") + c.state)
        << c.moves;
  }
  EXPECT_EQ(Ev("DELETED()"), "L:.F.");
  EXPECT_EQ(ErrorOf("DBGOTO('x')"), "DBFNTX/33/1020");
}

TEST_F(Table, EmptyTable) {
  Run({"DBCREATE('t', {{'C','C',3,0}})", "DBUSEAREA(.T., , 't')"});
  EXPECT_EQ(Ev("STR(RECNO()) + STR(LASTREC())"), "C:      1         0");
  EXPECT_EQ(Ev("BOF() .AND. EOF()"), "L:.T.");
  EXPECT_EQ(Ev("T->C"), "C:   ");
  EXPECT_EQ(Ev("T->C := 'x'"), "C:x");  // the phantom record takes nothing
  EXPECT_EQ(Ev("T->C"), "C:   ");
  EXPECT_EQ(Bytes("t.dbf").size(), 32u + 32 + 2 + 1);
}

TEST_F(Table, ValuesAndTheirErrors) {
  Run({"DBCREATE('t', {{'N','N',4,1},{'C','C',3,0},{'D','D',8,0},{'L','L',1,0}})", "DBUSEAREA(.T., , 't')",
       "DBAPPEND()"});
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {"T->N := 12.34", "N:12.34"}, {"T->N", "N:12.3"},          {"T->C := 'abcdef'", "C:abcdef"},
      {"T->C", "C:abc"},            {"T->L := .T.", "L:.T."},    {"T->L", "L:.T."},
      {"VALTYPE(T->D := DATE() - 3)", "C:D"},
      {"T->D == DATE() - 3", "L:.T."},
      {"VALTYPE(T->D := CTOD(''))", "C:D"},
      {"EMPTY(T->D)", "L:.T."},
  };
  for (const Case& c : cases) EXPECT_EQ(Ev(c.text), c.value) << c.text;
  EXPECT_EQ(ErrorOf("T->N := 12345"), "DBFNTX/34/1021");
  EXPECT_EQ(Ev("FIELDGET(1)"), "N:0");  // asterisks read as 0
  Ev("T->N := 5");
  EXPECT_EQ(ErrorOf("T->N := 'x'"), "DBFNTX/33/1020");
  EXPECT_EQ(ErrorOf("T->L := 1"), "DBFNTX/33/1020");
  EXPECT_EQ(Ev("T->N"), "N:5");
  Ev("DBCOMMIT()");
  std::vector<uint8_t> b = Bytes("t.dbf");
  const size_t rec = 32 + 4 * 32 + 2;
  EXPECT_EQ(std::string(b.begin() + rec, b.begin() + rec + 17), "  5.0abc        T");
}

TEST_F(Table, PackAndZap) {
  FiveRecords(*this);
  Run({"DBGOTO(2)", "DBDELETE()", "DBGOTO(4)", "DBDELETE()", "DBCOMMIT()"});
  const size_t before = Bytes("t.dbf").size();
  Ev("DBPACK()");
  EXPECT_EQ(Ev("LASTREC()"), "N:3");
  Ev("LASTERR := ''");
  Ev("DBEVAL({|| LASTERR := LASTERR + LTRIM(STR(T->N))})");
  EXPECT_EQ(Ev("LASTERR"), "C:135");
  EXPECT_EQ(Bytes("t.dbf").size(), before);  // shortened by the next header write
  Ev("DBCOMMIT()");
  EXPECT_EQ(Bytes("t.dbf").size(), before - 2 * 8);
  Ev("DBZAP()");
  Ev("DBCLOSEAREA()");
  EXPECT_EQ(Bytes("t.dbf").size(), 32u + 2 * 32 + 2 + 1);
  Run({"DBUSEAREA(.T., , 't', , .T.)"});
  EXPECT_EQ(ErrorOf("DBPACK()"), "DBFNTX/37/1023");
  EXPECT_EQ(ErrorOf("DBAPPEND(), T->N := 1"), "none");
  EXPECT_EQ(Ev("LASTREC()"), "N:1");
}

// Reads in random order (the block cache), in sequence both ways (the read
// window) and writes, appends and a pack between them: every read gives the
// record the model holds. Records of 67 bytes straddle the cache's blocks.
TEST_F(Table, ReadCachesFollowEveryWrite) {
  Run({"DBCREATE('t', {{'N','N',6,0},{'C','C',60,0}})", "DBUSEAREA(.T., , 't')"});
  std::vector<int> model;  // N of record i + 1
  auto text = [](int v) { return "REPLICATE(CHR(" + std::to_string(65 + v % 26) + "), 60)"; };
  auto put = [&](int v) { Run({"T->N := " + std::to_string(v), "T->C := " + text(v)}); };
  auto check = [&](size_t n, const char* how) {
    const int v = model[n - 1];
    EXPECT_EQ(Ev("STR(T->N, 6) + IF(T->C == " + text(v) + ", 'y', 'n')"), "C:" + Pad(v) + "y")
        << how << " record " << n;
  };
  for (int i = 0; i < 300; ++i) {
    Run({"DBAPPEND()"});
    put(i);
    model.push_back(i);
  }
  Run({"DBCOMMIT()"});
  uint64_t seed = 12345;
  auto next = [&](uint64_t bound) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return (seed >> 33) % bound;
  };
  for (int step = 0; step < 1500; ++step) {
    const uint64_t op = next(100);
    // Half the moves stay among the first 30 records, so that reads meet
    // the records written before them while the caches still hold them.
    const size_t n = 1 + next(op % 2 ? model.size() : std::min<size_t>(model.size(), 30));
    if (op < 55) {  // random read
      Run({"DBGOTO(" + std::to_string(n) + ")"});
      check(n, "random");
    } else if (op < 80) {  // write
      const int v = static_cast<int>(next(900000));
      Run({"DBGOTO(" + std::to_string(n) + ")"});
      put(v);
      model[n - 1] = v;
      if (op < 58) Run({"DBCOMMIT()"});
    } else if (op < 88) {  // runs in sequence, forward and backward
      Run({"DBGOTO(" + std::to_string(n) + ")"});
      for (size_t k = n; k <= model.size() && k < n + 40; ++k, Run({"DBSKIP()"})) check(k, "forward");
      Run({"DBGOTO(" + std::to_string(n) + ")"});
      for (size_t k = n; k >= 1 && k + 40 > n; --k, Run({"DBSKIP(-1)"})) check(k, "backward");
    } else if (op < 97) {  // append
      const int v = static_cast<int>(next(900000));
      Run({"DBAPPEND()"});
      put(v);
      model.push_back(v);
    } else {  // delete a few and pack
      for (int k = 0; k < 3; ++k) {
        const size_t m = 1 + next(model.size());
        Run({"DBGOTO(" + std::to_string(m) + ")", "DBDELETE()"});
        model[m - 1] = -1;
      }
      Run({"DBPACK()"});
      std::erase(model, -1);
    }
  }
  Run({"DBCLOSEAREA()", "DBUSEAREA(.T., , 't')"});
  EXPECT_EQ(Ev("LASTREC()"), "N:" + std::to_string(model.size()));
  for (size_t n = model.size(); n >= 1; n -= 7) {
    Run({"DBGOTO(" + std::to_string(n) + ")"});
    check(n, "reopened");
    if (n <= 7) break;
  }
}

TEST_F(Table, AppendWritesAtColdExclusiveAndAtOnceShared) {
  Run({"DBCREATE('t', {{'C','C',3,0}})", "DBUSEAREA(.T., , 't')", "DBAPPEND()"});
  const size_t empty = 32 + 32 + 2 + 1;
  EXPECT_EQ(Bytes("t.dbf").size(), empty);
  Run({"DBGOTOP()"});
  EXPECT_EQ(Bytes("t.dbf").size(), empty - 1 + 4);
  Run({"DBCLOSEAREA()", "DBUSEAREA(.T., , 't', , .T.)", "DBAPPEND()"});
  EXPECT_EQ(Bytes("t.dbf").size(), empty - 1 + 8);
  EXPECT_EQ(Ev("DBRLOCKLIST()"), "A:{N:2}");
  Run({"DBUNLOCK()"});
  EXPECT_EQ(ErrorOf("T->C := 'x'"), "DBFNTX/38/1022");
  EXPECT_EQ(Ev("RLOCK()"), "L:.T.");
  EXPECT_EQ(ErrorOf("T->C := 'x'"), "none");
  Run({"DBCLOSEAREA()", "DBUSEAREA(.T., , 't', , , .T.)"});
  EXPECT_EQ(ErrorOf("DBAPPEND()"), "DBFNTX/39/1025");
  EXPECT_EQ(ErrorOf("T->C := 'y'"), "DBFNTX/39/1025");
  EXPECT_EQ(Ev("LASTREC()"), "N:2");
}

// Records appended to an exclusive table may be held back, but every one
// of these reaches the file with them, and the header never counts more
// records than the file holds.
TEST_F(Table, AppendedRecordsReachTheFileBeforeAnythingElse) {
  const char* triggers[] = {"DBCOMMIT()", "DBGOTO(1)", "DBSKIP(0)", "DBGOTOP()", "DBCLOSEAREA()",
                            "DBUNLOCK()", "RLOCK()", "FLOCK()", "DBRLOCK(3)"};
  const size_t length = 8;
  for (const char* trigger : triggers) {
    Run({"DBCLOSEALL()", "DBCREATE('t', {{'N','N',4,0},{'C','C',3,0}})", "DBUSEAREA(.T., , 't')"});
    for (int i = 1; i <= 3; ++i) Run({"DBAPPEND()", "T->N := " + std::to_string(i), "T->C := 'r" + std::to_string(i) + "'"});
    Run({"DBAPPEND()"});  // the third goes cold here; the fourth stays hot
    Run({trigger});
    const std::vector<uint8_t> bytes = Bytes("t.dbf");
    ASSERT_GE(bytes.size(), 32u);
    const size_t header = bytes[8] | bytes[9] << 8;
    ASSERT_GE(bytes.size(), header + 3 * length) << trigger;
    for (size_t i = 0; i < 3; ++i) {
      const std::string record(bytes.begin() + static_cast<std::ptrdiff_t>(header + i * length),
                               bytes.begin() + static_cast<std::ptrdiff_t>(header + (i + 1) * length));
      EXPECT_EQ(record, "    " + std::to_string(i + 1) + "r" + std::to_string(i + 1) + " ") << trigger;
    }
    const uint32_t count = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t{bytes[7]} << 24;
    EXPECT_LE(header + count * length, bytes.size()) << trigger;
  }
}

// Appends after a pack land on bytes the pack left behind the last record;
// reading them back finds the new records, also across buffer refills.
TEST_F(Table, AppendedRecordsReadBackAfterPackAndManyAppends) {
  FiveRecords(*this);
  Run({"DBGOTO(2)", "DBDELETE()", "DBGOTO(4)", "DBDELETE()", "DBPACK()", "DBGOTO(3)"});
  EXPECT_EQ(Ev("T->N"), "N:5");  // read through the window, which also covers the bytes left behind
  Run({"DBAPPEND()", "T->N := 7", "DBAPPEND()", "T->N := 8"});
  EXPECT_EQ(Ev("T->(DBGOTO(4), N)"), "N:7");
  EXPECT_EQ(Ev("T->(DBGOTO(5), N)"), "N:8");
  Ev("AEVAL(ARRAY(9000), {|x, i| DBAPPEND(), T->N := i % 10000, T->C := STR(i % 1000, 3)})");
  EXPECT_EQ(Ev("LASTREC()"), "N:9005");
  Ev("LASTERR := 0");
  Ev("DBEVAL({|| LASTERR += IF(T->N == RECNO() - 5 .AND. T->C == STR((RECNO() - 5) % 1000, 3), 1, 0)}, "
     "{|| RECNO() > 5})");
  EXPECT_EQ(Ev("LASTERR"), "N:9000");
  Run({"DBCLOSEAREA()", "DBUSEAREA(.T., , 't')"});
  EXPECT_EQ(Ev("LASTREC()"), "N:9005");
  EXPECT_TRUE(DbfVerify(Dbf(CurrentArea())));
}

// Memo placement: appended after filler, rewritten in place when the new
// text fits in one block and the field has one.
TEST_F(Table, MemoRules) {
  Run({"DBCREATE('mt', {{'TXT','M',10,0}})", "DBUSEAREA(.T., , 'mt')", "DBAPPEND()"});
  auto blockOf = [&] {
    Ev("DBCOMMIT()");
    std::vector<uint8_t> b = Bytes("mt.dbf");
    return std::string(b.begin() + 32 + 32 + 2 + 1, b.begin() + 32 + 32 + 2 + 11);
  };
  auto nextFree = [&] {
    std::vector<uint8_t> b = Bytes("mt.dbt");
    return b[0] | b[1] << 8;
  };
  EXPECT_EQ(Ev("MT->TXT := REPLICATE('a', 1000)"), "C:" + std::string(1000, 'a'));
  EXPECT_EQ(blockOf(), "         2");
  EXPECT_EQ(nextFree(), 4);
  EXPECT_EQ(Bytes("mt.dbt").size(), 1024u + 1000 + 2);  // the end mark, doubled
  Ev("MT->TXT := REPLICATE('b', 500)");
  EXPECT_EQ(blockOf(), "         2");
  EXPECT_EQ(Ev("LEN(MT->TXT)"), "N:500");
  Ev("MT->TXT := REPLICATE('c', 100)");
  Ev("MT->TXT := REPLICATE('d', 511)");
  EXPECT_EQ(blockOf(), "         4");  // 2026 bytes: filler to 2048, then block 4
  EXPECT_EQ(Ev("MT->TXT == REPLICATE('d', 511)"), "L:.T.");
  Ev("MT->TXT := ''");
  EXPECT_EQ(blockOf(), "          ");
  EXPECT_EQ(Ev("MT->TXT"), "C:");
  Ev("MT->TXT := 'x'");
  Ev("DBZAP()");
  EXPECT_EQ(Bytes("mt.dbt").size(), 512u);
  Ev("DBCLOSEAREA()");
  // Eight blanks and the digits 1 and 2 are block 12.
  uint8_t field[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '1', '2'};
  EXPECT_EQ(MemoBlockOf(field, 10), 12u);
}

TEST_F(Table, RelationsAreLazyAndChain) {
  // Tables RA, RB, RC; record i of each holds K = 10 i + 0, 1, 2.
  for (int t = 0; t < 3; ++t) {
    const std::string name = std::string("R") + static_cast<char>('A' + t);
    Run({"DBCREATE('" + name + "', {{'K','N',3,0}})", "DBUSEAREA(.T., , '" + name + "')"});
    for (int i = 1; i <= 3; ++i) Run({"DBAPPEND()", name + "->K := " + std::to_string(i * 10 + t)});
    Ev("DBCOMMIT()");
  }
  Run({"DBSELECTAREA('RB')", "DBSETRELATION('RC', {|| 4 - RB->K / 10}, '4 - K / 10')", "DBSELECTAREA('RA')",
       "DBSETRELATION('RB', {|| RA->K / 10}, 'K / 10')", "DBSETRELATION(2, {|| 1}, '1')"});
  EXPECT_EQ(Ev("DBRELATION(1)"), "C:K / 10");
  EXPECT_EQ(Ev("DBRELATION(5)"), "C:");
  EXPECT_EQ(Ev("DBRSELECT(2)"), "N:2");
  Ev("DBGOTO(2)");
  EXPECT_EQ(Ev("RC->K"), "N:22");  // C resolves through B, which moves first
  EXPECT_EQ(Ev("RB->(RECNO())"), "N:1");  // the second relation into B came last
  Ev("DBGOBOTTOM()");
  Ev("DBSKIP()");
  EXPECT_EQ(Ev("RB->(EOF())"), "L:.T.");
  EXPECT_EQ(ErrorOf("DBSETRELATION('RA', {|| 1})"), "DBCMD/1/1013");
  EXPECT_EQ(ErrorOf("DBSETRELATION(9, {|| 1})"), "DBCMD/1/1004");
  Run({"DBSELECTAREA('RB')", "DBCLOSEAREA()", "DBSELECTAREA('RA')"});
  EXPECT_EQ(Ev("DBRELATION(1)"), "C:");
  Run({"RC->(DBGOTO(2))", "DBCLEARRELATION()", "DBGOTO(1)"});
  EXPECT_EQ(Ev("RC->(RECNO())"), "N:2");
}

TEST_F(Table, EventsApplyToTheNextTableOnly) {
  Run({"DBCREATE('t', {{'C','C',3,0}})", "LASTERR := ''",
       "DBSETEVENTS({|| LASTERR += 'o'}, {|| LASTERR += 'c'}, {|| LASTERR += 'a'}, {|| LASTERR += 'w'}, "
       "{|| LASTERR += 'd'}, , , {|| LASTERR += 'g'})",
       "DBUSEAREA(.T., , 't')", "DBAPPEND()", "DBCOMMIT()", "DBGOTOP()", "T->C := 'x'", "DBGOTOP()",
       "DBDELETE()", "DBGOTOP()", "DBCLOSEAREA()", "DBUSEAREA(.T., , 't')", "DBCLOSEAREA()"});
  EXPECT_EQ(Ev("LASTERR"), "C:ogagwgdgc");
}

// Damaged tables: each is refused with the corruption error, nothing is
// written, and nothing is read outside the file.
TEST_F(Table, DamagedTablesAreRefused) {
  Run({"DBCREATE('good', {{'NAME','C',5,0},{'N','N',3,0},{'M','M',10,0}})", "DBUSEAREA(.T., , 'good')",
       "DBAPPEND()", "GOOD->NAME := 'ab'", "GOOD->M := 'memo'", "DBCLOSEAREA()"});
  const std::vector<uint8_t> good = Bytes("good.dbf");
  const std::vector<uint8_t> memo = Bytes("good.dbt");
  struct Case {
    const char* id;
    void (*damage)(std::vector<uint8_t>&);
  } cases[] = {
      {"short header", [](std::vector<uint8_t>& b) { b.resize(20); }},
      {"version 0x30", [](std::vector<uint8_t>& b) { b[0] = 0x30; }},
      {"header length past the file", [](std::vector<uint8_t>& b) { b[8] = 0xFF; b[9] = 0x7F; }},
      {"header length too small", [](std::vector<uint8_t>& b) { b[8] = 40; b[9] = 0; }},
      {"record length disagrees", [](std::vector<uint8_t>& b) { b[10] = 7; }},
      {"record count past the file", [](std::vector<uint8_t>& b) { b[4] = 200; }},
      {"unknown field type", [](std::vector<uint8_t>& b) { b[32 + 11] = 'Q'; }},
      {"zero field length", [](std::vector<uint8_t>& b) { b[64 + 16] = 0; }},
      {"field length past the record", [](std::vector<uint8_t>& b) { b[64 + 16] = 200; }},
      {"name without NUL", [](std::vector<uint8_t>& b) { for (int i = 0; i < 11; ++i) b[32 + i] = 'X'; }},
      {"empty name", [](std::vector<uint8_t>& b) { b[32] = 0; }},
      {"memo of width 4", [](std::vector<uint8_t>& b) { b[96 + 16] = 4; b[10] = 13; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    WriteBytes("bad.dbf", bad);
    WriteBytes("bad.dbt", memo);
    EXPECT_EQ(ErrorOf("DBUSEAREA(.T., , 'bad')"), "DBFNTX/32/1012") << c.id;
    EXPECT_EQ(Ev("USED()"), "L:.F.") << c.id;
    EXPECT_EQ(Bytes("bad.dbf"), bad) << c.id;
  }
  // A memo block beyond the memo file.
  std::vector<uint8_t> bad = good;
  const size_t field = 32 + 3 * 32 + 2 + 1 + 5 + 3;
  std::memcpy(&bad[field], "     99999", 10);
  WriteBytes("bad.dbf", bad);
  WriteBytes("bad.dbt", memo);
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., , 'bad'), BAD->M"), "DBFNTX/32/1012");
  Ev("DBCLOSEALL()");
  // A memo with no end mark reads what the file holds.
  std::vector<uint8_t> cut = memo;
  cut.resize(1024 + 3);  // "mem", no mark
  WriteBytes("good.dbt", cut);
  EXPECT_EQ(Ev("DBUSEAREA(.T., , 'good'), GOOD->M"), "C:mem");
  // Padding after the 0x0D mark, as other tools write it, is accepted.
  Ev("DBCLOSEALL()");
  const size_t descriptors = 32 + 3 * 32 + 1, header = descriptors + 263, records = good.size() - descriptors - 1;
  std::vector<uint8_t> padded(header + records, 0);
  for (size_t i = 0; i < descriptors; ++i) padded[i] = good[i];
  for (size_t i = 0; i < records; ++i) padded[header + i] = good[descriptors + 1 + i];
  padded[8] = static_cast<uint8_t>(header);
  padded[9] = static_cast<uint8_t>(header >> 8);
  WriteBytes("pad.dbf", padded);
  WriteBytes("pad.dbt", memo);
  EXPECT_EQ(Ev("DBUSEAREA(.T., , 'pad'), PAD->NAME + PAD->M"), "C:ab   memo");
}

// Names that name no file and structures that cannot be stored are
// refused with the reason, and nothing is created.
TEST_F(Table, CreationRefusesWhatCannotBeStored) {
  Run({"MANY := {}", "AEVAL(ARRAY(2100), {|x, i| AADD(MANY, {'F' + LTRIM(STR(i)), 'C', 1, 0})})"});
  struct Case {
    const char* id;
    const char* call;
    const char* error;
    const char* description;  // part of the description, "" any
  } cases[] = {
      {"empty name", "DBCREATE('', {{'A','C',1,0}})", "DBCMD/1/1005", ""},
      {"blank name", "DBCREATE('   ', {{'A','C',1,0}})", "DBCMD/1/1005", ""},
      {"NUL in the name", "DBCREATE('ab' + CHR(0) + 'cd', {{'A','C',1,0}})", "DBCMD/1/1005", ""},
      {"open no name", "DBUSEAREA(.T., , '')", "DBCMD/1/1005", ""},
      {"open NUL in the name", "DBUSEAREA(.T., , 'ab' + CHR(0) + 'cd')", "DBCMD/1/1005", ""},
      {"too many fields", "DBCREATE('many', MANY)", "", "2046 fields"},
  };
  for (const Case& c : cases) {
    if (*c.error) {
      EXPECT_EQ(ErrorOf(c.call), c.error) << c.id;
    }
    Ev("LASTERR := ''");
    Ev("ERRORBLOCK({|e| LASTERR := e:DESCRIPTION, BREAK(e)})");
    Ev(c.call);
    const std::string description = Ev("LASTERR");
    (void)ErrorOf("NIL");  // the fixture's error block again
    EXPECT_NE(description.find(c.description), std::string::npos) << c.id << ": " << description;
    Run({"DBCLOSEALL()"});
  }
  for (const char* file : {".dbf", "ab.dbf", "many.dbf"})
    EXPECT_FALSE(std::filesystem::exists(folder_ + file)) << file;
}

// Records a program wrote past the header's count before it ended (its
// header rewrite never came) belong to the table in every mode: both modes
// count them, and an exclusive append goes after them.
TEST_F(Table, RecordsPastTheHeaderCountAreKept) {
  struct Case {
    const char* id;
    bool shared;
  } cases[] = {{"exclusive", false}, {"shared", true}};
  for (const Case& c : cases) {
    Run({"DBCREATE('lr', {{'N','N',8,0}})", "DBUSEAREA(.T., , 'lr')"});
    for (int i = 1; i <= 63; ++i) Run({"DBAPPEND()", "LR->N := " + std::to_string(i)});
    Run({"DBCLOSEAREA()"});
    std::vector<uint8_t> b = Bytes("lr.dbf");
    b[4] = 3;  // the header says 3 records; 63 are in the file
    b[5] = b[6] = b[7] = 0;
    WriteBytes("lr.dbf", b);
    const std::string use = std::string("DBUSEAREA(.T., , 'lr', , ") + (c.shared ? ".T." : ".F.") + ")";
    Run({use});
    EXPECT_EQ(Ev("LASTREC()"), "N:63") << c.id;
    Run({"DBAPPEND()", "LR->N := 64", "DBCLOSEAREA()", "DBUSEAREA(.T., , 'lr', , .F.)"});
    EXPECT_EQ(Ev("LASTREC()"), "N:64") << c.id;
    EXPECT_EQ(Ev("(DBGOTO(63), LR->N)"), "N:63") << c.id;
    EXPECT_EQ(Ev("(DBGOTO(64), LR->N)"), "N:64") << c.id;
    EXPECT_EQ(Bytes("lr.dbf")[4], 64) << c.id << ": the header is corrected";
    Run({"DBCLOSEAREA()"});
  }
}

// A child appends and commits; killed in the middle, the table reopens and
// holds every committed record.
TEST_F(Table, KilledWriterLosesNoCommittedRecord) {
  Run({"DBCREATE('kw', {{'N','N',8,0},{'C','C',20,0}})"});
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    Ev("DBUSEAREA(.T., , 'kw')");
    for (int i = 1;; ++i) {
      Run({"DBAPPEND()", "KW->N := " + std::to_string(i), "KW->C := 'rec" + std::to_string(i) + "'", "DBCOMMIT()"});
      if (::write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  close(fds[1]);
  int committed = 0, n = 0;
  while (committed < 300 && ::read(fds[0], &n, sizeof n) == sizeof n) committed = n;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  while (::read(fds[0], &n, sizeof n) == sizeof n) committed = n;
  close(fds[0]);
  ASSERT_GE(committed, 300);
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., , 'kw')"), "none");
  const std::string count = Ev("LASTREC()");
  EXPECT_GE(std::stoi(count.substr(2)), committed);
  Ev("LASTERR := 0");
  Ev("DBEVAL({|| LASTERR += IF(KW->N == RECNO() .AND. TRIM(KW->C) == 'rec' + LTRIM(STR(RECNO())), 1, 0)})");
  EXPECT_EQ(Ev("LASTERR"), count);
  EXPECT_TRUE(DbfVerify(Dbf(CurrentArea())));
}

// A write or flush that fails at any point of an append and commit is
// reported as a write error, never as success; what was committed before
// stays, and the table opens and verifies once the disk works again.
TEST_F(Table, FailedWritesAndFlushesAreReportedAndLoseNothingCommitted) {
  for (const char* driver : {"DBFNTX", "DBFCDX"}) {
    // The operation's writes are counted on a run without faults; a fault
    // at any of them must fail the operation, one past them must not.
    uint64_t writes = 0;
    for (uint32_t n = 0; n == 0 || n <= writes + 1; ++n) {
      const std::string use = std::string("DBUSEAREA(.T., '") + driver + "', 'fw')";
      Run({std::string("DBCREATE('fw', {{'N','N',8,0},{'C','C',10,0},{'M','M',10,0}}, '") + driver + "')", use});
      for (int i = 1; i <= 3; ++i)
        Run({"DBAPPEND()", "FW->N := " + std::to_string(i), "FW->C := 'c" + std::to_string(i) + "'",
             "FW->M := REPLICATE('m', 600 * " + std::to_string(i) + ")"});
      Run({"DBCOMMIT()"});
      platform::fileFaults.failWrite = n;
      const uint64_t before = platform::fileFaults.writes;
      const std::string e = ErrorOf("(DBAPPEND(), FW->N := 4, FW->M := REPLICATE('x', 700), DBCOMMIT())");
      if (n == 0) writes = platform::fileFaults.writes - before;
      ASSERT_GE(writes, 3u) << driver << ": the record, its memo and the header";
      platform::fileFaults = {};
      const std::string expected = n >= 1 && n <= writes ? std::string(driver) + "/24/1011" : "none";
      EXPECT_EQ(e, expected) << driver << " write " << n << " of " << writes;
      (void)ErrorOf("DBCLOSEALL()");
      EXPECT_EQ(ErrorOf(use), "none") << driver << " write " << n;
      EXPECT_EQ(Ev("(DBGOTO(3), STR(FW->N) + FW->C + STR(LEN(FW->M)))"), "C:       3c3              1800")
          << driver << " write " << n;
      EXPECT_TRUE(DbfVerify(Dbf(CurrentArea()))) << driver << " write " << n;
      Run({"DBCLOSEALL()"});
    }
    // A flush the system refuses fails the commit.
    Run({std::string("DBUSEAREA(.T., '") + driver + "', 'fw')", "DBGOTO(1)", "FW->C := 'changed'"});
    platform::fileFaults.failFlush = 1;
    EXPECT_EQ(ErrorOf("DBCOMMIT()"), std::string(driver) + "/24/1011");
    platform::fileFaults = {};
    Run({"DBCLOSEALL()"});
  }
}

}  // namespace
}  // namespace xrt::test
