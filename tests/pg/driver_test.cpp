// The PostgreSQL driver on a server of the test's own: locks between
// areas (each area is a session of its own, as each file handle is),
// exclusive use, the catalog and columns checked at open, names that need
// quoting, connection failures without the password, a server restart.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "db_fixture.h"
#include "server.h"

namespace xrt::test {
namespace {

class PgDriver : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    std::string why;
    server_ = SharedServer(why);
    if (!server_) GTEST_SKIP() << "skipped: no PostgreSQL server: " << why;
    Publics({"CONN", "CNT"});
    Ev("CONN := '" + server_->ConnectionText() + "'");
    ASSERT_EQ(Ev("PGCONNECT(CONN)"), "L:.T.");
  }
  // Runs SQL on a connection of the test's own; answers the first value.
  std::string Sql(const std::string& sql) {
    PGconn* c = PQconnectdb(server_->ConnectionText().c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? PQgetvalue(r, 0, 0)
                    : PQresultStatus(r) == PGRES_COMMAND_OK           ? "ok"
                                                                      : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return v;
  }
  void Table(const std::string& name) {
    Run({"DBCREATE('" + name + "', {{'NAME','C',10,0},{'N','N',5,0}}, 'PGSQL')",
         "DBUSEAREA(.T., 'PGSQL', '" + name + "', 'W', .F.)"});
    for (int i = 1; i <= 3; ++i) Run({"DBAPPEND()", "W->N := " + std::to_string(i)});
    Run({"DBCLOSEAREA()"});
  }
  PgServer* server_ = nullptr;
};

// The driver is listed, answers its name, and can be the default.
TEST_F(PgDriver, RegisteredBesideTheOthers) {
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"ASCAN(RDDLIST(), 'PGSQL') > 0 .AND. ASCAN(RDDLIST(), 'DBFNTX') > 0", "L:.T."},
      {"(RDDSETDEFAULT('PGSQL'), DBCREATE('dflt', {{'A','N',2,0}}), DBUSEAREA(.T., , 'dflt'), RDDNAME())",
       "C:PGSQL"},
      {"(DBAPPEND(), FIELD->A := 4, DBCOMMIT(), DBCLOSEAREA(), RDDSETDEFAULT('DBFNTX'))", "C:PGSQL"},
      {"(DBUSEAREA(.T., 'PGSQL', 'dflt'), DBTABLEEXT())", "C:"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ev(c.expression), c.expected) << c.expression;
  EXPECT_EQ(Sql("SELECT a FROM dflt"), "4");
  Run({"DBCLOSEALL()"});
}

TEST_F(PgDriver, LocksBetweenAreas) {
  Table("locks");
  Run({"DBUSEAREA(.T., 'PGSQL', 'locks', 'A1', .T.)", "DBUSEAREA(.T., 'PGSQL', 'locks', 'A2', .T.)"});
  struct Case {
    const char* id;
    const char* expression;
    const char* expected;
  } cases[] = {
      {"record", "A1->(DBRLOCK(1))", "L:.T."},
      {"same-record-elsewhere", "A2->(DBRLOCK(1))", "L:.F."},
      {"other-record", "A2->(DBRLOCK(2))", "L:.T."},
      {"file-under-record-lock", "A2->(FLOCK())", "L:.F."},
      {"list", "LEN(A1->(DBRLOCKLIST())) * 10 + A1->(DBRLOCKLIST())[1]", "N:11"},
      {"unlock", "(A1->(DBUNLOCK()), A2->(DBUNLOCK()), A2->(FLOCK()))", "L:.T."},
      {"record-under-file-lock", "A1->(DBRLOCK(3))", "L:.F."},
      {"file-elsewhere", "A1->(FLOCK())", "L:.F."},
      {"write-without-lock", "(A2->(DBUNLOCK()), A1->(DBGOTO(1)), 'x')", "C:x"},
      {"rlock-rereads", "(A1->(RLOCK()), A1->N := 9, A1->(DBCOMMIT()), A1->(DBUNLOCK()), A2->(DBGOTO(1)), "
                        "A2->(RLOCK()), A2->N)", "N:9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ev(c.expression), c.expected) << "case " << c.id;
  EXPECT_EQ(ErrorOf("(A1->(DBUNLOCK()), A1->(DBGOTO(2)), A1->N := 5)"), "PGSQL/38/1022");
  Run({"DBCLOSEALL()"});
}

TEST_F(PgDriver, ExclusiveUse) {
  Table("excl");
  Run({"DBUSEAREA(.T., 'PGSQL', 'excl', 'S1', .T.)"});
  // Exclusive use while another opener has it: an open error that NETERR tells.
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., 'PGSQL', 'excl', 'X1', .F.)"), "PGSQL/21/1001");
  // What the system's handler sets NETERR() on: a sharing conflict (osCode
  // 32) that may be defaulted.
  Publics({"MSG"});
  Ev("ERRORBLOCK({|e| MSG := LTRIM(STR(e:OSCODE)) + IF(e:CANDEFAULT, 'D', '-'), .F.})");
  Ev("DBUSEAREA(.T., 'PGSQL', 'excl', 'X2', .F.)");
  EXPECT_EQ(Ev("MSG"), "C:32D");
  EXPECT_EQ(Ev("USED()"), "L:.F.");
  Ev("DBCLOSEALL()");
  Ev("ERRORBLOCK({|e| UNEXPECTED += e:SUBSYSTEM + '/' + LTRIM(STR(e:GENCODE)) + ' ', BREAK(e)})");
  Run({"DBUSEAREA(.T., 'PGSQL', 'excl', 'X3', .F.)"});
  EXPECT_EQ(ErrorOf("DBUSEAREA(.T., 'PGSQL', 'excl', 'S2', .T.)"), "PGSQL/21/1001");
  EXPECT_EQ(ErrorOf("X3->(DBPACK())"), "none");
  Run({"DBCLOSEALL()", "DBUSEAREA(.T., 'PGSQL', 'excl', 'S3', .T.)"});
  EXPECT_EQ(ErrorOf("S3->(DBPACK())"), "PGSQL/37/1023");
  EXPECT_EQ(ErrorOf("S3->(DBZAP())"), "PGSQL/37/1023");
  Run({"DBCLOSEALL()"});
}

TEST_F(PgDriver, CatalogAndColumnsChecked) {
  Table("nocat");
  Table("changed");
  Table("dropped");
  ASSERT_EQ(Sql("DELETE FROM xrt_fields WHERE tab = 'nocat'"), "ok");
  ASSERT_EQ(Sql("ALTER TABLE changed ALTER COLUMN name TYPE varchar(30)"), "ok");
  ASSERT_EQ(Sql("ALTER TABLE dropped DROP COLUMN n"), "ok");
  struct Case {
    const char* table;
    const char* expected;
  } cases[] = {{"nocat", "PGSQL/32/1012"}, {"changed", "PGSQL/32/1012"}, {"dropped", "PGSQL/32/1012"},
               {"missing", "PGSQL/21/1001"}};
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(std::string("DBUSEAREA(.T., 'PGSQL', '") + c.table + "')"), c.expected) << c.table;
  // Nothing was changed by the failed opens.
  EXPECT_EQ(Sql("SELECT count(*) FROM changed"), "3");
  EXPECT_EQ(Ev("USED()"), "L:.F.");
}

TEST_F(PgDriver, NamesThatNeedQuoting) {
  struct Case {
    const char* literal;  // the file name as the program writes it
    const char* table;    // the server table, as an SQL literal
  } cases[] = {
      {"'ORDER'", "'order'"},
      {"'two words'", "'two words'"},
      {"'x\"; DROP TABLE xrt_fields; --'", "'x\"; drop table xrt_fields; --'"},
      {"\"it's'); DELETE FROM xrt_fields; --\"", "'it''s''); delete from xrt_fields; --'"},
  };
  Publics({"FNAME"});
  for (const Case& c : cases) {
    Ev(std::string("FNAME := ") + c.literal);
    Run({"DBCREATE(FNAME, {{'SELECT','C',5,0},{'FROM','N',3,0}}, 'PGSQL')",
         "DBUSEAREA(.T., 'PGSQL', FNAME, 'Q', .F.)", "DBAPPEND()", "Q->SELECT := 'ab'", "Q->FROM := 7",
         "ORDCREATE('ord', 'ORD', 'SELECT')", "DBCOMMIT()"});
    EXPECT_EQ(Ev("(DBGOTOP(), DBSEEK('ab'), Q->FROM)"), "N:7") << c.literal;
    Run({"DBCLOSEAREA()", "DBUSEAREA(.T., 'PGSQL', FNAME, 'Q', .F.)"});
    EXPECT_EQ(Ev("(ORDLISTADD('ord'), DBSEEK('ab'), Q->FROM)"), "N:7") << c.literal;
    Run({"DBCLOSEAREA()"});
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM pg_tables WHERE tablename = ") + c.table), "1") << c.literal;
  }
  // Every table's catalog rows are still there.
  EXPECT_EQ(Sql("SELECT count(DISTINCT tab) >= 4 FROM xrt_fields"), "t");
}

// Orders that cannot be made are errors that change nothing: the table
// keeps its columns, catalog rows and records.
TEST_F(PgDriver, OrdersThatCannotBeMade) {
  Table("keys");
  Run({"DBUSEAREA(.T., 'PGSQL', 'keys', 'KY', .F.)"});
  struct Case {
    const char* id;
    const char* expression;
    const char* expected;
  } cases[] = {
      {"no-width", "ORDCREATE('empty', 'EMPTY', 'TRIM(NAME)')", "PGSQL/34/1026"},
      {"for-condition", "(ORDCONDSET('N > 1', {|| N > 1}), ORDCREATE('cond', 'COND', 'NAME'))", "PGSQL/30/1050"},
      {"descending", "(ORDCONDSET(, , , , , , , , , , .T.), ORDCREATE('desc', 'DESC', 'NAME'))", "PGSQL/30/1050"},
      {"no-order-to-seek", "DBSEEK('x')", "PGSQL/36/1020"},
      {"unknown-order", "ORDLISTADD('nosuch')", "PGSQL/21/1003"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.expected) << "case " << c.id;
  EXPECT_EQ(Sql("SELECT count(*) FROM xrt_orders WHERE tab = 'keys'"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_attribute WHERE attrelid = 'keys'::regclass AND attname LIKE '\\_k\\_%'"),
            "0");
  EXPECT_EQ(Ev("(DBGOTOP(), STR(LASTREC(),1) + STR(KY->N,1))"), "C:31");
  Run({"DBCLOSEALL()"});
}

// APPEND FROM a DBF table into a server table and COPY TO a DBF table from
// it: values, memos and deletion marks arrive.
TEST_F(PgDriver, CopiesBetweenServerAndFiles) {
  Run({"DBCREATE('src', {{'NAME','C',10,0},{'N','N',6,2},{'D','D',8,0},{'M','M',10,0}}, 'DBFNTX')",
       "DBUSEAREA(.T., 'DBFNTX', 'src', 'SRC', .F.)", "DBAPPEND()", "SRC->NAME := 'one'", "SRC->N := 1.5",
       "SRC->D := STOD('20240105')", "SRC->M := REPLICATE('m', 700)", "DBAPPEND()", "SRC->NAME := 'two'",
       "DBDELETE()", "DBCLOSEAREA()"});
  Run({"DBCREATE('dst', {{'NAME','C',10,0},{'N','N',6,2},{'D','D',8,0},{'M','M',10,0}}, 'PGSQL')",
       "DBUSEAREA(.T., 'PGSQL', 'dst', 'DST', .F.)", "__DBAPP('src', , , , , , , 'DBFNTX')", "DBCOMMIT()",
       "__DBCOPY('back', , , , , , , 'DBFNTX')", "DBCLOSEAREA()", "DBUSEAREA(.T., 'DBFNTX', 'back', 'BK', .F.)"});
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"BK->(LASTREC())", "N:2"},
      {"BK->(DBGOTO(1), TRIM(NAME) + STR(N,5,2) + DTOS(D) + STR(LEN(M),4))", "C:one 1.5020240105 700"},
      {"BK->(DBGOTO(2), DELETED())", "L:.T."},
  };
  for (const Case& c : cases) EXPECT_EQ(Ev(c.expression), c.expected) << c.expression;
  EXPECT_EQ(Sql("SELECT length(m) FROM dst WHERE _recno = 1"), "700");
  Run({"DBCLOSEALL()"});
}

TEST_F(PgDriver, ConnectionFailuresKeepThePassword) {
  struct Case {
    const char* id;
    const char* text;
  } cases[] = {
      {"unparsable", "host=/nonexistent password=Secret99 'broken"},
      {"no-server", "host=/nonexistent/socketdir user=xrt password=Secret99"},
      {"uri", "postgresql://xrt:Secret99@/postgres?host=/nonexistent"},
  };
  Publics({"MSG", "TXT"});
  for (const Case& c : cases) {
    Ev(std::string("TXT := \"") + c.text + "\"");
    Ev("MSG := ''");
    Ev("ERRORBLOCK({|e| MSG := e:SUBSYSTEM + '/' + LTRIM(STR(e:GENCODE)) + ' ' + e:DESCRIPTION, BREAK(e)})");
    Ev("PGCONNECT(TXT)");
    const std::string message = Ev("MSG");
    EXPECT_EQ(message.find("Secret99"), std::string::npos) << c.id << ": " << message;
    EXPECT_EQ(message.rfind("C:PGSQL/21 cannot connect", 0), 0u) << c.id << ": " << message;
    EXPECT_EQ(Ev("PGCONNECTION()").find("Secret99"), std::string::npos) << c.id;
    // A table cannot be opened either: an open error, NETERR set, no area.
    Ev("ERRORBLOCK({|e| MSG := e:SUBSYSTEM + '/' + LTRIM(STR(e:GENCODE)) + ' ' + e:DESCRIPTION, .F.})");
    Ev("NETERR(.F.)");
    Ev("DBUSEAREA(.T., 'PGSQL', 'anything')");
    EXPECT_EQ(Ev("NETERR()"), "L:.T.") << c.id;
    EXPECT_EQ(Ev("USED()"), "L:.F.") << c.id;
    EXPECT_EQ(Ev("MSG").find("Secret99"), std::string::npos) << c.id;
  }
  Ev("ERRORBLOCK({|e| UNEXPECTED += e:SUBSYSTEM + '/' + LTRIM(STR(e:GENCODE)) + ' ', BREAK(e)})");
  Ev("PGCONNECT(CONN)");
}

TEST_F(PgDriver, ServerValuesThatDoNotFit) {
  Table("fit");
  // A longer value written by another program, after widening the column
  // and the catalog by hand: reading it is an error, nothing is cut.
  ASSERT_EQ(Sql("ALTER TABLE fit ALTER COLUMN name TYPE varchar(10)"), "ok");
  ASSERT_EQ(Sql("UPDATE fit SET name = 'caf\xC3\xA9 \xE2\x82\xAC' WHERE _recno = 2"), "ok");
  ASSERT_EQ(Sql("UPDATE fit SET name = '\xE4\xB8\xAD' WHERE _recno = 3"), "ok");
  Run({"DBUSEAREA(.T., 'PGSQL', 'fit', 'FT', .F.)", "DBGOTO(2)"});
  EXPECT_EQ(Ev("FT->NAME"), "C:caf\xE9 \x80    ");  // UTF-8 back to the code page
  EXPECT_EQ(ErrorOf("DBGOTO(3)"), "PGSQL/23/1010");
  EXPECT_EQ(ErrorOf("FT->NAME := 'x'"), "PGSQL/23/1010");
  EXPECT_EQ(ErrorOf("(DBGOTOP(), DBSKIP(), DBSKIP())"), "PGSQL/23/1010");
  EXPECT_EQ(Ev("(DBGOTO(1), FT->NAME := 'one', DBCOMMIT(), FT->NAME)"), "C:one       ");
  Run({"DBCLOSEALL()"});
  EXPECT_EQ(Sql("SELECT name FROM fit WHERE _recno = 3"), "\xE4\xB8\xAD");
}

TEST_F(PgDriver, LostConnectionIsAnError) {
  Table("lost");
  Run({"DBUSEAREA(.T., 'PGSQL', 'lost', 'L', .T.)", "DBGOTO(1)", "RLOCK()"});
  ASSERT_EQ(Sql("SELECT count(pg_terminate_backend(pid)) >= 1 FROM pg_stat_activity WHERE pid <> "
                "pg_backend_pid() AND datname = 'postgres' AND backend_type = 'client backend'"),
            "t");
  EXPECT_EQ(ErrorOf("(L->N := 77, L->(DBCOMMIT()))"), "PGSQL/24/1011");
  EXPECT_EQ(Sql("SELECT n FROM lost WHERE _recno = 1"), "1");
  Ev("DBCLOSEALL()");
  // The lock went with the session: another opener locks the record at once.
  Run({"DBUSEAREA(.T., 'PGSQL', 'lost', 'L2', .T.)", "DBGOTO(1)"});
  EXPECT_EQ(Ev("RLOCK()"), "L:.T.");
  Run({"DBCLOSEALL()"});
}

}  // namespace
}  // namespace xrt::test
