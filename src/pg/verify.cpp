// Checking a server table against the rules the driver keeps: the record
// numbers, the sequence, the order catalog and the key columns.
#include "pg/internal.h"

namespace xrt::pg {

// Tests a server table for broken rules and collects what it finds as messages. VerifyTable first
// asks the server about record numbers, the sequence and key columns, then reads the records in
// pages and computes each key again. Its result tells whether the check ran to the end, so true
// can come with a filled problem list. The scan uses the area's own record buffer, and the caller
// must position the area again afterwards.
bool IsServerArea(const WorkArea* a) { return a && a->methods && a->methods->SysName == PgSysName; }

bool VerifyTable(WorkArea* a, std::vector<std::string>& problems, uint64_t& records) {
  State& s = S(a);
  records = 0;
  // Fetches a single value. A failed query is itself recorded as a problem, and the callers then
  // give up.
  auto one = [&](const std::string& sql, std::vector<const char*> params, std::string& value) {
    bool ok = false;
    Result r = Run(s, sql, params, ok);
    if (!ok || PQntuples(r.get()) < 1) {
      problems.push_back(ServerMessage(s.conn, r.get()));
      return false;
    }
    value = PQgetisnull(r.get(), 0, 0) ? "" : PQgetvalue(r.get(), 0, 0);
    return true;
  };
  std::string v;
  // Record numbers 1, 2, 2, 3, 3 give 5 - 3 = 2.
  if (!one("SELECT count(*) - count(DISTINCT _recno) FROM " + s.qtable, {}, v)) return false;
  if (v != "0") problems.push_back(v + " record numbers are used twice");
  if (!one("SELECT count(*) FROM " + s.qtable + " WHERE _recno IS NULL OR _recno < 1 OR _recno > 2147483647", {}, v))
    return false;
  if (v != "0") problems.push_back(v + " records have no valid record number");
  // Until is_called is set, last_value has not been handed out. A fresh sequence at 1 therefore
  // counts as 0, and an empty table passes with 0 > 0 false.
  if (!one("SELECT (SELECT COALESCE(max(_recno), 0) FROM " + s.qtable + ") > (SELECT CASE WHEN is_called THEN "
           "last_value ELSE last_value - 1 END FROM " + s.qsequence + ")",
           {}, v))
    return false;
  if (v == "t") problems.push_back("the record-number sequence is behind the last record");
  // Key columns present for every order of the catalog.
  for (const Order& o : s.orders) {
    // The catalog holds the bare name, so the surrounding quotes are cut off.
    std::string name = o.column.substr(1, o.column.size() - 2);
    const std::string oid = std::to_string(s.oid);
    if (!one("SELECT count(*) FROM pg_attribute WHERE attrelid = $1::oid AND attname = $2 AND NOT attisdropped",
             {oid.c_str(), name.c_str()}, v))
      return false;
    if (v != "1") problems.push_back("order " + o.tag + " has no key column " + name);
  }
  // Every key as its expression gives it, record by record.
  std::string list = ColumnList(s);
  for (const Order& o : s.orders) list += ", " + o.column;
  for (uint32_t after = 0;;) {
    const std::string from = std::to_string(after);
    bool ok = false;
    Result r = Run(s, "SELECT " + list + " FROM " + s.qtable + " WHERE _recno > $1::bigint ORDER BY _recno LIMIT 1000",
                   {from.c_str()}, ok);
    if (!ok) {
      problems.push_back(ServerMessage(s.conn, r.get()));
      return false;
    }
    const int n = PQntuples(r.get());
    for (int i = 0; i < n; ++i) {
      Row row;
      row.recno = static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
      // Moved on before decoding, so an unreadable record is counted and passed over instead of
      // being fetched again.
      after = row.recno;
      ++records;
      std::string problem;
      if (!DecodeRow(s, r.get(), i, 2, row, problem)) {
        problems.push_back(problem);
        continue;
      }
      // RecordKey works on the area's current record, so the row is made current first.
      s.record = row.bytes;
      s.memos = row.memos;
      s.recno = row.recno;
      s.deleted = PQgetvalue(r.get(), i, 1)[0] == 't';
      s.positioned = s.bufferValid = true;
      s.unreadable.clear();
      for (size_t k = 0; k < s.orders.size(); ++k) {
        const int col = 2 + static_cast<int>(s.fields.size() + k);
        std::string want;
        if (RecordKey(a, s.orders[k], want)) {
          problems.push_back("record " + std::to_string(row.recno) + ": the key of order " + s.orders[k].tag +
                             " cannot be evaluated");
          continue;
        }
        size_t length = 0;
        unsigned char* stored =
            PQgetisnull(r.get(), i, col)
                ? nullptr
                : PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), i, col)), &length);
        // Compared by length and bytes, so zero bytes count. A null key column is reported as
        // different.
        const bool same = stored && want == std::string(reinterpret_cast<char*>(stored), length);
        if (stored) PQfreemem(stored);
        if (!same)
          problems.push_back("record " + std::to_string(row.recno) + ": the key column of order " + s.orders[k].tag +
                             " differs from its expression " + s.orders[k].expression);
      }
    }
    // A short page is the last: 2500 records come as 1000, 1000 and 500.
    if (n < 1000) break;
  }
  DropWindow(s);
  // The buffer still holds the last row scanned, so it must not pass for the area's current
  // record.
  s.bufferValid = false;
  return true;
}

}  // namespace xrt::pg
