// NTX format and keys: key encodings, page layouts after builds, the free
// list, unique orders, scopes, order limits and damaged files.
#include <cstdio>

#include "db_fixture.h"
#include "ntx/internal.h"

namespace xrt::test {
namespace {

using Format = DbTest;

Item Number(double d) {
  Item v{};
  v.type = TY_DOUBLE;
  v.v.d = d;
  return v;
}
Item Integer(int32_t i) {
  Item v{};
  v.type = TY_INTEGER;
  v.v.i = i;
  return v;
}

TEST_F(Format, KeyEncodings) {
  Item text{};
  MakeString(text, "abcdef", 6);
  Item logical{};
  logical.type = TY_LOGICAL;
  logical.v.i = 1;
  Item date{};
  date.type = TY_DATE;
  date.v.i = 0;
  struct Case {
    Item value;
    uint16_t length, decimals;
    const char* key;
  } cases[] = {
      {Integer(5), 4, 0, "0005"},   {Integer(-5), 4, 0, "00,'"},  {Integer(-12), 4, 0, "0,+*"},
      {Integer(12345), 4, 0, "****"}, {Number(-1.5), 6, 2, "0,+.',"}, {Number(3.25), 6, 2, "003.25"},
      {text, 4, 0, "abcd"},         {text, 8, 0, "abcdef  "},    {logical, 2, 0, "T "},
      {date, 8, 0, "        "},
  };
  for (const Case& c : cases) {
    uint8_t key[16] = {};
    ASSERT_TRUE(EncodeKey(c.value, c.length, c.decimals, key));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), c.length), c.key) << c.key;
  }
  EXPECT_EQ(HalfFor(10), 25);
  EXPECT_EQ(HalfFor(8), 27);
  EXPECT_EQ(HalfFor(1), 45);
  EXPECT_EQ(HalfFor(256), 1);
  // Through a table: -12, -5, 5 sort in that order.
  Run({"DBCREATE('kt', {{'N','N',4,0}})", "DBUSEAREA(.T., , 'kt')"});
  for (const char* v : {"5", "-5", "-12"}) Run({"DBAPPEND()", std::string("KT->N := ") + v});
  Run({"ORDCREATE('kn', , 'N')", "DBGOTOP()"});
  EXPECT_EQ(Ev("STR(KT->N)"), "C: -12");
  EXPECT_EQ(Ev("DBSKIP(), STR(KT->N)"), "C:  -5");
  EXPECT_EQ(Ev("DBSKIP(), STR(KT->N)"), "C:   5");
  std::vector<uint8_t> file = Bytes("kn.ntx");
  ASSERT_EQ(file.size(), 2048u);
  const uint8_t* page = file.data() + 1024;
  std::string keys;
  for (unsigned i = 0; i < PageCount(page); ++i) keys += std::string(reinterpret_cast<const char*>(KeyAt(page, i)), 4) + "|";
  EXPECT_EQ(keys, "0,+*|00,'|0005|");
}

// Keys of each page of an order in file order: "count:first-last;".
std::string Pages(const std::vector<uint8_t>& file, uint16_t keyLength) {
  std::string out;
  for (size_t at = 1024; at + 1024 <= file.size(); at += 1024) {
    const uint8_t* p = file.data() + at;
    const unsigned n = PageCount(p);
    char text[40];
    if (n) std::snprintf(text, sizeof text, "%u:%u-%u;", n, RecordAt(p, 0), RecordAt(p, n - 1));
    else std::snprintf(text, sizeof text, "%u;", n);
    out.append(text);
  }
  (void)keyLength;
  return out;
}

// Records 1..n with C(10) keys in record order: max keys 50.
void Table(DbTest& t, int n) {
  t.Run({"DBCREATE('p', {{'K','C',10,0}})", "DBUSEAREA(.T., , 'p')"});
  for (int i = 1; i <= n; ++i) t.Run({"DBAPPEND()", "P->K := STRZERO(" + std::to_string(i) + ", 10)"});
}

TEST_F(Format, PageLayoutsAfterBuilds) {
  struct Case {
    int records;
    const char* pages;  // leaves, then the levels above, in the order written
  } cases[] = {
      {0, "0;"},
      {120, "50:1-50;50:52-101;18:103-120;2:51-102;"},
      {102, "50:1-50;49:52-100;1:102-102;2:51-101;"},
      {50, "50:1-50;"},
  };
  for (const Case& c : cases) {
    Table(*this, c.records);
    Run({"ORDCREATE('p', , 'K')"});
    EXPECT_EQ(Pages(Bytes("p.ntx"), 10), c.pages) << c.records;
    EXPECT_EQ(NtxVerify(CurrentArea(), 1, true), "");
    Run({"DBCLOSEAREA()"});
  }
}

TEST_F(Format, SplitsAndTheFreeList) {
  Table(*this, 0);
  Run({"ORDCREATE('p', , 'K')"});
  WorkArea* a = CurrentArea();
  // 51 keys in a root of 50: the root splits, a new root holds one key.
  for (int i = 1; i <= 51; ++i) Run({"DBAPPEND()", "P->K := STRZERO(" + std::to_string(i) + ", 10)"});
  Run({"DBCOMMIT()"});
  NtxIndex* x = OrderAt(a, 1);
  EXPECT_EQ(x->root, 3072u);
  EXPECT_EQ(NtxVerify(a, 1, true), "");
  // Every key of the right leaf changed to sort before all others: they
  // move to the left leaf (which then holds 50), the right one is freed,
  // and the next split reuses it before the file grows.
  for (int i = 27; i <= 51; ++i) Run({"DBGOTO(" + std::to_string(i) + ")", "P->K := ' ' + STRZERO(" + std::to_string(i) + ", 9)"});
  Run({"DBCOMMIT()"});
  EXPECT_EQ(NtxVerify(a, 1, true), "");
  EXPECT_EQ(x->freeList, 2048u);
  const uint32_t end = x->endOffset;
  // New keys after the separator now go into the root itself (its link
  // there is 0); when it splits, the free page is its new half and only the
  // new root is appended.
  for (int i = 52; i <= 101; ++i) Run({"DBAPPEND()", "P->K := STRZERO(" + std::to_string(i) + ", 10)"});
  Run({"DBCOMMIT()"});
  EXPECT_EQ(x->freeList, 0u);
  EXPECT_EQ(x->endOffset, end + 1024);
  EXPECT_EQ(NtxVerify(a, 1, true), "");
  EXPECT_EQ(Ev("ORDKEYCOUNT()"), "N:101");
}

TEST_F(Format, UniqueKeepsTheEarlierRecord) {
  Run({"DBCREATE('u', {{'K','C',3,0}})", "DBUSEAREA(.T., , 'u')"});
  for (const char* k : {"b", "x", "c", "d", "x"}) Run({"DBAPPEND()", std::string("U->K := '") + k + "'"});
  Run({"ORDCREATE('u', , 'K', , .T.)"});
  EXPECT_EQ(Ev("ORDKEYCOUNT()"), "N:4");
  EXPECT_EQ(Ev("DBSEEK('x'), RECNO()"), "N:2");
  Run({"DBAPPEND()", "U->K := 'x'", "DBCOMMIT()"});
  EXPECT_EQ(Ev("ORDKEYCOUNT()"), "N:4");
  EXPECT_EQ(Ev("DBSEEK('x'), RECNO()"), "N:2");
  EXPECT_EQ(Ev("ORDISUNIQUE()"), "L:.T.");
}

TEST_F(Format, Scopes) {
  Table(*this, 0);
  for (const char* k : {"ABA", "ABC", "ABCD", "ABD", "B"}) Run({"DBAPPEND()", std::string("P->K := '") + k + "'"});
  Run({"ORDCREATE('p', , 'K')"});
  Run({"ORDSCOPE(0, 'ABC')", "ORDSCOPE(1, 'ABC')"});
  EXPECT_EQ(Ev("DBGOTOP(), RECNO()"), "N:2");
  EXPECT_EQ(Ev("DBGOBOTTOM(), RECNO()"), "N:3");
  EXPECT_EQ(Ev("ORDSCOPE(0, 'B')"), "C:ABC");
  EXPECT_EQ(Ev("DBGOTOP(), EOF()"), "L:.T.");  // the scopes cross
  EXPECT_EQ(Ev("DBGOBOTTOM(), EOF()"), "L:.T.");
  EXPECT_EQ(Ev("DBSKIP(-1), EOF() .OR. BOF()"), "L:.T.");
  Run({"ORDSCOPE(0, NIL)"});
  EXPECT_EQ(Ev("DBGOTOP(), RECNO()"), "N:1");
  EXPECT_EQ(Ev("DBGOBOTTOM(), RECNO()"), "N:3");
  EXPECT_EQ(Ev("ORDKEYGOTO(9)"), "L:.F.");
  EXPECT_EQ(Ev("ORDKEYGOTO(4), RECNO()"), "N:4");
}

TEST_F(Format, OrderListAndItsLimits) {
  Table(*this, 3);
  for (int i = 1; i <= 16; ++i) Run({"ORDCREATE('p" + std::to_string(i) + "', , 'K')"});
  Run({"ORDLISTCLEAR()"});
  for (int i = 1; i <= 15; ++i) Run({"ORDLISTADD('p" + std::to_string(i) + "')"});
  EXPECT_EQ(ErrorOf("ORDLISTADD('p16')"), "DBFNTX/31/1027");
  EXPECT_EQ(Ev("ORDNUMBER('P15')"), "N:15");
  EXPECT_EQ(Ev("ORDSETFOCUS(2)"), "C:P1");
  EXPECT_EQ(Ev("ORDSETFOCUS('nothere')"), "C:P2");
  EXPECT_EQ(Ev("INDEXORD()"), "N:2");
  EXPECT_EQ(Ev("ORDSETFOCUS(0), INDEXORD()"), "N:0");
  EXPECT_EQ(ErrorOf("DBSEEK('x')"), "DBFNTX/36/1020");
  Run({"ORDLISTCLEAR()"});
  EXPECT_EQ(ErrorOf("ORDLISTADD('nofile')"), "DBFNTX/21/1003");
}

TEST_F(Format, DamagedFiles) {
  Table(*this, 200);
  Run({"ORDCREATE('p', , 'K')", "ORDLISTCLEAR()"});
  const std::vector<uint8_t> good = Bytes("p.ntx");
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;  // written at offset; empty: the file is cut there
    const char* open;            // error of ORDLISTADD
    const char* walk;            // error of walking
  } cases[] = {
      {"flags", 0, {0, 0}, "DBFNTX/32/1012", "DBFNTX/36/1020"},
      {"key length", 14, {0, 1}, "DBFNTX/32/1012", "DBFNTX/36/1020"},
      {"max keys odd", 18, {51, 0}, "DBFNTX/32/1012", "DBFNTX/36/1020"},
      {"root not aligned", 4, {1, 8, 0, 0}, "DBFNTX/32/1012", "DBFNTX/36/1020"},
      {"root outside", 4, {0, 0, 0, 1}, "DBFNTX/32/1012", "DBFNTX/36/1020"},
      {"truncated header", 300, {}, "DBFNTX/32/1012", "DBFNTX/36/1020"},
      {"child outside", 0, {}, "DBFNTX/32/1012", "DBFNTX/32/1012"},
      {"count above capacity", 0, {}, "DBFNTX/32/1012", "DBFNTX/32/1012"},
      {"cycle", 0, {}, "DBFNTX/32/1012", "DBFNTX/32/1012"},
  };
  const uint32_t root = Get32(good.data() + 4);
  for (Case& c : cases) {
    std::vector<uint8_t> f = good;
    if (std::string(c.what) == "child outside") Put32(f.data() + root + Get16(f.data() + root + 2), 0x100000);
    else if (std::string(c.what) == "count above capacity") Put16(f.data() + 1024, 60);
    else if (std::string(c.what) == "cycle") Put32(f.data() + root + Get16(f.data() + root + 2), root);
    else if (c.bytes.empty()) f.resize(c.offset);
    else std::copy(c.bytes.begin(), c.bytes.end(), f.begin() + static_cast<long>(c.offset));
    WriteBytes("p.ntx", f);
    EXPECT_EQ(ErrorOf("ORDLISTADD('p')"), c.open) << c.what;
    // Opening runs GoTop: a damaged page is met there already, and again by
    // every later move while the order stays open.
    EXPECT_EQ(ErrorOf("DBGOTOP(), DBSKIP(200), DBGOBOTTOM(), DBSEEK('0000000150'), ORDKEYCOUNT()"), c.walk) << c.what;
    Run({"ORDLISTCLEAR()"});
  }
  // The damaged file is rebuilt by creating it again.
  Run({"ORDCREATE('p', , 'K')"});
  EXPECT_EQ(NtxVerify(CurrentArea(), 1, true), "");
}

}  // namespace
}  // namespace xrt::test
