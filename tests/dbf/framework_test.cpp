// The driver registry, method-table inheritance, work areas and aliases.
#include <fstream>
#include <iterator>
#include <string>

#include "db_fixture.h"
#include "rdd/rdd.h"

namespace xrt::test {
namespace {

using Framework = DbTest;

// Each test starts from a fresh fixture, so the default driver set here does not carry over. FXDBF
// is absent from the list even though the next test loads it by name.
TEST_F(Framework, DriversAfterStartup) {
  EXPECT_EQ(Ev("RDDLIST()"), "A:{C:DBF,C:DBFCDX,C:DBFNTX}");
  EXPECT_EQ(Ev("RDDLIST(255)"), "A:{}");
  EXPECT_EQ(Ev("RDDSETDEFAULT()"), "C:DBFNTX");
  EXPECT_EQ(Ev("RDDREGISTER('dbf', 1)"), "U:NIL");  // a second registration changes nothing
  EXPECT_EQ(Ev("LEN(RDDLIST())"), "N:3");
  // Setting a default answers the previous one, so DBFNTX comes back here and the change shows
  // only in the next call. The lower-case name is accepted.
  EXPECT_EQ(Ev("RDDSETDEFAULT('dbfcdx')"), "C:DBFNTX");
  EXPECT_EQ(Ev("RDDSETDEFAULT()"), "C:DBFCDX");
  EXPECT_EQ(ErrorOf("RDDSETDEFAULT('NOSUCH')"), "DBCMD/1/1015");
  // The refused name left the default as it was.
  EXPECT_EQ(Ev("RDDSETDEFAULT()"), "C:DBFCDX");
  EXPECT_EQ(Ev("DBTABLEEXT()"), "C:.dbf");
}

// Completed tables: every slot filled, the super's slots where the driver
// has none, its own where it has one; supers load with their heirs.
TEST_F(Framework, InheritanceResolvedAtLoad) {
  uint16_t failure = 0;
  // DBFCDX is loaded before DBF is asked for, so its inherited slots have to be resolved by its
  // own load.
  const RddMethodTable* cdx = LoadDriver("DBFCDX", failure);
  ASSERT_NE(cdx, nullptr) << failure;
  const RddMethodTable* fx = LoadDriver("FXDBF", failure);
  const RddMethodTable* dbf = LoadDriver("dbf", failure);
  const RddMethodTable* ntx = LoadDriver("DBFNTX", failure);
  ASSERT_TRUE(fx && dbf && ntx);
  for (const RddMethodTable* t : {cdx, fx, dbf, ntx, &DefaultTable()})
    for (unsigned i = 0; i < kSlotCount; ++i) EXPECT_NE(SlotAt(*t, i), nullptr) << "slot " << i;
  // Equal pointers show that a slot was inherited, unequal ones that a driver supplies its own.
  // DBF is checked against the default table in the same way: its own Skip, but the default
  // FieldInfo.
  EXPECT_EQ(cdx->GetValue, dbf->GetValue);
  EXPECT_EQ(cdx->DeleteRecord, dbf->DeleteRecord);
  EXPECT_EQ(cdx->Skip, dbf->Skip);
  EXPECT_NE(cdx->SysName, fx->SysName);
  EXPECT_NE(dbf->Skip, DefaultTable().Skip);
  EXPECT_EQ(dbf->FieldInfo, DefaultTable().FieldInfo);
  char name[64];
  // Only the first entry spells out std::pair. It fixes the element type of the list, and the
  // braced entries after it convert to that type.
  for (auto [t, expected] : {std::pair{cdx, "DBFCDX"}, {fx, "FXDBF"}, {dbf, "DBF"}, {ntx, "DBFNTX"}}) {
    ASSERT_EQ(t->SysName(nullptr, name), 0);
    EXPECT_STREQ(name, expected);
  }
  EXPECT_EQ(LoadDriver("NOSUCH", failure), nullptr);
  EXPECT_EQ(failure, 1);
  // One release for each of the four successful loads; the failed one returned no table to give
  // back.
  for (const RddMethodTable* t : {cdx, fx, dbf, ntx}) ReleaseDriverByTable(t);
}

TEST_F(Framework, UnsupportedSlotNamesTheDriver) {
  Run({"DBCREATE('t', {{'A','C',3,0}})", "DBUSEAREA(.T., 'DBF', 't')"});
  EXPECT_EQ(ErrorOf("DBSEEK('x')"), "DBF/30/0");
  EXPECT_EQ(Ev("RDDNAME()"), "C:DBF");
  // With the driver left out, the default DBFNTX opens the same file that DBF had open.
  Run({"DBCLOSEAREA()", "DBUSEAREA(.T., , 't')"});
  EXPECT_EQ(ErrorOf("ORDDESTROY('x')"), "DBFNTX/30/0");  // NTX files hold one order each
  // DBFNTX does have a seek, so with no order open the error is 36/1020 and not the 30/0 that DBF
  // gives.
  EXPECT_EQ(ErrorOf("DBSEEK('x')"), "DBFNTX/36/1020");
}

// Without a table, queries answer neutral values, with BOF and EOF both true, and the calls over
// all areas have nothing to do. Locking and moving need a table and raise 35/2001.
TEST_F(Framework, NoTableInTheArea) {
  EXPECT_EQ(Ev("BOF()"), "L:.T.");
  EXPECT_EQ(Ev("EOF()"), "L:.T.");
  EXPECT_EQ(Ev("FOUND()"), "L:.F.");
  EXPECT_EQ(Ev("RECNO()"), "N:0");
  EXPECT_EQ(Ev("LASTREC()"), "N:0");
  EXPECT_EQ(Ev("FCOUNT()"), "N:0");
  EXPECT_EQ(Ev("FIELDNAME(1)"), "C:");
  EXPECT_EQ(Ev("USED()"), "L:.F.");
  EXPECT_EQ(Ev("ALIAS(300)"), "C:");
  EXPECT_EQ(Ev("DBFILTER()"), "C:");
  EXPECT_EQ(Ev("DBRSELECT(1)"), "N:0");
  EXPECT_EQ(ErrorOf("DBCOMMITALL()"), "none");
  EXPECT_EQ(ErrorOf("DBUNLOCKALL()"), "none");
  EXPECT_EQ(ErrorOf("RLOCK()"), "DBCMD/35/2001");
  EXPECT_EQ(ErrorOf("DBGOTOP()"), "DBCMD/35/2001");
  EXPECT_EQ(ErrorOf("FIELDNAME('x')"), "DBCMD/1/1009");
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., , 5)"), "DBCMD/1/1005");
}

// Alias rules: invalid texts raise 17, names in use 18 (A-K are areas 1-11).
TEST_F(Framework, AliasRules) {
  Ev("DBCREATE('t', {{'NAME','C',10,0}})");
  struct Case {
    const char* alias;
    const char* error;
  } cases[] = {
      {"'1abc'", "DBCMD/17/1010"}, {"'a-b'", "DBCMD/17/1010"}, {"'B'", "DBCMD/18/1011"},
      {"'  ok_1  '", "none"},       {"'OK_1'", "DBCMD/18/1011"}, {"'@x'", "none"},
  };
  // The cases depend on their order: '  ok_1  ' is trimmed and folded to OK_1, which makes the
  // next case a clash.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(std::string("DBUSEAREA(.T., , 't', ") + c.alias + ", .T.)"), c.error) << c.alias;
  }
  // Area 1 shows that the three refused opens before it left no area occupied.
  EXPECT_EQ(Ev("SELECT('OK_1')"), "N:1");
  // Without alias the base name is used, so a second open of the file clashes.
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., , 't', , .T.)"), "none");
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., , 't', , .T.)"), "DBCMD/18/1011");
  // The refused open leaves an empty area selected, not the one that holds T.
  EXPECT_EQ(Ev("USED()"), "L:.F.");
}

TEST_F(Framework, NewAreaTakesTheLowestFree) {
  Ev("DBCREATE('t', {{'NAME','C',10,0}})");
  Run({"DBUSEAREA(.T., , 't', 'X1', .T.)", "DBUSEAREA(.T., , 't', 'X2', .T.)", "DBUSEAREA(.T., , 't', 'X3', .T.)"});
  EXPECT_EQ(Ev("SELECT()"), "N:3");
  // Areas 1 to 3 are taken; closing 2 leaves a gap, and X4 must fill it rather than go to area 4.
  Run({"DBSELECTAREA(2)", "DBCLOSEAREA()", "DBUSEAREA(.T., , 't', 'X4', .T.)"});
  EXPECT_EQ(Ev("SELECT()"), "N:2");
  EXPECT_EQ(Ev("ALIAS()"), "C:X4");
  // A second table in the current area closes the first.
  Ev("DBUSEAREA(.F., , 't', 'X5', .T.)");
  EXPECT_EQ(Ev("SELECT('X4')"), "N:0");
  EXPECT_EQ(Ev("ALIAS(2)"), "C:X5");
  Ev("DBCLOSEALL()");
  EXPECT_EQ(Ev("SELECT()"), "N:1");
  EXPECT_EQ(Ev("ALIAS(3)"), "C:");
}

// Field chains: fields of one name in two areas; closing one leaves the
// other, aliased reads reach each area's own.
TEST_F(Framework, FieldChainsFollowTheAreas) {
  Run({"DBCREATE('p', {{'NAME','C',5,0}})", "DBCREATE('q', {{'ID','N',3,0},{'NAME','C',5,0}})",
       "DBUSEAREA(.T., , 'p')", "DBAPPEND()", "P->NAME := 'pp'",
       "DBUSEAREA(.T., , 'q')", "DBAPPEND()", "Q->NAME := 'qq'"});
  // One symbol serves both tables: P is area 1 and Q area 2, and FindField tells their fields
  // apart by area number.
  DynSymbol* s = FindSymbol("NAME");
  ASSERT_NE(FindField(s, 1), nullptr);
  ASSERT_NE(FindField(s, 2), nullptr);
  // The bare NAME reads the current area, which is Q's since it was opened last. Values come back
  // padded to the field width of 5.
  EXPECT_EQ(Ev("P->NAME + Q->NAME + NAME"), "C:pp   qq   qq   ");
  EXPECT_EQ(Ev("FIELDPOS('name')"), "N:2");
  Run({"DBSELECTAREA('P')", "DBCLOSEAREA()"});
  EXPECT_EQ(FindField(s, 1), nullptr);
  EXPECT_NE(FindField(s, 2), nullptr);
  EXPECT_EQ(Ev("Q->NAME"), "C:qq   ");
  // A closed alias gives 15/1002, unlike an unknown field of an open alias, which gives 14/1003 in
  // FieldForms.
  EXPECT_EQ(ErrorOf("P->NAME"), "BASE/15/1002");
}

// Field forms the macro compiler emits as opcodes.
TEST_F(Framework, FieldForms) {
  Run({"DBCREATE('t', {{'NAME','C',4,0},{'N','N',5,1}})", "DBUSEAREA(.T., , 't')", "DBAPPEND()"});
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {"FIELD->NAME := 'ab'", "C:ab"},
      {"NAME", "C:ab  "},
      {"T->NAME", "C:ab  "},
      {"T->(RECNO() + 10)", "N:11"},
      {"(1)->NAME", "C:ab  "},
      {"&('T->N') := 2.5", "N:2.5"},
      {"T->N", "N:2.5"},
      {"TYPE('NAME')", "C:C"},
      {"TYPE('T->N')", "C:N"},
      {"TYPE('NOSUCHNAME')", "C:U"},
      {"FIELDGET(2)", "N:2.5"},
      {"FIELDPUT(1, 'xyz')", "C:xyz"},
      {"FIELDNAME(2)", "C:N"},
      {"FCOUNT()", "N:2"},
      {"SELECT()", "N:1"},
      {"SELECT('T')", "N:1"},
      {"M->NAME := 'mem'", "C:mem"},
      {"M->NAME", "C:mem"},
      {"NAME", "C:xyz "},
  };
  // The cases share one record and run in order. An assignment answers the value given ('ab'),
  // while a later read answers the stored field padded to 4 ('ab  '). Creating the memory variable
  // M->NAME does not hide the field: the bare NAME still reads 'xyz '.
  for (const Case& c : cases) EXPECT_EQ(Ev(c.text), c.value) << c.text;
  EXPECT_EQ(ErrorOf("T->NOFIELD"), "BASE/14/1003");
}

TEST_F(Framework, StructureAndCreateErrors) {
  // The widths given for D, L and M are ignored: 3, 9 and 1 become 8, 1 and 10.
  Ev("DBCREATE('t', {{'name','c',300,0},{'N','N',8,2},{'D','D',3,0},{'L','L',9,0},{'M','M',1,0}})");
  Ev("DBUSEAREA(.T., , 't')");
  EXPECT_EQ(Ev("DBSTRUCT()"),
            "A:{A:{C:NAME,C:C,N:300,N:0},A:{C:N,C:N,N:8,N:2},A:{C:D,C:D,N:8,N:0},A:{C:L,C:L,N:1,N:0},"
            "A:{C:M,C:M,N:10,N:0}}");
  // 300 + 8 + 8 + 1 + 10 = 327 bytes of fields, plus 1 for the deletion mark.
  EXPECT_EQ(Ev("RECSIZE()"), "N:328");
  // 32 bytes of file header, five field descriptors of 32 and 2 closing bytes: 32 + 160 + 2 = 194.
  EXPECT_EQ(Ev("HEADER()"), "N:194");
  std::vector<uint8_t> b = Bytes("t.dbf");
  ASSERT_GT(b.size(), 64u);
  // The first descriptor starts at byte 32. 300 is 0x012C, so the low byte 0x2C comes first and
  // 0x01 goes where the decimals normally stand.
  EXPECT_EQ(b[32 + 16], 0x2C);  // C(300): length split over bytes 16-17
  EXPECT_EQ(b[32 + 17], 0x01);
  EXPECT_EQ(b[0], 0x83);
  EXPECT_EQ(ErrorOf("DBCREATE('u', {{'X','Q',3,0}})"), "DBFNTX/1/1014");
  EXPECT_EQ(ErrorOf("DBCREATE('u', {{'X','C',0,0}})"), "DBFNTX/1/1014");
  // A type that is not text is refused under DBCMD, before the driver's name appears in the error;
  // unknown types, zero lengths and an empty list are reported under the driver's name.
  EXPECT_EQ(ErrorOf("DBCREATE('u', {{'X',5,3,0}})"), "DBCMD/1/1014");
  EXPECT_EQ(ErrorOf("DBCREATE('u', {})"), "DBFNTX/1/1014");
}

// An aliased expression over an area number above 255 ends the program with
// fatal error 1101, however the number is written (a huge double included).
TEST_F(Framework, AnAreaAbove255IsFatal) {
  for (const char* text : {"(256)->(1)", "(2 ^ 60)->(1)", "(-1)->(1)"}) {
    // The expression runs in a child process, so its exit leaves this test running for the next
    // text. The empty pattern accepts whatever is on stderr; the message is looked for in
    // Error.txt, which outlives the child.
    EXPECT_EXIT((void)Ev(text), ::testing::ExitedWithCode(1), "") << text;
    std::ifstream in(TestFolder() + "Error.txt", std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Error no recuperable 1101"), std::string::npos) << text << ": " << report;
  }
}

}  // namespace
}  // namespace xrt::test
