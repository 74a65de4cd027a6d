// NTX orders: creation, walking in both directions, seeks, scopes, order
// selection and information.
#include "db_fixture.h"
#include "ntx/internal.h"

namespace xrt::test {
namespace {

class Ntx : public DbTest {
 public:
  // The records visited from the top to the end, as "recno,recno,...".
  std::string Forward() {
    return Ev("(DBGOTOP(), s := '', DBEVAL({|| s += LTRIM(STR(RECNO())) + ','}, , {|| .T.}, , , .T.), s)");
  }
  std::string Walk(bool backward = false) {
    Ev("s := ''");
    if (!backward) Ev("DBGOTOP()");
    else Ev("DBGOBOTTOM()");
    for (int guard = 0; guard < 100000; ++guard) {
      if (Ev(backward ? "BOF()" : "EOF()") == "L:.T.") break;
      Ev("s += LTRIM(STR(RECNO())) + ','");
      Ev(backward ? "DBSKIP(-1)" : "DBSKIP(1)");
    }
    std::string s = Ev("s");
    return s.substr(2);
  }
  std::string Verify(unsigned n = 1) { return NtxVerify(CurrentArea(), n, true); }
  void Names(const std::vector<std::string>& names) {
    Run({"DBCREATE('t', {{'NAME','C',6,0},{'N','N',5,0},{'D','D',8,0}})", "DBUSEAREA(.T., , 't')"});
    int i = 0;
    for (const std::string& s : names) {
      ++i;
      Run({"DBAPPEND()", "T->NAME := '" + s + "'", "T->N := " + std::to_string(100 - i * 7)});
    }
    Run({"DBCOMMIT()"});
  }
};

// A sort visits its scope in file order whatever order controls; afterwards
// the order controls again and moves on from the record the sort left.
TEST_F(Ntx, SortVisitsFileOrderAndKeepsTheOrder) {
  Publics({"S"});
  Names({"delta", "alpha", "echo", "bravo", "alpha", "charly"});
  Run({"ORDCREATE('byname', , 'NAME')"});
  struct Case {
    const char* call;
    const char* sorted;  // NAME of the sorted copy's records
    const char* after;   // RECNO() after the sort, then after DBSKIP()
  } cases[] = {
      // NEXT 3 from record 1 takes records 1-3 (delta, alpha, echo), not the
      // keys from delta on (delta, echo); the sort stops on record 3, whose
      // key is the last.
      {"DBGOTO(1), __DBSORT('s', {'NAME'}, , , 3)", "alpha,delta,echo,", "3 7"},
      {"DBGOTO(4), __DBSORT('s', {'N'}, , , , , .T.)", "charly,alpha,bravo,", "7 7"},
      {"DBGOTO(2), __DBSORT('s', {'NAME/D'}, {|| T->N > 80})", "delta,alpha,", "7 7"},
  };
  for (const Case& c : cases) {
    Ev(c.call);
    EXPECT_EQ(Ev("ORDNUMBER()"), "N:1") << c.call;
    EXPECT_EQ(Ev("LTRIM(STR(RECNO())) + ' ' + LTRIM(STR((DBSKIP(), RECNO())))"), std::string("C:") + c.after)
        << c.call;
    Run({"DBUSEAREA(.T., , 's', 'SORTED')"});
    EXPECT_EQ(Ev("(s := '', DBEVAL({|| s += TRIM(SORTED->NAME) + ','}), s)"), std::string("C:") + c.sorted)
        << c.call;
    Run({"DBCLOSEAREA()", "DBSELECTAREA('T')"});
  }
  EXPECT_EQ(Verify(), "");
  EXPECT_EQ(Walk(), "2,5,4,6,1,3,");
}

// A key that is one field is read from the records in bulk, including
// appended records not yet written; it orders exactly as the same key
// computed by an expression per record.
TEST_F(Ntx, FieldKeysOrderAsTheirExpressions) {
  Publics({"S"});
  Run({"DBCREATE('t', {{'NAME','C',6,0},{'N','N',6,2},{'D','D',8,0}})", "DBUSEAREA(.T., , 't')"});
  const char* rows[][2] = {{"delta", "-3.5"}, {"alpha", "12"}, {"Echo", "-12"}, {"bravo", "0"},
                           {"alpha", "-0.25"}, {"\xD1u", "5"}, {"Nube", "999.99"}};
  int i = 0;
  for (const auto& r : rows) {
    Run({"DBAPPEND()", std::string("T->NAME := '") + r[0] + "'", std::string("T->N := ") + r[1],
         "T->D := STOD('2024010" + std::to_string(++i) + "')"});
    if (i == 3) Run({"DBCOMMIT()"});  // the rest stay in the append buffer
  }
  struct Case {
    const char* field;
    const char* expression;
    const char* walk;
  } cases[] = {
      {"NAME", "NAME + ''", "3,7,6,2,5,4,1,"},
      {"N", "N + 0", "3,1,5,4,6,2,7,"},
      {"D", "DTOS(D)", "1,2,3,4,5,6,7,"},
  };
  for (const Case& c : cases) {
    Run({std::string("ORDCREATE('byfield', , '") + c.field + "')"});
    EXPECT_EQ(Verify(), "") << c.field;
    EXPECT_EQ(Walk(), c.walk) << c.field;
    const std::string back = Walk(true);
    Run({std::string("ORDCREATE('byexpr', , '") + c.expression + "')"});
    EXPECT_EQ(Walk(), c.walk) << c.expression;
    EXPECT_EQ(Walk(true), back) << c.expression;
  }
}

TEST_F(Ntx, CreateWalkAndSeek) {
  Publics({"S"});
  Names({"delta", "alpha", "echo", "bravo", "alpha", "charly"});
  Run({"ORDCREATE('byname', , 'NAME')"});
  EXPECT_EQ(Verify(), "");
  EXPECT_EQ(Walk(), "2,5,4,6,1,3,");
  EXPECT_EQ(Walk(true), "3,1,6,4,5,2,");
  EXPECT_EQ(Ev("DBSEEK('alpha')"), "L:.T.");
  EXPECT_EQ(Ev("RECNO()"), "N:2");
  EXPECT_EQ(Ev("DBSEEK('alpha', .F., .T.)"), "L:.T.");
  EXPECT_EQ(Ev("RECNO()"), "N:5");
  EXPECT_EQ(Ev("DBSKIP(), RECNO()"), "N:4");
  EXPECT_EQ(Ev("DBSEEK('b')"), "L:.T.");
  EXPECT_EQ(Ev("RECNO()"), "N:4");
  EXPECT_EQ(Ev("DBSEEK('cc')"), "L:.F.");
  EXPECT_EQ(Ev("EOF()"), "L:.T.");
  EXPECT_EQ(Ev("DBSEEK('cc', .T.)"), "L:.F.");
  EXPECT_EQ(Ev("RECNO()"), "N:6");
  EXPECT_EQ(Ev("DBSEEK('zz', .T.)"), "L:.F.");
  EXPECT_EQ(Ev("EOF()"), "L:.T.");
  EXPECT_EQ(Ev("ORDKEYCOUNT()"), "N:6");
  EXPECT_EQ(Ev("DBGOTO(6), ORDKEYNO()"), "N:4");
  EXPECT_EQ(Ev("ORDNAME(1)"), "C:BYNAME");
  EXPECT_EQ(Ev("ORDKEY()"), "C:NAME");
  EXPECT_EQ(Ev("ORDBAGEXT()"), "C:.NTX");
}

}  // namespace
}  // namespace xrt::test
