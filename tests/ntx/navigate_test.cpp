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
