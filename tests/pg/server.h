#pragma once
// A PostgreSQL server of the tests' own: a cluster made by initdb in a
// temporary folder, listening only on a Unix socket there (no TCP port),
// run as user "nobody" when the tests run as root, removed by Stop.
#include <string>

namespace xrt::test {

class PgServer {
 public:
  // Starts the server; false with the reason when it cannot be had (the
  // packages are missing, initdb or pg_ctl fail).
  bool Start(std::string& why);
  void Stop();
  ~PgServer() { Stop(); }
  // The libpq connection string of the server's database.
  std::string ConnectionText() const { return "host=" + dir_ + " user=xrt dbname=postgres"; }
  // Stops the server and starts it again on the same cluster (as a server
  // restart in the middle of a run does).
  bool Restart();
  const std::string& Dir() const { return dir_; }

 private:
  bool Control(const std::string& action);
  std::string bin_, dir_, as_;
};

// The one server of a test process, started on first use; null with the
// reason when there is none.
PgServer* SharedServer(std::string& why);

}  // namespace xrt::test
