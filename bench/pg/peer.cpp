// The peer of the PGSQL benchmarks: the same work done with libpq directly,
// the least it needs: one prepared statement per operation, appends in
// transactions of 1,000, seeks as one indexed query each, the scan as one
// query. Usage: pg_peer append|index|seek|scan N (PG* variables name the server).
// Prints the seconds the work took.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs one chosen workload against a PostgreSQL server over this single connection, which the
// helpers share with main. The append run drops and recreates the table, and the other workloads
// read or index what it left, so it must come first. The timer starts after connecting and table
// creation, and stops before the result line is printed.
PGconn* conn = nullptr;

// Accepts both command and row results, and ends the process with status 1 on any other. The
// caller still owns r and clears it.
void Check(PGresult* r, const char* what) {
  const ExecStatusType s = PQresultStatus(r);
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "pg_peer: %s: %s", what, PQerrorMessage(conn));
    std::exit(1);
  }
}

void Exec(const char* sql) {
  PGresult* r = PQexec(conn, sql);
  Check(r, sql);
  PQclear(r);
}

// Pads the number with spaces to width 10, so 42 gives "name", eight spaces, then "42": 14
// characters, within varchar(20).
std::string Name(long i) {
  char b[32];
  std::snprintf(b, sizeof b, "name%10ld", i);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pg_peer append|index|seek|scan N\n", stderr);
    return 2;
  }
  const std::string work = argv[1];
  const long n = std::atol(argv[2]);
  conn = PQconnectdb("");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "pg_peer: %s", PQerrorMessage(conn));
    return 1;
  }
  if (work == "append") {
    Exec("DROP TABLE IF EXISTS peer; CREATE TABLE peer (id bigint PRIMARY KEY, name varchar(20), n numeric(10,2))");
  }
  const auto start = std::chrono::steady_clock::now();
  long found = 0;
  double sum = 0;
  if (work == "append") {
    Check(PQprepare(conn, "ins", "INSERT INTO peer VALUES ($1, $2, $3)", 3, nullptr), "prepare");
    Exec("BEGIN");
    for (long i = 1; i <= n; ++i) {
      const std::string id = std::to_string(i), name = Name(i), v = std::to_string(i % 1000) + ".25";
      const char* p[] = {id.c_str(), name.c_str(), v.c_str()};
      PGresult* r = PQexecPrepared(conn, "ins", 3, p, nullptr, nullptr, 0);
      Check(r, "insert");
      PQclear(r);
      // With n = 2000 the last pass commits and opens a transaction that stays empty; the COMMIT
      // after the loop closes it.
      if (i % 1000 == 0) {
        Exec("COMMIT");
        Exec("BEGIN");
      }
    }
    Exec("COMMIT");
  } else if (work == "index") {
    Exec("CREATE INDEX peer_name ON peer (name, id)");
  } else if (work == "seek") {
    Check(PQprepare(conn, "seek", "SELECT id, name, n FROM peer WHERE name >= $1 ORDER BY name, id LIMIT 1", 1,
                    nullptr),
          "prepare");
    long rows = 0;
    {
      PGresult* r = PQexec(conn, "SELECT count(*) FROM peer");
      Check(r, "count");
      rows = std::atol(PQgetvalue(r, 0, 0));
      PQclear(r);
    }
    for (long i = 1; i <= n; ++i) {
      // Scatters the seeks over 1..rows, the numbers append used: with 1000 rows, i = 1 gives 920
      // and i = 2 gives 839.
      const std::string name = Name(i * 7919 % rows + 1);
      const char* p[] = {name.c_str()};
      PGresult* r = PQexecPrepared(conn, "seek", 1, p, nullptr, nullptr, 0);
      Check(r, "seek");
      // The >= query returns the next name when the exact one is absent, so only an equal name
      // counts.
      if (PQntuples(r) && std::strcmp(PQgetvalue(r, 0, 1), name.c_str()) == 0) ++found;
      PQclear(r);
    }
  } else {
    // Any other work word lands here too. PQexec collects the whole result before the loop starts.
    PGresult* r = PQexec(conn, "SELECT id, name, n FROM peer ORDER BY id");
    Check(r, "scan");
    for (int i = 0; i < PQntuples(r); ++i) {
      sum += std::strtod(PQgetvalue(r, i, 2), nullptr);
      ++found;
    }
    PQclear(r);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %ld %.2f\n", seconds, found, sum);
  PQfinish(conn);
  return 0;
}
