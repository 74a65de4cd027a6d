/*
 * Builds a throwaway PostgreSQL cluster by running the server's command-line tools through the
 * shell. Start settles the tool folder, the cluster folder and the user prefix, and Control builds
 * its commands from these, so Start must come first. SharedServer makes one attempt per process
 * and repeats its outcome to later callers.
 */
#include "server.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace xrt::test {
namespace {

std::string FindBin() {
  namespace fs = std::filesystem;
  // The greatest path as text wins, so "16" is taken over "15".
  std::string best;
  std::error_code ec;
  // With ec given, a missing folder yields an empty loop instead of an exception.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb") && fs::exists(e.path() / "bin" / "pg_ctl"))
      if (e.path().string() > best) best = e.path().string();
  return best.empty() ? "" : best + "/bin";
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

bool PgServer::Start(std::string& why) {
  bin_ = FindBin();
  if (bin_.empty()) {
    why = "the PostgreSQL server packages are not installed (no /usr/lib/postgresql/*/bin/initdb)";
    return false;
  }
  char templ[] = "/tmp/xrtpg.XXXXXX";
  if (!mkdtemp(templ)) {
    why = "no temporary folder";
    return false;
  }
  // From here on Stop has a folder to remove, even when a later step fails.
  dir_ = templ;
  if (geteuid() == 0) {
    // The server refuses to run as root.
    if (Shell("chown nobody " + dir_ + " && chmod 700 " + dir_) != 0) {
      why = "cannot hand the folder to user nobody";
      return false;
    }
    as_ = "runuser -u nobody -- ";
  }
  if (Shell(as_ + bin_ + "/initdb -D " + dir_ + "/data -A trust -U xrt -E UTF8 --locale=C --no-sync >" + dir_ +
            "/initdb.log 2>&1") != 0) {
    why = "initdb failed (see " + dir_ + "/initdb.log)";
    return false;
  }
  if (!Control("start")) {
    why = "pg_ctl start failed (see " + dir_ + "/server.log)";
    return false;
  }
  return true;
}

bool PgServer::Control(const std::string& action) {
  // -w makes pg_ctl wait, so the next step can connect at once.
  std::string cmd = as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 30 ";
  if (action == "start")
    cmd += "-o \"-k " + dir_ + " -c listen_addresses= -c fsync=off -c max_connections=60\" start";
  else
    cmd += "-m immediate stop";
  return Shell(cmd + " >/dev/null 2>&1") == 0;
}

bool PgServer::Restart() { return Control("stop") && Control("start"); }

void PgServer::Stop() {
  // Lets Stop run twice: after a failed start and again from the destructor.
  if (dir_.empty()) return;
  (void)Control("stop");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  dir_.clear();
}

PgServer* SharedServer(std::string& why) {
  static PgServer server;
  static bool tried = false, ok = false;
  static std::string reason;
  if (!tried) {
    tried = true;
    ok = server.Start(reason);
    if (!ok) server.Stop();
  }
  why = reason;
  return ok ? &server : nullptr;
}

}  // namespace xrt::test
