// Locks on the server's advisory locks, in the space of the table's oid:
//
//   key 2   form        held by
//   -1      shared      every shared opener
//   -1      exclusive   an exclusive opener (excludes every other opener)
//    0      exclusive   the file lock (FLOCK)
//    0      shared      every record lock beside its own key
//    n      exclusive   the lock of record n
//
// so a record lock and another program's file lock exclude each other. The
// locks belong to the area's session: a program that dies or loses its
// connection loses them, and nobody waits on a dead holder. Every attempt
// answers at once.
#include <algorithm>

#include "pg/internal.h"

namespace xrt::pg {
namespace {

std::string Key1(const State& s) { return std::to_string(static_cast<int32_t>(s.oid)); }

bool Query(State& s, const std::string& sql, const std::vector<const char*>& params, std::vector<bool>& answers) {
  bool ok = false;
  Result r = Run(s, sql, params, ok);
  answers.clear();
  if (!ok || PQntuples(r.get()) != 1) return false;
  for (int i = 0; i < PQnfields(r.get()); ++i) answers.push_back(PQgetvalue(r.get(), 0, i)[0] == 't');
  return true;
}

// Record n's lock and the shared file key beside it.
bool LockRecord(State& s, uint32_t n) {
  const std::string k1 = Key1(s), k2 = std::to_string(static_cast<int32_t>(n));
  std::vector<bool> got;
  if (!Query(s, "SELECT pg_try_advisory_lock_shared($1::int4, 0), pg_try_advisory_lock($1::int4, $2::int4)",
             {k1.c_str(), k2.c_str()}, got))
    return false;
  if (got[0] && got[1]) {
    s.locks.push_back(n);
    return true;
  }
  if (got[0]) ReleaseAdvisory(s, kFileKey, true);
  if (got[1]) ReleaseAdvisory(s, static_cast<int32_t>(n), false);
  return false;
}

void UnlockRecord(State& s, uint32_t n) {
  auto it = std::find(s.locks.begin(), s.locks.end(), n);
  if (it == s.locks.end()) return;
  s.locks.erase(it);
  ReleaseAdvisory(s, static_cast<int32_t>(n), false);
  ReleaseAdvisory(s, kFileKey, true);
}

}  // namespace

bool TryAdvisory(State& s, int32_t key, bool shared) {
  const std::string k1 = Key1(s), k2 = std::to_string(key);
  std::vector<bool> got;
  const char* sql = shared ? "SELECT pg_try_advisory_lock_shared($1::int4, $2::int4)"
                           : "SELECT pg_try_advisory_lock($1::int4, $2::int4)";
  return Query(s, sql, {k1.c_str(), k2.c_str()}, got) && got[0];
}

void ReleaseAdvisory(State& s, int32_t key, bool shared) {
  const std::string k1 = Key1(s), k2 = std::to_string(key);
  std::vector<bool> got;
  const char* sql = shared ? "SELECT pg_advisory_unlock_shared($1::int4, $2::int4)"
                           : "SELECT pg_advisory_unlock($1::int4, $2::int4)";
  (void)Query(s, sql, {k1.c_str(), k2.c_str()}, got);
}

bool IsLocked(const State& s, uint32_t n) { return std::find(s.locks.begin(), s.locks.end(), n) != s.locks.end(); }

void ReleaseAllLocks(State& s) {
  while (!s.locks.empty()) UnlockRecord(s, s.locks.back());
  if (s.fileLocked) {
    ReleaseAdvisory(s, kFileKey, false);
    s.fileLocked = false;
  }
}

uint16_t PgLock(WorkArea* a, LockInfo* info) {
  State& s = S(a);
  info->result = false;
  if (uint16_t status = ForcePending(a)) return status;
  if (!s.shared) {
    info->result = true;
    return 0;
  }
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (info->method == 3) {
    while (!s.locks.empty()) UnlockRecord(s, s.locks.back());
    if (!s.fileLocked) s.fileLocked = TryAdvisory(s, kFileKey, false);
    info->result = s.fileLocked;
  } else {
    const uint32_t n = info->record ? info->record : s.recno;
    if (info->method == 1) ReleaseAllLocks(s);
    if (n == 0) return 0;
    info->result = IsLocked(s, n) || LockRecord(s, n);
  }
  DropWindow(s);
  // What others wrote before the lock is what the program now sees.
  if (info->result && s.positioned && (info->method == 3 || info->record == 0 || info->record == s.recno)) {
    bool found = false;
    if (uint16_t status = ReadRecordNumber(a, s.recno, &found)) return status;
  }
  return 0;
}

uint16_t PgUnlock(WorkArea* a, uint32_t record) {
  State& s = S(a);
  if (!s.conn) return 0;
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (record) UnlockRecord(s, record);
  else ReleaseAllLocks(s);
  return 0;
}

}  // namespace xrt::pg
