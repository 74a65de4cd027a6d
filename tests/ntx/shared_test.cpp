// Shared use across processes: several writers change and append records
// of one table with two open orders under record locks; afterwards every
// order verifies and holds exactly the table's records. XRT_SHARED_OPS sets
// the operations per process (./x fuzz runs 5,000).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "db_fixture.h"
#include "ntx/internal.h"

namespace xrt::test {
namespace {

using Shared = DbTest;

TEST_F(Shared, WritersInSeveralProcesses) {
  const char* env = std::getenv("XRT_SHARED_OPS");
  const int ops = env ? std::atoi(env) : 150;
  constexpr int kProcesses = 8;
  Run({"DBCREATE('sh', {{'N','N',8,0},{'C','C',12,0}})", "DBUSEAREA(.T., , 'sh')"});
  for (int i = 1; i <= 20; ++i) Run({"DBAPPEND()", "SH->N := " + std::to_string(i), "SH->C := 'seed'"});
  // The parent closes the table before it forks, so each child opens the table and its orders
  // itself and inherits no open work area.
  Run({"ORDCREATE('shn', , 'N')", "ORDCREATE('shc', , 'C + STR(N, 8)')", "DBCLOSEAREA()"});
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A seed per process gives each writer its own repeatable operations, though how the
      // processes interleave still varies from run to run.
      std::mt19937 rng(static_cast<unsigned>(p + 1));
      Publics({"R"});
      Ev("DBUSEAREA(.T., , 'sh', , .T.)");
      Ev("ORDLISTADD('shn'), ORDLISTADD('shc')");
      int appended = 0;
      for (int i = 0; i < ops; ++i) {
        const std::string text = "'p" + std::to_string(p) + "-" + std::to_string(rng() % 1000) + "'";
        if (rng() % 2) {
          // The number names its writer and step, so keys differ between processes while ops stays
          // at or below 100000: process 2 at step 7 writes 300007.
          Run({"DBAPPEND()", "SH->N := " + std::to_string((p + 1) * 100000 + i), "SH->C := " + text, "DBCOMMIT()",
               "DBUNLOCK()"});
          ++appended;
        } else {
          // The remainder plus one lies in 1..LASTREC(). Holding it in R makes the lock and the
          // DBGOTO below use the same record even if other writers append in between.
          Ev("R := 1 + " + std::to_string(rng()) + " % LASTREC()");
          if (Ev("DBRLOCK(R)") == "L:.T.") {
            Run({"DBGOTO(R)", "SH->C := " + text, "SH->N := -SH->N", "DBCOMMIT()", "DBUNLOCK()"});
          }
        }
      }
      Ev("DBCLOSEAREA()");
      const std::string unexpected = Ev("UNEXPECTED");
      if (unexpected != "C:") std::fprintf(stderr, "writer %d: %s\n", p, unexpected.c_str());
      const bool clean = unexpected == "C:";
      // _exit ends the forked copy here, without running exit handlers or going on to the parent's
      // checks; the status is its only report.
      _exit(clean ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  Run({"DBUSEAREA(.T., , 'sh')", "ORDLISTADD('shn')", "ORDLISTADD('shc')"});
  const int records = std::stoi(Ev("LASTREC()").substr(2));
  // About half the operations append. With 150 operations the total is 1200, so roughly 620
  // records are expected and the bound is 320.
  EXPECT_GT(records, 20 + ops * kProcesses / 4);
  for (unsigned o = 1; o <= 2; ++o) EXPECT_EQ(NtxVerify(CurrentArea(), o, true), "") << o;
  EXPECT_EQ(Ev("ORDKEYCOUNT(1)"), "N:" + std::to_string(records));
  EXPECT_EQ(Ev("ORDKEYCOUNT(2)"), "N:" + std::to_string(records));
}

}  // namespace
}  // namespace xrt::test
