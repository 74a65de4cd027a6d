// Programs run by the runner as child processes on one server table:
// several appenders at once (nothing lost, no record number twice, no
// lost update under record locks), a holder of a lock killed with
// SIGKILL (its lock goes with it), a server restart in the middle of a
// run (an error in the program, nothing half-written), and the suite
// program that gives the same output on DBFNTX and on PGSQL with only its
// driver name changed.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "db_fixture.h"
#include "server.h"

namespace xrt::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts the runner on `program` with `words`, standard output to `out`,
// in folder `dir`; answers the child's pid.
pid_t Spawn(const std::string& dir, const std::string& program, const std::vector<std::string>& words,
            const std::string& out, const char* tool = XRT_RUNNER_PATH) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout)) _exit(127);
    std::vector<std::string> args = {tool, program};
    if (!words.empty() && tool == std::string(XRT_RUNNER_PATH)) args.push_back("--");
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class PgPrograms : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    std::string why;
    server_ = SharedServer(why);
    if (!server_) GTEST_SKIP() << "skipped: no PostgreSQL server: " << why;
    // The programs find the server through the PG* variables alone.
    setenv("PGHOST", server_->Dir().c_str(), 1);
    setenv("PGUSER", "xrt", 1);
    setenv("PGDATABASE", "postgres", 1);
    Publics({"CONN"});
    Ev("CONN := '" + server_->ConnectionText() + "'");
    ASSERT_EQ(Ev("PGCONNECT(CONN)"), "L:.T.");
  }
  std::string Sql(const std::string& sql) {
    PGconn* c = PQconnectdb(server_->ConnectionText().c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? PQgetvalue(r, 0, 0)
                                                                          : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return v;
  }
  void WorkTable() {
    Run({"DBCREATE('work', {{'WHO','N',3,0},{'SEQ','N',7,0},{'HITS','N',8,0}}, 'PGSQL')",
         "DBUSEAREA(.T., 'PGSQL', 'work', 'W', .F.)", "DBAPPEND()", "W->HITS := 0", "DBCLOSEAREA()"});
  }
  // A copy of the program in the test's folder, where its Error.txt goes.
  std::string Program(const char* name) {
    const std::string copy = folder_ + name;
    if (!fs::exists(copy)) fs::copy_file(std::string(XRT_PG_PROGRAMS) + "/" + name, copy);
    return copy;
  }
  PgServer* server_ = nullptr;
};

TEST_F(PgPrograms, EightAppendersLoseNothing) {
  WorkTable();
  const char* given = std::getenv("XRT_PG_APPENDS");
  const int n = given ? std::atoi(given) : 300;
  constexpr int kProcesses = 8;
  std::vector<pid_t> pids;
  for (int p = 1; p <= kProcesses; ++p)
    pids.push_back(Spawn(folder_, Program("appender.prg"), {std::to_string(p), std::to_string(n)},
                         folder_ + "out" + std::to_string(p)));
  long hits = 0;
  for (int p = 1; p <= kProcesses; ++p) {
    EXPECT_EQ(Wait(pids[static_cast<size_t>(p - 1)]), 0) << "process " << p;
    hits += std::atol(Slurp(folder_ + "out" + std::to_string(p)).c_str());
  }
  const std::string total = std::to_string(1 + kProcesses * n);
  EXPECT_EQ(Sql("SELECT count(*) FROM work"), total);
  EXPECT_EQ(Sql("SELECT count(DISTINCT _recno) FROM work"), total);
  EXPECT_EQ(Sql("SELECT count(DISTINCT (who, seq)) FROM work WHERE who IS NOT NULL"),
            std::to_string(kProcesses * n));
  EXPECT_EQ(Sql("SELECT count(*) FROM work WHERE _recno > 1 AND (who IS NULL OR seq IS NULL)"), "0");
  // Every addition made under a lock is in the record: none overwrote another.
  EXPECT_EQ(Sql("SELECT hits FROM work WHERE _recno = 1"), std::to_string(hits));
  EXPECT_GT(hits, 0);
  // The record numbers the driver shows are the server's.
  Run({"DBUSEAREA(.T., 'PGSQL', 'work', 'W', .T.)"});
  EXPECT_EQ(Ev("LASTREC() >= " + total), "L:.T.");
  Run({"DBCLOSEAREA()"});
}

TEST_F(PgPrograms, KilledHolderLosesItsLock) {
  WorkTable();
  const pid_t holder = Spawn(folder_, Program("holder.prg"), {}, folder_ + "held");
  for (int i = 0; i < 600 && Slurp(folder_ + "held").find(".T.") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(Slurp(folder_ + "held").find(".T."), std::string::npos) << "the holder never locked";
  Run({"DBUSEAREA(.T., 'PGSQL', 'work', 'W', .T.)", "DBGOTO(1)"});
  EXPECT_EQ(Ev("RLOCK()"), "L:.F.");
  EXPECT_EQ(Ev("DBRLOCK(2)"), "L:.T.");  // other records stay free
  kill(holder, SIGKILL);
  EXPECT_EQ(Wait(holder), 128 + SIGKILL);
  bool locked = false;
  for (int i = 0; i < 100 && !locked; ++i) {
    locked = Ev("DBRLOCK(1)") == "L:.T.";
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(locked) << "the dead holder's lock was not released";
  Run({"DBCLOSEAREA()"});
}

TEST_F(PgPrograms, SuiteProgramRunsTheSameOnBothDrivers) {
  const std::string source = Slurp(std::string(XRT_PG_PROGRAMS) + "/suite.prg");
  ASSERT_FALSE(source.empty());
  std::string changed = source;
  for (size_t at; (at = changed.find("\"DBFNTX\"")) != std::string::npos;) changed.replace(at, 8, "\"PGSQL\"");
  // The expected output stands beside the lines that print it.
  std::string expected;
  for (size_t at = 0; (at = source.find("// expect: ", at)) != std::string::npos;) {
    const size_t end = source.find('\n', at);
    expected += source.substr(at + 11, end - at - 11) + "\n";
    at = end;
  }
  struct Variant {
    const char* id;
    const std::string* text;
  } variants[] = {{"DBFNTX", &source}, {"PGSQL", &changed}};
  for (const Variant& v : variants) {
    const std::string dir = folder_ + v.id + "/";
    fs::create_directories(dir);
    std::ofstream(dir + "suite.prg") << *v.text;
    const pid_t pid = Spawn(dir, dir + "suite.prg", {}, dir + "out");
    EXPECT_EQ(Wait(pid), 0) << v.id;
    EXPECT_EQ(Slurp(dir + "out"), expected) << v.id;
  }
}

TEST_F(PgPrograms, ServerRestartStopsTheProgramWithNothingHalfWritten) {
  WorkTable();
  const pid_t pid = Spawn(folder_, Program("appender.prg"), {"1", "1000000"}, folder_ + "out");
  for (int i = 0; i < 200 && Sql("SELECT count(*) > 50 FROM work") != "t"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(server_->Restart());
  EXPECT_EQ(Wait(pid), 1) << "the program should end on the error";
  // Every record that reached the table is whole, and they are the
  // program's first ones in order.
  EXPECT_EQ(Sql("SELECT count(*) FROM work WHERE _recno > 1 AND (who IS NULL OR seq IS NULL)"), "0");
  EXPECT_EQ(Sql("SELECT count(*) = COALESCE(max(seq), 0) FROM work WHERE who = 1"), "t");
  EXPECT_NE(Slurp(folder_ + "Error.txt").find("PGSQL"), std::string::npos);
  EXPECT_EQ(Slurp(folder_ + "Error.txt").find("password"), std::string::npos);
}

// SET CONNECTION TO names the server; the PG* variables then point nowhere.
TEST_F(PgPrograms, ConnectionSettingNamesTheServer) {
  const std::string uri = "postgresql:///postgres?host=" + server_->Dir() + "&user=xrt";
  setenv("PGHOST", "/nonexistent", 1);
  const pid_t pid = Spawn(folder_, Program("connect.prg"), {uri}, folder_ + "out");
  const int code = Wait(pid);
  setenv("PGHOST", server_->Dir().c_str(), 1);
  EXPECT_EQ(code, 0) << Slurp(folder_ + "Error.txt");
  EXPECT_EQ(Slurp(folder_ + "out"), ".T.\n  5          1\n");
}

// xtab copies a table with its memos, deletion marks and orders to the
// server and back, and its check of a server table finds a key column
// changed by hand.
TEST_F(PgPrograms, ToolCopiesToTheServerAndBack) {
  Run({"DBCREATE('people', {{'NAME','C',20,0},{'CITY','C',15,0},{'NOTE','M',10,0}}, 'DBFCDX')",
       "DBUSEAREA(.T., 'DBFCDX', 'people')", "DBAPPEND()", "FIELD->NAME := 'Ana'", "FIELD->CITY := 'Lima'",
       "FIELD->NOTE := REPLICATE('memo ', 200)", "DBAPPEND()", "FIELD->NAME := 'Bo'", "FIELD->CITY := 'Oslo'",
       "DBAPPEND()", "FIELD->NAME := 'Cy'", "FIELD->CITY := 'Lima'", "DBDELETE()",
       "ORDCREATE(, 'BYCITY', 'UPPER(CITY) + NAME')", "ORDCREATE(, 'BYNAME', 'NAME')", "DBCLOSEAREA()"});
  struct Step {
    const char* id;
    std::vector<std::string> words;
    int exit;
  } steps[] = {
      {"to-server", {"copy", "people", "pg:people"}, 0},
      {"verify-server", {"verify", "pg:people"}, 0},
      {"back", {"copy", "pg:people", "back.dbf"}, 0},
      {"verify-back", {"verify", "back"}, 0},
  };
  for (const Step& s : steps) {
    std::vector<std::string> rest(s.words.begin() + 1, s.words.end());
    const pid_t pid = Spawn(folder_, s.words[0], rest, folder_ + "tool.out", XRT_XTAB_PATH);
    EXPECT_EQ(Wait(pid), s.exit) << s.id << ": " << Slurp(folder_ + "tool.out");
  }
  Run({"DBUSEAREA(.T., 'DBFCDX', 'back', 'BK')"});
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"BK->(ORDSETFOCUS('BYCITY'), DBGOTOP(), STR(RECNO(),1) + TRIM(NAME))", "C:1Ana"},
      {"BK->(DBSKIP(), STR(RECNO(),1) + TRIM(NAME))", "C:3Cy"},
      {"BK->(ORDSETFOCUS('BYNAME'), DBSEEK('Bo'), RECNO())", "N:2"},
      {"BK->(DBGOTO(1), LEN(NOTE))", "N:1000"},
      {"BK->(DBGOTO(3), DELETED())", "L:.T."},
      {"BK->(LASTREC())", "N:3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ev(c.expression), c.expected) << c.expression;
  Run({"DBCLOSEAREA()"});
  // A key column changed by hand is found.
  EXPECT_EQ(Sql("UPDATE people SET _k_byname = '\\x00' WHERE _recno = 2 RETURNING 1"), "1");
  const pid_t pid = Spawn(folder_, "verify", {"pg:people"}, folder_ + "tool.out", XRT_XTAB_PATH);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_NE(Slurp(folder_ + "tool.out").find("record 2: the key column of order BYNAME"), std::string::npos)
      << Slurp(folder_ + "tool.out");
}

}  // namespace
}  // namespace xrt::test
