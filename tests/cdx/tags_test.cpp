// Tags through the driver: creation, navigation, seeks, scopes, order
// information, key maintenance with splits, files and the directory,
// production files, pack and zap.
#include <filesystem>

#include "cdx_fixture.h"
#include "core/stack.h"
#include "rdd/rdd.h"

namespace xrt::test {
namespace {

using Tags = CdxTest;

// Table t: NAME C(10), N N(6), D date; names cycle through a small set so
// that keys repeat.
void Table(CdxTest& t, int records) {
  t.Run({"DBCREATE('t', {{'NAME','C',10,0},{'N','N',6,0},{'D','D',8,0}})"});
  t.Use("t");
  const char* names[] = {"pear", "apple", "fig", "kiwi", "lime", "date", "plum"};
  for (int i = 1; i <= records; ++i)
    t.Run({"DBAPPEND()", std::string("T->NAME := '") + names[i % 7] + "'", "T->N := " + std::to_string((i * 37) % 101 - 50),
           "T->D := STOD('20240101') + " + std::to_string(i % 13)});
  t.Run({"DBCOMMIT()"});
}

TEST_F(Tags, OrdersSeeksAndDescendingTags) {
  Table(*this, 14);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  EXPECT_EQ(Walk(), "1 8 5 12 2 9 3 10 4 11 7 14 6 13");
  EXPECT_EQ(WalkBack(), Walk());
  struct Case {
    const char* seek;
    bool found;
    int recno;
  } cases[] = {
      {"DBSEEK('fig')", true, 2},         {"DBSEEK('fig', .F., .T.)", true, 9},
      {"DBSEEK('f')", true, 2},           {"DBSEEK('figs')", false, 15},
      {"DBSEEK('figs', .T.)", false, 3},  {"DBSEEK('zebra', .T.)", false, 15},
      {"DBSEEK('a', .T.)", true, 1},      {"DBSEEK('plum', .F., .T.)", true, 13},
      {"DBSEEK('b', .T.)", false, 5},     {"DBSEEK('apple', .T., .T.)", true, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ev(c.seek), c.found ? "L:.T." : "L:.F.") << c.seek;
    EXPECT_EQ(Ev("RECNO()"), "N:" + std::to_string(c.recno)) << c.seek;
  }
  // A numeric tag and a descending date tag in the same file.
  ASSERT_EQ(Create(nullptr, "N", "N"), 0);
  Pending(nullptr, true);
  ASSERT_EQ(Create(nullptr, "D", "D"), 0);
  EXPECT_EQ(Info(9), "3");
  EXPECT_EQ(Info(12), ".T.");
  Ev("LASTERR := ''");
  Ev("DBGOTOP(), DBEVAL({|| LASTERR += DTOS(T->D) + ' '})");
  EXPECT_EQ(Ev("LEFT(LASTERR, 35)"), "C:20240113 20240112 20240111 20240110");
  ASSERT_EQ(Focus("N"), 0);
  Ev("LASTERR := ''");
  Ev("DBGOTOP(), DBEVAL({|| LASTERR += LTRIM(STR(T->N)) + ' '})");
  EXPECT_EQ(Ev("LASTERR"), "C:-47 -40 -37 -30 -20 -13 -10 -3 7 17 24 27 34 44 ");
  EXPECT_EQ(Ev("DBSEEK(-13)"), "L:.T.");
  EXPECT_EQ(Info(3), "6");  // key position
  EXPECT_EQ(Info(26), "14");  // key count
  EXPECT_EQ(Ev("DBSEEK(0, .T.), T->N"), "N:7");
  Verify();
}

TEST_F(Tags, ScopesAndSkipsAtTheirEdges) {
  Table(*this, 14);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  EXPECT_EQ(Info(39, "", "'d'"), "NIL");
  EXPECT_EQ(Info(40, "", "'kiwi'"), "NIL");
  EXPECT_EQ(Walk(), "5 12 2 9 3 10");
  EXPECT_EQ(WalkBack(), "5 12 2 9 3 10");
  EXPECT_EQ(Info(26), "6");
  EXPECT_EQ(Ev("DBGOBOTTOM(), DBSKIP(1), EOF()"), "L:.T.");
  EXPECT_EQ(Ev("DBGOTOP(), DBSKIP(-1), BOF() .AND. RECNO() == 5"), "L:.T.");
  EXPECT_EQ(Info(41), "d");
  EXPECT_EQ(Walk(), "1 8 5 12 2 9 3 10");
  EXPECT_EQ(Info(39, "", "'z'"), "NIL");  // top beyond bottom: empty range
  EXPECT_EQ(Walk(), "");
  EXPECT_EQ(Info(26), "0");
  EXPECT_EQ(Info(42), "kiwi");
  EXPECT_EQ(Walk(), "");
  EXPECT_EQ(Info(41), "z");
  // Descending tag with scopes: top is the greater bound.
  Pending(nullptr, true);
  ASSERT_EQ(Create(nullptr, "DNAME", "NAME"), 0);
  EXPECT_EQ(Info(39, "", "'l'"), "NIL");
  EXPECT_EQ(Info(40, "", "'e'"), "NIL");
  EXPECT_EQ(Walk(), "11 4 10 3 9 2");  // a key equal to the top over its length is inside
  EXPECT_EQ(Info(3), "0");              // on the phantom record
  // Position and moves by position.
  EXPECT_EQ(Info(3, "", "3"), "NIL");
  EXPECT_EQ(Ev("RECNO()"), "N:10");
  EXPECT_EQ(Info(3), "3");
  Verify();
}

TEST_F(Tags, OrderInformation) {
  Table(*this, 5);
  Pending("N > 0");
  ASSERT_EQ(Create("one", "A", "NAME", true), 0);
  for (const char* spec : {"one B N", "one C D", "two X NAME", "two Y UPPER(NAME)"}) {
    const std::string s(spec);
    const size_t a = s.find(' '), b = s.find(' ', a + 1);
    Pending(nullptr);  // additive
    ASSERT_EQ(Create(s.substr(0, a).c_str(), s.substr(a + 1, b - a - 1).c_str(), s.substr(b + 1).c_str()), 0);
  }
  struct Case {
    uint16_t code;
    const char* spec;
    const char* bag;
    const char* result;
  } cases[] = {
      {6, "Y", "two", "5"},     {6, "A", "one", "1"},    {5, "2", "one", "B"},    {7, "", "", "ONE"},
      {8, "", "", ".CDX"},      {9, "", "one", "3"},     {1, "A", "one", "N > 0"}, {2, "Y", "two", "UPPER(NAME)"},
      {11, "A", "one", ".T."},  {11, "B", "one", ".F."}, {13, "A", "one", ".T."}, {13, "B", "one", ".F."},
      {5, "7", "one", ""},      {5, "Q", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Info(c.code, c.spec, "", c.bag), c.result) << c.code << " " << c.spec << " " << c.bag;
  // A number selects within the controlling file only.
  ASSERT_EQ(Focus("1"), 0);
  EXPECT_EQ(Info(5), "A");
  ASSERT_EQ(Focus("2", "two"), 0);
  EXPECT_EQ(Info(5), "Y");
  EXPECT_EQ(Info(6), "5");
  ASSERT_EQ(Focus("B", "one"), 0);
  EXPECT_EQ(Info(5), "B");
  EXPECT_EQ(Info(6), "2");
  ASSERT_EQ(Focus("0"), 0);
  EXPECT_EQ(Info(6), "0");
  EXPECT_EQ(Walk(), "1 2 3 4 5");
  Ev("DBGOTO(2)");
  EXPECT_EQ(Info(38, "A", "", "one"), "fig       ");
  Verify();
}

TEST_F(Tags, MaintenanceSplitsAndFrees) {
  Run({"DBCREATE('mt', {{'K','C',30,0},{'N','N',8,0}})"});
  Use("mt");
  ASSERT_EQ(Create(nullptr, "K", "K"), 0);
  ASSERT_EQ(Create(nullptr, "N", "N"), 0);
  Pending("N % 3 == 0");
  ASSERT_EQ(Create(nullptr, "C", "K"), 0);
  CdxFile* f = FileAt(D(), 0);
  const uint32_t root = f->tags[0]->root;
  // Appends split the root leaf, then leaves and interior nodes.
  for (int i = 1; i <= 600; ++i)
    Run({"DBAPPEND()", "MT->K := 'key " + std::to_string((i * 7919) % 1000) + " " + std::string(i % 5, 'x') + "'",
         "MT->N := " + std::to_string(i)});
  Ev("DBCOMMIT()");
  Verify();
  EXPECT_EQ(f->tags[0]->root, root);
  uint8_t node[kNodeSize];
  {
    CdxSpan span(D(), f);
    ASSERT_TRUE(ReadNode(f, root, node));
  }
  EXPECT_EQ(GetU16(node), kAttrRoot);  // now an interior root at the same offset
  // Changes move keys; a key unchanged touches nothing.
  for (int i = 1; i <= 600; i += 3)
    Run({"DBGOTO(" + std::to_string(i) + ")", "MT->K := 'moved " + std::to_string(i % 50) + "'",
         "MT->N := MT->N + 1"});
  Ev("DBCOMMIT()");
  Verify();
  const size_t size = Bytes("mt.cdx").size();
  Run({"DBGOTO(2)", "MT->K := MT->K", "DBCOMMIT()"});
  EXPECT_EQ(Bytes("mt.cdx").size(), size);
  Verify();
  // Moving every key to one end empties leaves, which go to the free list.
  ASSERT_EQ(Focus("K"), 0);
  for (int i = 1; i <= 600; ++i) Run({"DBGOTO(" + std::to_string(i) + ")", "MT->K := 'zz'"});
  Ev("DBCOMMIT()");
  Verify();
  uint8_t head[4];
  ASSERT_TRUE(CdxReadAt(f, 4, head, 4));
  EXPECT_NE(GetU32(head), 0u);
  EXPECT_EQ(Info(26), "600");
  EXPECT_EQ(Ev("DBSEEK('zz', .F., .T.), RECNO()"), "N:600");
}

TEST_F(Tags, CustomTagsTakeKeysByHand) {
  Table(*this, 6);
  Pending(nullptr, false, true);
  ASSERT_EQ(Create(nullptr, "HAND", "NAME"), 0);
  EXPECT_EQ(Walk(), "");
  Run({"DBGOTO(3)"});
  EXPECT_EQ(Info(36), ".T.");
  Run({"DBGOTO(5)"});
  EXPECT_EQ(Info(36, "", "'aaa'"), ".T.");
  EXPECT_EQ(Walk(), "5 3");
  Run({"DBGOTO(3)", "T->NAME := 'zzz'", "DBCOMMIT()"});  // not maintained
  EXPECT_EQ(Walk(), "5 3");
  EXPECT_EQ(Ev("DBSEEK('kiwi')"), "L:.T.");  // the key it was given
  EXPECT_EQ(Info(37), ".T.");
  EXPECT_EQ(Walk(), "5");
}

TEST_F(Tags, FilesAndTheDirectory) {
  Table(*this, 8);
  ASSERT_EQ(Create(nullptr, "A", "NAME"), 0);
  Ev("DBCOMMIT()");
  EXPECT_EQ(Bytes("t.dbf")[28], 1);  // the production flag
  const size_t one = Bytes("t.cdx").size();
  ASSERT_EQ(Create(nullptr, "B", "N"), 0);
  CdxFile* f = FileAt(D(), 0);
  ASSERT_EQ(f->tags.size(), 2u);
  EXPECT_EQ(f->tags[0]->headerOffset, 1536u);
  EXPECT_EQ(f->tags[1]->headerOffset, one);  // appended at the end
  // Replacing a tag of a file of several keeps its header offset.
  ASSERT_EQ(Create(nullptr, "A", "UPPER(NAME)"), 0);
  f = FileAt(D(), 0);  // reopened: the creation was not additive
  EXPECT_EQ(f->tags[0]->headerOffset, 1536u);
  EXPECT_EQ(f->tags[0]->keyText, "UPPER(NAME)");
  Verify();
  // The production file opens with its table.
  Run({"DBCLOSEAREA()"});
  Use("t");
  EXPECT_EQ(D()->orderCount, 1);
  EXPECT_EQ(Info(9), "2");
  EXPECT_EQ(Info(5), "A");
  Verify();
  // Two more files; destroying the only tag of the first file while the
  // third controls keeps it controlling, its number one lower.
  Pending(nullptr);
  ASSERT_EQ(Create("solo", "S", "N"), 0);
  Pending(nullptr);
  ASSERT_EQ(Create("last", "L", "D"), 0);
  EXPECT_EQ(D()->controllingOrder, 1);
  ASSERT_EQ(Focus("L", "last"), 0);
  EXPECT_EQ(Info(6), "4");
  EXPECT_EQ(Info(5, "S", "", "solo"), "S");
  {
    Item spec{}, b{}, out{};
    MakeString(spec, "S", 1);
    HeldItem hs(&spec);
    MakeString(b, "solo", 4);
    HeldItem hb(&b);
    HeldItem ho(&out);
    OrderInfoArgs args{hb.get(), hs.get(), ho.get()};
    ASSERT_EQ(A()->methods->OrderDestroy(A(), &args), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ + "solo.cdx"));
  EXPECT_EQ(D()->orderCount, 2);
  EXPECT_EQ(D()->controllingOrder, 2);
  EXPECT_EQ(Info(5), "L");
  EXPECT_EQ(Info(6), "3");
  // Destroying one of two tags removes it from the directory only.
  {
    Item spec{}, out{};
    MakeString(spec, "B", 1);
    HeldItem hs(&spec);
    Item b{};
    MakeString(b, "t", 1);
    HeldItem hb(&b);
    HeldItem ho(&out);
    OrderInfoArgs args{hb.get(), hs.get(), ho.get()};
    ASSERT_EQ(A()->methods->OrderDestroy(A(), &args), 0);
  }
  EXPECT_EQ(Info(9, "", "", "t"), "1");
  Verify();
  Run({"DBCLOSEAREA()"});
  Use("t");
  EXPECT_EQ(Info(9), "1");
}

// The table carries FPT memos: pack keeps each kept record's memo with it,
// zap empties the memo file as well as the tags.
TEST_F(Tags, PackAndZapRebuild) {
  Run({"DBCREATE('t', {{'NAME','C',10,0},{'N','N',6,0},{'NOTE','M',10,0}}, 'DBFCDX')"});
  Use("t");
  auto note = [](int i) { return "'r" + std::to_string(i) + "' + REPLICATE('x', " + std::to_string(i * 37 % 700) + ")"; };
  for (int i = 1; i <= 30; ++i)
    Run({"DBAPPEND()", "T->NAME := 'n" + std::to_string(i % 7) + "'", "T->N := " + std::to_string(i),
         "T->NOTE := " + note(i)});
  Run({"DBCOMMIT()"});
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  ASSERT_EQ(Create(nullptr, "N", "N"), 0);
  for (int i = 1; i <= 30; i += 2) Run({"DBGOTO(" + std::to_string(i) + ")", "DBDELETE()"});
  Ev("DBPACK()");
  EXPECT_EQ(Ev("LASTREC()"), "N:15");
  Verify();
  EXPECT_EQ(Info(26), "15");
  for (int r = 1; r <= 15; ++r)
    EXPECT_EQ(Ev("(DBGOTO(" + std::to_string(r) + "), T->NOTE == " + note(2 * r) + ")"), "L:.T.") << r;
  EXPECT_EQ(Focus("N"), 0);
  EXPECT_EQ(Ev("(DBSEEK(14), T->NOTE == " + note(14) + ")"), "L:.T.");
  const size_t packed = Bytes("t.cdx").size();
  EXPECT_EQ(packed % 1024, 0u);
  Ev("DBZAP()");
  Verify();
  EXPECT_EQ(Info(26), "0");
  EXPECT_EQ(Walk(), "");
  const size_t zappedMemo = Bytes("t.fpt").size();
  EXPECT_LE(zappedMemo, 512u);
  Run({"DBAPPEND()", "T->NAME := 'again'", "T->NOTE := 'after zap'", "DBCOMMIT()"});
  EXPECT_EQ(Walk(), "1");
  EXPECT_EQ(Ev("(DBGOTO(1), T->NOTE)"), "C:after zap");
  Verify();
  EXPECT_LT(Bytes("t.cdx").size(), packed + 1);
  Run({"DBCLOSEAREA()"});
  Use("t");
  EXPECT_EQ(Ev("(DBSEEK('again'), T->NOTE)"), "C:after zap");
}

// A program's view: the driver-independent order functions over DBFCDX.
TEST_F(Tags, OrderFunctions) {
  Table(*this, 40);
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"(ORDCREATE(, 'NAME', 'NAME'), .T.)", "L:.T."},
      {"FILE('t.cdx')", "L:.T."},
      // Not additive: the open files are closed; the production file opens again.
      {"(ORDCREATE(, 'DAY', 'D', , .T.), ORDNAME(2))", "C:DAY"},
      {"(ORDCONDSET('N > 0', {|| T->N > 0}, , , , , , , , , .T., , .T.), ORDCREATE('extra', 'POS', 'N'), ORDNAME(1))", "C:NAME"},
      {"ORDSETFOCUS('NAME')", "C:DAY"},
      {"ORDKEYCOUNT()", "N:40"},
      {"(DBSEEK('kiwi'), FOUND())", "L:.T."},
      {"T->NAME", "C:kiwi      "},
      {"(DBSEEK('kiwz'), FOUND(), EOF())", "L:.T."},
      {"(DBSEEK('h', .T.), T->NAME)", "C:kiwi      "},
      // Without a bag name a tag is looked for in the controlling file.
      {"ORDNUMBER('POS')", "N:0"},
      {"ORDNUMBER('POS', 'extra')", "N:3"},
      {"ORDNAME(2)", "C:DAY"},
      {"ORDBAGNAME('POS', 'extra')", "C:EXTRA"},
      {"ORDBAGEXT()", "C:.CDX"},
      {"ORDKEY('POS', 'extra')", "C:N"},
      {"ORDFOR('POS', 'extra')", "C:N > 0"},
      {"ORDDESCEND('POS', 'extra')", "L:.T."},
      {"ORDISUNIQUE('DAY')", "L:.T."},
      {"ORDKEYCOUNT('DAY')", "N:13"},
      {"(ORDSETFOCUS('POS', 'extra'), DBGOTOP(), T->N > 40)", "L:.T."},
      // The controlling file is now the second one: the first is named.
      {"ORDSETFOCUS('NAME')", "C:POS"},
      {"(ORDSETFOCUS('NAME', 't'), ORDSCOPE(0, 'fig'), ORDSCOPE(1, 'kiwi'), DBGOTOP(), T->NAME)", "C:fig       "},
      {"(LASTERR := 0, DBEVAL({|| LASTERR := LASTERR + 1}), LASTERR)", "N:12"},
      {"(ORDSCOPE(0, NIL), ORDSCOPE(1, NIL), ORDKEYCOUNT())", "N:40"},
      {"(ORDKEYGOTO(6), ORDKEYNO())", "N:6"},
      {"(ORDDESTROY('POS', 'extra'), FILE('extra.cdx'))", "L:.F."},
      {"(ORDLISTCLEAR(), ORDNAME(1))", "C:"},
      {"(ORDLISTADD('t'), ORDSETFOCUS('DAY'), ORDKEYCOUNT())", "N:13"},
      {"(DBREINDEX(), ORDSETFOCUS(), ORDKEYCOUNT('NAME'))", "N:40"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ev(c.expr), c.want) << c.expr;
  Verify();
}

// A key change the damaged file refuses fails the record's write; clearing
// the orders still closes the compound file.
TEST_F(Tags, DamagedFileIsClosedWhenItsKeyChangeFails) {
  Table(*this, 200);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  Run({"DBCLOSEALL()"});
  auto open = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const size_t before = open();
  Use("t");
  Run({"DBGOTO(5)", "T->NAME := 'x'"});
  std::vector<uint8_t> f = Bytes("t.cdx");
  f.resize(1024);  // the header alone: every node is past the end
  WriteBytes("t.cdx", f);
  EXPECT_NE(ErrorOf("ORDLISTCLEAR()"), "none");
  EXPECT_EQ(Run({"INDEXORD()"}), "N:0");
  Run({"DBCLOSEALL()"});
  EXPECT_EQ(open(), before);
}

}  // namespace
}  // namespace xrt::test
