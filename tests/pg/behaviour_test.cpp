// The table and order behaviour every driver shares, as one table of cases
// run over DBF, DBFNTX, DBFCDX and PGSQL: the same expressions, the same
// answers. PGSQL runs on a server of the test's own and says "skipped"
// when none can be started.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "server.h"

namespace xrt::test {
namespace {

// Checks drivers by evaluating text expressions against a small table that is built anew for each
// case. A test names its driver to RunAll, which puts the name in the public DRV, and for each row
// of kCases calls Fill, evaluates `steps`, then compares the answer to `value` with `expected`.
// State passes from steps to value only through the machine: the current area, its position and
// the publics CNT and SS. The closing step of each round must undo settings and close areas, since
// the next round creates the same table again.
struct Case {
  const char* id;
  // RunAll skips these rows when the driver is DBF.
  bool orders;        // needs an index driver
  // A comma-separated list that RunAll wraps in parentheses, so it runs as one expression whose
  // own result is dropped; may be empty.
  const char* steps;  // evaluated first
  const char* value;  // then this, whose answer must be `expected`
  // Carries the type letter Ev puts before the value, and the padding of STR and of fixed-width
  // fields: STR(6,2) + 'E' answers "C: 6E".
  const char* expected;
};

// Every case starts from table T: five records, NAME "bo", "Ana", "ana",
// "Ñu", "Cid" (Windows-1252 bytes), N -2.5, 10, 3, 0, 7, record 4 with a
// date and a memo, opened exclusively in a new area.
const Case kCases[] = {
    {"count", false, "DBGOTOP()", "LASTREC()", "N:5"},
    {"top", false, "DBGOTOP()", "STR(RECNO(),2) + NAME", "C: 1bo        "},
    {"bottom", false, "DBGOBOTTOM()", "RECNO()", "N:5"},
    {"skip-past-end", false, "DBGOTOP(), DBSKIP(4), DBSKIP()", "STR(RECNO(),2) + IF(EOF(),'E','-')", "C: 6E"},
    {"skip-before-top", false, "DBGOTOP(), DBSKIP(-1)", "STR(RECNO(),2) + IF(BOF(),'B','-')", "C: 1B"},
    {"skip-back-from-end", false, "DBGOTO(0), DBSKIP(-1)", "RECNO()", "N:5"},
    {"goto", false, "DBGOTO(3)", "NAME", "C:ana       "},
    {"goto-beyond", false, "DBGOTO(99)", "STR(RECNO(),2) + IF(EOF() .AND. BOF(),'EB','-') + NAME", "C: 6EB          "},
    {"skip-n", false, "DBGOTO(2), DBSKIP(2)", "RECNO()", "N:4"},
    {"skip-n-back", false, "DBGOTO(5), DBSKIP(-3)", "RECNO()", "N:2"},
    {"numeric", false, "DBGOTO(1)", "N", "N:-2.5"},
    {"numeric-width", false, "DBGOTO(2), FIELD->N := 1234.5", "N", "N:1234.5"},
    {"date", false, "DBGOTO(4)", "DTOS(D)", "C:20240229"},
    {"empty-date", false, "DBGOTO(1)", "DTOS(D)", "C:        "},
    {"logical", false, "DBGOTO(1), FIELD->L := .T.", "L", "L:.T."},
    {"logical-blank", false, "DBGOTO(2)", "L", "L:.F."},
    {"memo", false, "DBGOTO(4)", "LEN(M) * 10 + IF(RIGHT(M, 3) == 'end', 1, 0)", "N:3011"},
    {"memo-empty", false, "DBGOTO(1)", "LEN(M)", "N:0"},
    {"text-truncated", false, "DBGOTO(1), FIELD->NAME := 'abcdefghijklmno'", "NAME", "C:abcdefghij"},
    {"code-page", false, "DBGOTO(4)", "ASC(NAME)", "N:209"},
    {"struct", false, "", "LEN(DBSTRUCT())", "N:5"},
    {"struct-exact", false, "",
     "DBSTRUCT()[2][1] + DBSTRUCT()[2][2] + STR(DBSTRUCT()[2][3],3) + STR(DBSTRUCT()[2][4],2) + "
     "DBSTRUCT()[5][2] + STR(DBSTRUCT()[5][3],3)",
     "C:NN  6 1M 10"},
    {"delete", false, "DBGOTO(2), DBDELETE()", "DELETED()", "L:.T."},
    {"recall", false, "DBGOTO(2), DBDELETE(), DBRECALL()", "DELETED()", "L:.F."},
    {"set-deleted", false, "DBGOTO(2), DBDELETE(), DBGOTO(3), DBDELETE(), SET(11, .T.), DBGOTOP(), DBSKIP()",
     "RECNO()", "N:4"},
    {"set-deleted-count", false, "DBGOTO(1), DBDELETE(), SET(11, .T.), CNT := 0, DBEVAL({|| CNT += 1})", "CNT", "N:4"},
    {"filter", false, "DBSETFILTER({|| N > 2}, 'N > 2'), DBGOTOP()", "RECNO()", "N:2"},
    {"filter-bottom", false, "DBSETFILTER({|| N > 2}, 'N > 2'), DBGOBOTTOM(), DBSKIP(-1)", "RECNO()", "N:3"},
    {"filter-count", false, "DBSETFILTER({|| N > 2}, 'N > 2'), CNT := 0, DBEVAL({|| CNT += 1})", "CNT", "N:3"},
    {"eval-sum", false, "CNT := 0, DBEVAL({|| CNT += N})", "CNT", "N:17.5"},
    {"append", false, "DBAPPEND(), FIELD->NAME := 'new'", "STR(RECNO(),2) + STR(LASTREC(),2)", "C: 6 6"},
    {"append-blank", false, "DBAPPEND(), DBGOTOP(), DBGOBOTTOM()", "STR(RECNO(),2) + NAME + STR(N,6,1)",
     "C: 6             0.0"},
    {"pack", false, "DBGOTO(2), DBDELETE(), DBGOTO(4), DBDELETE(), DBPACK(), DBGOTO(2)",
     "STR(LASTREC(),2) + NAME + STR(RECNO(),2)", "C: 3ana        2"},
    {"pack-keeps-values", false, "DBGOTO(1), DBDELETE(), DBPACK(), DBGOTO(4)", "NAME + STR(N,5,1)", "C:Cid         7.0"},
    {"zap", false, "DBZAP()", "STR(LASTREC(),2) + IF(EOF(),'E','-')", "C: 0E"},
    {"zap-append", false, "DBZAP(), DBAPPEND()", "RECNO()", "N:1"},
    {"commit", false, "DBGOTO(3), FIELD->N := 42, DBCOMMIT(), DBGOTO(1), DBGOTO(3)", "N", "N:42"},
    {"rlock-exclusive", false, "DBGOTO(1)", "RLOCK() .AND. FLOCK()", "L:.T."},
    {"reopen", false, "DBGOTO(2), FIELD->NAME := 'kept', DBCLOSEAREA(), DBUSEAREA(.T., DRV, 't'), DBGOTO(2)", "NAME",
     "C:kept      "},
    {"relation", false,
     "DBCREATE('kids', {{'P','N',3,0}}, DRV), DBUSEAREA(.T., DRV, 'kids'), DBAPPEND(), FIELD->P := 3, DBAPPEND(), "
     "FIELD->P := 9, DBSETRELATION('T', {|| KIDS->P}, 'P'), DBGOTOP()",
     "T->NAME + STR(T->(RECNO()),2) + '' + IF(T->(EOF()), 'E', '-')",
     "C:ana        3-"},
    {"relation-moves", false,
     "DBCREATE('kids', {{'P','N',3,0}}, DRV), DBUSEAREA(.T., DRV, 'kids'), DBAPPEND(), FIELD->P := 3, DBAPPEND(), "
     "FIELD->P := 9, DBSETRELATION('T', {|| KIDS->P}, 'P'), DBGOTOP(), DBSKIP()",
     "STR(T->(RECNO()),2) + IF(T->(EOF()), 'E', '-')", "C: 6E"},
    // Orders.
    {"order-top", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOTOP()", "RECNO()", "N:2"},
    {"order-equal-keys", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOTOP(), DBSKIP()", "RECNO()",
     "N:3"},
    {"order-walk", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), SS := '', DBEVAL({|| SS += STR(RECNO(),1)})",
     "SS", "C:23154"},
    {"order-walk-back", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOBOTTOM(), DBSKIP(-1), DBSKIP(-1), DBSKIP(-1)", "RECNO()",
     "N:3"},
    {"order-before-top", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOTOP(), DBSKIP(-1)",
     "STR(RECNO(),2) + IF(BOF(),'B','-')", "C: 2B"},
    {"order-past-end", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOBOTTOM(), DBSKIP()",
     "STR(RECNO(),2) + IF(EOF(),'E','-')", "C: 6E"},
    {"order-bottom", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOBOTTOM(), DBSKIP(-1)", "RECNO()",
     "N:5"},
    {"seek-exact", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)')", "DBSEEK('CID') .AND. RECNO() == 5",
     "L:.T."},
    {"seek-prefix", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('AN')", "RECNO()", "N:2"},
    {"seek-last", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('AN', .F., .T.)",
     "STR(RECNO(),2) + IF(FOUND(),'F','-')", "C: 3F"},
    {"seek-missing", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('AZ')",
     "STR(RECNO(),2) + IF(FOUND(),'F','-') + IF(EOF(),'E','-')", "C: 6-E"},
    {"seek-soft", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('BZ', .T.)",
     "STR(RECNO(),2) + IF(FOUND(),'F','-')", "C: 5-"},
    {"seek-soft-last", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('ZZ', .T.)",
     "STR(RECNO(),2) + IF(EOF(),'E','-')", "C: 6E"},
    {"seek-then-skip", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('BO'), DBSKIP()", "RECNO()",
     "N:5"},
    {"seek-deleted", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOTO(2), DBDELETE(), SET(11, .T.), DBSEEK('ANA')",
     "STR(RECNO(),2) + IF(FOUND(),'F','-')", "C: 3F"},
    {"collation", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOBOTTOM()", "RECNO()", "N:4"},
    {"numeric-order", true, "ORDCREATE('byn', 'BYN', 'N'), SS := '', DBEVAL({|| SS += STR(RECNO(),1)})", "SS",
     "C:14352"},
    {"numeric-seek", true, "ORDCREATE('byn', 'BYN', 'N'), DBSEEK(3)", "RECNO()", "N:3"},
    {"numeric-seek-negative", true, "ORDCREATE('byn', 'BYN', 'N'), DBSEEK(-2.5)", "RECNO()", "N:1"},
    {"date-order", true, "ORDCREATE('byd', 'BYD', 'DTOS(D) + NAME'), DBGOBOTTOM()", "RECNO()", "N:4"},
    {"key-follows-replace", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOTO(5), FIELD->NAME := 'zed', "
                                   "DBGOBOTTOM()",
     "RECNO()", "N:5"},
    {"key-follows-append", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBAPPEND(), FIELD->NAME := 'aa', "
                                  "DBCOMMIT(), DBGOTOP()",
     "RECNO()", "N:6"},
    {"keycount", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)')", "ORDKEYCOUNT()", "N:5"},
    {"keyno", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBSEEK('CID')", "ORDKEYNO()", "N:4"},
    {"focus", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), ORDSETFOCUS(0), ORDSETFOCUS(1), DBGOTOP()",
     "RECNO()", "N:2"},
    {"focus-natural", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), ORDSETFOCUS(0), DBGOTOP()", "RECNO()",
     "N:1"},
    {"focus-unknown", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), ORDSETFOCUS(7), ORDSETFOCUS('NOPE'), DBGOTOP()", "RECNO()",
     "N:2"},
    {"order-key-text", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)')", "ORDKEY()", "C:UPPER(NAME)"},
    {"scope", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), ORDSCOPE(0, 'AN'), ORDSCOPE(1, 'B'), DBGOBOTTOM()",
     "RECNO()", "N:1"},
    {"scope-top", true, "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), ORDSCOPE(0, 'B'), DBGOTOP()", "RECNO()",
     "N:1"},
    {"unique", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)', , .T.), SS := '', DBEVAL({|| SS += STR(RECNO(),1)})", "SS",
     "C:2154"},
    {"pack-order", true,
     "ORDCREATE('byname', 'BYNAME', 'UPPER(NAME)'), DBGOTO(2), DBDELETE(), DBPACK(), DBGOTOP()",
     "STR(RECNO(),2) + NAME", "C: 2ana       "},
};

// Source text spliced into DBCREATE, not a C++ structure. Cases depend on these widths: NAME cuts
// 'abcdefghijklmno' to ten characters, 1234.5 fills all six places of N, and struct-exact spells
// out the second and fifth fields.
const char* kStructure =
    "{{'NAME','C',10,0},{'N','N',6,1},{'D','D',8,0},{'L','L',1,0},{'M','M',10,0}}";

// Needs DRV set and no area still holding 't' open. Leaves T current on record 4, so a case that
// cares about its position has to move first.
void Fill(DbTest& t) {
  // The last argument opens the table unshared, which the DBPACK and DBZAP cases rely on. The
  // alias is given because the relation cases reach back to this area as T-> from another one.
  t.Run({std::string("DBCREATE('t', ") + kStructure + ", DRV)", "DBUSEAREA(.T., DRV, 't', 'T', .F.)"});
  // Records 2 and 3 differ only in case, so UPPER(NAME) gives them equal keys and the order cases
  // can check that ties keep record order: 2,3,1,5,4. The escape \xD1 ends before 'u', which is no
  // hex digit; its value, 209, is what code-page expects.
  const char* names[] = {"bo", "Ana", "ana", "\xD1u", "Cid"};
  // Kept as text to be pasted into the assignment. The sum is 17.5 (eval-sum), three values exceed
  // 2 (filter-count), and ascending order is records 1,4,3,5,2 (numeric-order).
  const char* numbers[] = {"-2.5", "10", "3", "0", "7"};
  // The bound must match the length of both arrays; index i becomes record i + 1.
  for (int i = 0; i < 5; ++i)
    t.Run({"DBAPPEND()", std::string("FIELD->NAME := '") + names[i] + "'", std::string("FIELD->N := ") + numbers[i]});
  // Only record 4 gets a date and memo, so empty-date and memo-empty can use record 1. The memo is
  // 298 + 3 = 301 characters, and the memo case checks length and ending together: 301 * 10 + 1 =
  // 3011.
  t.Run({"DBGOTO(4)", "FIELD->D := STOD('20240229')", "FIELD->M := REPLICATE('x', 298) + 'end'", "DBCOMMIT()"});
}

class Behaviour : public DbTest {
 protected:
  // For PGSQL the connection must be made before the call. Mismatches are reported with EXPECT_EQ,
  // so one failing case does not stop the rest.
  void RunAll(const char* driver) {
    // CNT and SS outlive a case, so each case that accumulates in them assigns a starting value
    // first.
    Publics({"DRV", "CNT", "SS"});
    Ev(std::string("DRV := '") + driver + "'");
    // Converted to std::string so that the text is compared, not two pointers.
    const bool orders = std::string(driver) != "DBF";
    for (const Case& c : kCases) {
      // Tested before Fill, so no table is built for a skipped case.
      if (c.orders && !orders) continue;
      Fill(*this);
      // Empty steps become (NIL), which keeps the parentheses from being empty.
      Ev(std::string("(") + (c.steps[0] ? c.steps : "NIL") + ")");
      EXPECT_EQ(Ev(c.value), c.expected) << "case " << c.id << " on " << driver;
      // Setting 11, which some cases turn on to hide deleted records, is not tied to a table and
      // would change the results of later cases. Closing every area also covers the second table
      // of the relation cases and lets Fill create 't' again.
      Ev("(SET(11, .F.), DBCLOSEALL())");
    }
  }
};

TEST_F(Behaviour, Dbf) { RunAll("DBF"); }
TEST_F(Behaviour, Dbfntx) { RunAll("DBFNTX"); }
TEST_F(Behaviour, Dbfcdx) { RunAll("DBFCDX"); }
// Runs the same rows as the index drivers, once a server and a connection exist.
TEST_F(Behaviour, Pgsql) {
  std::string why;
  PgServer* server = SharedServer(why);
  // GTEST_SKIP returns from the test body, so `server` is not null below; `why` holds the reason
  // SharedServer gave.
  if (!server) GTEST_SKIP() << "skipped: no PostgreSQL server: " << why;
  Publics({"CONN"});
  // The text lands inside a single-quoted literal, so it must not contain a single quote itself.
  Ev("CONN := '" + server->ConnectionText() + "'");
  // An ASSERT, because without a connection every case would fail for the same reason. The cases
  // name only the driver, never a connection, and so depend on this call.
  ASSERT_EQ(Ev("PGCONNECT(CONN)"), "L:.T.");
  RunAll("PGSQL");
}

}  // namespace
}  // namespace xrt::test
