// Tables on the server: creating one with its catalog rows, opening one
// (catalog and columns checked, the open lock taken), closing.
#include <cstring>

#include "core/array.h"
#include "core/stack.h"
#include "error/error.h"
#include "pg/internal.h"

namespace xrt::pg {
namespace {

// Binds a work area to a server table and keeps, in two catalog tables, what the server's own
// columns do not tell, such as field letters and order expressions. PgCreate writes the field rows
// in the transaction that makes the table. PgOpen reads them back, compares them with the real
// columns and passes them to AddField before the parent opens. Both need the connection before
// Names can quote anything, take the open lock on the table's oid, and finish in Ready. PgClose
// writes pending changes before it drops the connection, and PgRelease frees the State that
// PgNewArea attached.
constexpr const char* kCatalog =
    "CREATE TABLE IF NOT EXISTS xrt_fields (tab text NOT NULL, pos integer NOT NULL, name text NOT NULL, "
    "type char(1) NOT NULL, len integer NOT NULL, dec integer NOT NULL, PRIMARY KEY (tab, pos)); "
    "CREATE TABLE IF NOT EXISTS xrt_orders (tab text NOT NULL, tag text NOT NULL, pos integer NOT NULL, "
    "expr text NOT NULL, uniq boolean NOT NULL, keytype char(1) NOT NULL, keylen integer NOT NULL, "
    "dec integer NOT NULL, PRIMARY KEY (tab, tag))";

// The server table a file name stands for: the base name without directory
// and ".dbf", ASCII letters in lower case.
std::string TableName(const char* fileName) {
  // "/data/Cust.DBF" loses everything up to the last slash, then the extension, and "Cust" becomes
  // "cust". A null name gives an empty string, which Prepare refuses.
  std::string s = fileName ? fileName : "";
  const size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  // A name that is nothing but ".dbf" has four characters and is kept whole.
  if (s.size() > 4) {
    std::string ext = s.substr(s.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == ".dbf") s.resize(s.size() - 4);
  }
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// Changes ASCII letters by hand, so the result does not depend on the locale and bytes from 0x80
// up stay as they are.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// The spelling must match format_type exactly, since ReadCatalog compares the two as strings:
// "character varying(20)", and "numeric(8,2)" without a blank. PgCreate uses the same text to make
// the column.
std::string ColumnType(const Field& f) {
  switch (f.type) {
    case 'C': return "character varying(" + std::to_string(f.length) + ")";
    case 'N': return "numeric(" + std::to_string(f.length) + "," + std::to_string(f.decimals) + ")";
    case 'D': return "date";
    case 'L': return "boolean";
    default: return "text";
  }
}

// Integers and doubles share the letter N, so a field created as TY_INTEGER comes back from
// TypeWord as TY_DOUBLE. The 0 for an unknown type makes PgCreate refuse the field.
char Letter(uint16_t type) {
  switch (type) {
    case TY_STRING: return 'C';
    case TY_DOUBLE:
    case TY_INTEGER: return 'N';
    case TY_DATE: return 'D';
    case TY_LOGICAL: return 'L';
    case TY_MEMO: return 'M';
    default: return 0;
  }
}

// The 0 for an unknown letter is what ReadCatalog tests to reject a catalog row.
uint16_t TypeWord(char letter) {
  switch (letter) {
    case 'C': return TY_STRING;
    case 'N': return TY_DOUBLE;
    case 'D': return TY_DATE;
    case 'L': return TY_LOGICAL;
    case 'M': return TY_MEMO;
    default: return 0;
  }
}

// Opens the area's connection; a failure is an open (create) error offered
// for retry; when the handler takes the default NETERR() tells it.
uint16_t OpenConnection(WorkArea* a, bool create) {
  State& s = S(a);
  for (uint16_t tries = 1;; ++tries) {
    std::string message;
    s.conn = Connect(message);
    if (s.conn) return 0;
    // The handler's answer steers the loop: 1 tries again, 0 is the default, and another value
    // goes back to the caller as it is.
    const uint16_t status = Raise(a, create ? kGenCreate : kGenOpen, create ? 1004 : 1001,
                                  "cannot connect to the server: " + message, EF_RETRY | EF_DEFAULT);
    if (status == 1) continue;
    if (status == 0) errors.netError = true;
    // A default answer of 0 becomes kFailed, because callers read 0 as a connection that is open.
    return status ? status : kFailed;
  }
}

// Raises the error and gives back a nonzero status even if the handler answers 0, so "return
// Fail(...)" stops the caller's chain of steps.
uint16_t Fail(WorkArea* a, uint16_t genCode, uint16_t subCode, const std::string& message, uint16_t flags = 0,
              uint16_t osCode = 0) {
  const uint16_t status = Raise(a, genCode, subCode, message, flags, osCode);
  return status ? status : kFailed;
}

// The table's oid (0: no such table).
uint16_t FindTable(WorkArea* a, uint16_t genCode, uint16_t subCode, uint32_t* oid) {
  State& s = S(a);
  bool ok = false;
  // to_regclass gives null for an unknown name instead of an error, which keeps "no such table"
  // apart from a failed query. It parses its argument as an identifier, hence the quoted name.
  Result r = Run(s, "SELECT to_regclass($1)::oid", {s.qtable.c_str()}, ok);
  if (!ok) return Fail(a, genCode, subCode, ServerMessage(s.conn, r.get()));
  *oid = PQgetisnull(r.get(), 0, 0) ? 0 : static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10));
  return 0;
}

// The open lock: shared use takes its shared form, exclusive use its
// exclusive form, so exclusive use excludes every other opener. Never waits.
uint16_t TakeOpenLock(WorkArea* a, uint16_t genCode, uint16_t subCode) {
  State& s = S(a);
  for (uint16_t tries = 1;; ++tries) {
    if (TryAdvisory(s, kOpenKey, s.shared)) return 0;
    // A lost connection also makes the lock attempt fail. It is told apart here, since retrying on
    // a dead connection could not succeed and "in use" would mislead.
    if (PQstatus(s.conn) != CONNECTION_OK) return Fail(a, genCode, subCode, ServerMessage(s.conn, nullptr));
    const uint16_t status = Raise(a, genCode, subCode, "table " + s.table + " is in use by another program",
                                  EF_RETRY | EF_DEFAULT, 32, nullptr);
    if (status != 1) return status ? status : kFailed;
  }
}

// Reads the catalog rows of the table into fields and checks the server
// table's columns against them.
uint16_t ReadCatalog(WorkArea* a, std::vector<FieldSpec>& specs, std::vector<std::string>& names) {
  State& s = S(a);
  bool ok = false;
  // Ordering by pos restores the field order of the create, on which record offsets depend.
  Result r = Run(s, "SELECT name, type, len, dec FROM xrt_fields WHERE tab = $1 ORDER BY pos", {s.table.c_str()}, ok);
  if (!ok || PQntuples(r.get()) == 0)
    return Fail(a, kGenCorrupt, 1012, "table " + s.table + " has no catalog row (it was not created by this driver)");
  const int n = PQntuples(r.get());
  // System columns have attnum below 1, and a dropped column leaves its row behind, so both are
  // filtered out.
  Result c = Run(s,
                 "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = $1::oid "
                 "AND attnum > 0 AND NOT attisdropped",
                 {std::to_string(s.oid).c_str()}, ok);
  if (!ok) return Fail(a, kGenOpen, 1001, ServerMessage(s.conn, c.get()));
  // An empty result means the column is missing, and it differs from every text ColumnType can
  // give.
  auto columnType = [&](const std::string& column) -> std::string {
    for (int i = 0; i < PQntuples(c.get()); ++i)
      if (column == PQgetvalue(c.get(), i, 0)) return PQgetvalue(c.get(), i, 1);
    return "";
  };
  if (columnType("_recno") != "bigint" || columnType("_deleted") != "boolean")
    return Fail(a, kGenCorrupt, 1012, "table " + s.table + " lacks its record-number or deleted column");
  names.resize(static_cast<size_t>(n));
  specs.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Field f;
    f.name = PQgetvalue(r.get(), i, 0);
    f.type = PQgetvalue(r.get(), i, 1)[0];
    f.length = static_cast<uint16_t>(std::atoi(PQgetvalue(r.get(), i, 2)));
    f.decimals = static_cast<uint16_t>(std::atoi(PQgetvalue(r.get(), i, 3)));
    // PgAddField names columns in lower case while the catalog keeps the field name in upper case.
    std::string lower = f.name;
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    const std::string have = columnType(lower);
    // Tested before the type comparison because ColumnType answers "text" for an unknown letter,
    // which a text column would then match.
    if (!TypeWord(f.type) || f.name.empty() || f.name.size() > 10)
      return Fail(a, kGenCorrupt, 1012, "the catalog of table " + s.table + " describes a field it cannot hold");
    // A column altered on the server is caught here: with C and 20 in the catalog, "character
    // varying(30)" does not match and the open fails.
    if (have != ColumnType(f))
      return Fail(a, kGenCorrupt, 1012,
                  "column " + lower + " of table " + s.table + " is " + (have.empty() ? "missing" : have) +
                      ", the catalog says " + ColumnType(f));
    names[static_cast<size_t>(i)] = f.name;
    specs[static_cast<size_t>(i)] = FieldSpec{nullptr, TypeWord(f.type), 0, f.length, f.decimals};
  }
  // The specs point into names, so the caller must keep that vector alive and unchanged until the
  // last AddField has read its spec.
  for (int i = 0; i < n; ++i) specs[static_cast<size_t>(i)].name = names[static_cast<size_t>(i)].c_str();
  return 0;
}

// Runs after the fields are added and the parent is open, as each key expression is compiled
// against this area. On failure the orders already pushed stay in the state, where PgClose
// releases them.
uint16_t ReadOrders(WorkArea* a) {
  State& s = S(a);
  bool ok = false;
  Result r = Run(s, "SELECT tag, expr, uniq, keytype, keylen, dec FROM xrt_orders WHERE tab = $1 ORDER BY pos",
                 {s.table.c_str()}, ok);
  if (!ok) return Fail(a, kGenOpen, 1001, ServerMessage(s.conn, r.get()));
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    Order o;
    o.tag = PQgetvalue(r.get(), i, 0);
    o.expression = PQgetvalue(r.get(), i, 1);
    o.unique = PQgetvalue(r.get(), i, 2)[0] == 't';
    o.keyType = PQgetvalue(r.get(), i, 3)[0];
    o.keyLength = static_cast<uint16_t>(std::atoi(PQgetvalue(r.get(), i, 4)));
    o.decimals = static_cast<uint16_t>(std::atoi(PQgetvalue(r.get(), i, 5)));
    std::string lower = o.tag;
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    // Tag NAME has its keys in the column _k_name.
    o.column = QuoteName(s.conn, "_k_" + lower);
    if (uint16_t status = a->methods->Compile(a, o.expression.c_str())) return status;
    // Compile leaves its block in a->result, which the next order's Compile uses again, so each
    // order holds its own copy until ReleaseOrder.
    o.block = HoldCopy(a->result);
    s.orders.push_back(std::move(o));
  }
  return 0;
}

// Names, the connection, the oid and the open lock of a table that exists.
uint16_t Attach(WorkArea* a, const char* fileName, uint16_t genCode, uint16_t subCode) {
  State& s = S(a);
  uint32_t oid = 0;
  if (uint16_t status = FindTable(a, genCode, subCode, &oid)) return status;
  if (!oid) return Fail(a, genCode, subCode, "no table " + s.table + " on the server", EF_DEFAULT, 2);
  // Set before the lock is taken, because the lock call receives the state and not the oid.
  s.oid = oid;
  (void)fileName;
  return TakeOpenLock(a, genCode, subCode);
}

uint16_t Prepare(WorkArea* a, const OpenInfo* info) {
  State& s = S(a);
  s.table = TableName(info->fileName);
  s.displayName = s.table;
  s.shared = info->shared;
  s.readOnly = info->readOnly;
  // The size is in bytes. The longest name derived from it adds "__recno_seq", 50 + 11 = 61 bytes,
  // which stays within the server's usual limit of 63; a longer one would be cut off.
  if (s.table.empty() || s.table.size() > 50 || s.table.find('\0') != std::string::npos)
    return Fail(a, kGenOpen, 1001, "a table name of 1 to 50 characters is needed");
  return 0;
}

// Quoting goes through the connection, so this has to follow a successful OpenConnection.
void Names(State& s) {
  s.qtable = QuoteName(s.conn, s.table);
  s.qsequence = QuoteName(s.conn, s.table + "__recno_seq");
}

// After the fields are known: buffers, events, the first record.
uint16_t Ready(WorkArea* a) {
  State& s = S(a);
  BlankRecord(s, s.record, s.memos);
  // Ownership of the pending handlers moves to this area. Clearing the slots keeps the next area
  // opened from taking the same items.
  for (int i = 0; i < 8; ++i) {
    s.events[i] = areas.pendingEvents[i];
    areas.pendingEvents[i] = nullptr;
  }
  // With exclusive use no other opener can append, so the last record number can be kept instead
  // of asked for again.
  if (!s.shared) {
    uint32_t last = 0;
    if (uint16_t status = LastRecordNumber(a, &last)) return status;
    s.lastRecord = last;
  }
  // A nonzero answer to event 1 ends the open before GoTop positions the area.
  if (uint16_t status = FireEvent(a, 1)) return status;
  return a->methods->GoTop(a);
}

}  // namespace

uint16_t PgNewArea(WorkArea* a) {
  // The parent goes first, so when it fails no State has been allocated.
  if (uint16_t status = pgSuper.NewArea(a)) return status;
  reinterpret_cast<PgArea*>(a)->s = new State;
  return 0;
}

uint16_t PgStructSize(WorkArea*, int16_t* out) {
  *out = static_cast<int16_t>(sizeof(PgArea));
  return 0;
}

uint16_t PgSysName(WorkArea*, char* buffer) {
  // The buffer needs room for six bytes with the closing zero. The function's address also serves
  // IsServerArea as the mark of this driver.
  std::strcpy(buffer, "PGSQL");
  return 0;
}

uint16_t PgAddField(WorkArea* a, const FieldSpec* spec) {
  State& s = S(a);
  // A field beyond the extent is passed over before any state changes, so s.fields does not run
  // ahead of the parent's count.
  if (a->fieldCount >= a->fieldCapacity) return 0;
  FieldSpec f = *spec;
  // These three types have fixed widths, whatever length the caller gave.
  if (f.type == TY_DATE) f.length = 8;
  else if (f.type == TY_LOGICAL) f.length = 1;
  else if (f.type == TY_MEMO) f.length = 10;
  Field d;
  d.name = Upper(f.name ? f.name : "");
  std::string lower = d.name;
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  // Quoted without a connection: double quotes, an inner one doubled.
  d.column = "\"";
  // PgCreate gathers its fields before it connects, so the connection's own quoting is not
  // available yet.
  for (char ch : lower) d.column += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  d.column += "\"";
  d.type = Letter(f.type);
  d.length = f.length;
  d.decimals = f.decimals;
  // Offsets are running sums in which a memo takes no record bytes. C 10, N 8, M, D get offsets 0,
  // 10, 18, 18 and a record length of 26; the memo's text is found by its memo number instead.
  d.offset = s.recordLength;
  d.memo = d.type == 'M' ? s.memoCount++ : -1;
  s.recordLength += d.type == 'M' ? 0 : f.length;
  s.fields.push_back(d);
  // Emptying the cached list makes ColumnList build it again with the new field.
  s.columnList.clear();
  // The parent gets the adjusted copy, so both sides agree on the lengths.
  return pgSuper.AddField(a, &f);
}

uint16_t PgOpen(WorkArea* a, OpenInfo* info) {
  State& s = S(a);
  uint16_t status = Prepare(a, info);
  if (!status) status = OpenConnection(a, false);
  if (!status) {
    Names(s);
    status = Attach(a, info->fileName, kGenOpen, 1001);
  }
  // Declared at this level because the specs point into names and both must last through the
  // AddField loop.
  std::vector<FieldSpec> specs;
  std::vector<std::string> names;
  if (!status) status = ReadCatalog(a, specs, names);
  // Has to come before AddField, which skips whatever exceeds the capacity set here.
  if (!status) status = a->methods->SetFieldExtent(a, static_cast<uint16_t>(specs.size()));
  for (size_t i = 0; !status && i < specs.size(); ++i) status = a->methods->AddField(a, &specs[i]);
  // The string must outlive pgSuper.Open, which gets a pointer into it. The caller's info stays
  // unchanged because the alias goes into a copy.
  const std::string alias = info->alias ? std::string(info->alias) : Upper(s.table);
  OpenInfo bind = *info;
  bind.alias = alias.c_str();
  if (!status) status = pgSuper.Open(a, &bind);
  if (!status) status = ReadOrders(a);
  // Close also copes with an area that never got a connection. Its own status is dropped so that
  // the first error reaches the caller.
  if (status) {
    (void)a->methods->Close(a);
    return status;
  }
  return Ready(a);
}

uint16_t PgCreate(WorkArea* a, OpenInfo* info) {
  State& s = S(a);
  const std::string alias = info->alias ? std::string(info->alias) : Upper(TableName(info->fileName));
  OpenInfo bind = *info;
  bind.alias = alias.c_str();
  // The checks below read s.fields, so the fields must have been added by the time this returns.
  if (uint16_t status = pgSuper.Create(a, &bind)) return status;
  bool valid = !s.fields.empty() && s.fields.size() <= 1000;
  for (const Field& f : s.fields) {
    if (f.name.empty() || f.name.size() > 10) valid = false;
    // A number needs room for its point: N 5 with 4 decimals passes, N 5 with 5 does not.
    if (f.type == 'C') valid = valid && f.length >= 1;
    else if (f.type == 'N') valid = valid && f.length >= 1 && f.length <= 255 && (f.decimals == 0 || f.decimals < f.length);
    else if (!f.type) valid = false;
  }
  // Names are in upper case by now, so "Name" and "NAME" count as duplicates.
  for (size_t i = 0; valid && i < s.fields.size(); ++i)
    for (size_t j = 0; j < i; ++j) valid = valid && s.fields[i].name != s.fields[j].name;
  if (!valid) {
    ErrorInfo e;
    e.genCode = 1;
    e.subCode = 1014;
    e.operation = "DBCREATE";
    const uint16_t status = AreaError(a, e);
    (void)a->methods->Close(a);
    return status ? status : kFailed;
  }
  uint16_t status = Prepare(a, info);
  if (!status) status = OpenConnection(a, true);
  if (status) {
    (void)a->methods->Close(a);
    return status;
  }
  Names(s);
  // An existing table is replaced, as a file is, when no one has it open.
  uint32_t old = 0;
  status = FindTable(a, kGenCreate, 1004, &old);
  if (!status && old) {
    // Replacing a table needs exclusive use even if the caller wants to share the new one, so the
    // mode is switched for this lock and put back whether or not it was granted.
    s.oid = old;
    s.shared = false;
    status = TakeOpenLock(a, kGenCreate, 1004);
    s.shared = info->shared;
  }
  auto sql = [&](const std::string& text) -> uint16_t {
    bool ok = false;
    Result r = RunPlain(s.conn, text, ok);
    return ok ? 0 : Fail(a, kGenCreate, 1004, ServerMessage(s.conn, r.get()));
  };
  // Dropping, creating and the catalog rows form one transaction: a failure at any step leaves the
  // old table and its rows as they were.
  if (!status) status = sql("BEGIN");
  // One creator of the catalog at a time.
  if (!status) status = sql("SELECT pg_advisory_xact_lock(2011469378)");
  if (!status) status = sql(kCatalog);
  if (!status && old) status = sql("DROP TABLE IF EXISTS " + s.qtable + " CASCADE; DROP SEQUENCE IF EXISTS " + s.qsequence);
  if (!status) {
    // The sequence comes first because the column default refers to it, and the ownership last
    // because it needs the column. For table cust the default reads
    // nextval('"cust__recno_seq"'::regclass).
    std::string create = "CREATE SEQUENCE " + s.qsequence + "; CREATE TABLE " + s.qtable +
                         " (_recno bigint PRIMARY KEY DEFAULT nextval(" + QuoteLiteral(s.conn, s.qsequence) +
                         "::regclass), _deleted boolean NOT NULL DEFAULT false";
    for (const Field& f : s.fields) create += ", " + f.column + " " + ColumnType(f);
    create += "); ALTER SEQUENCE " + s.qsequence + " OWNED BY " + s.qtable + "._recno";
    status = sql(create);
  }
  bool ok = false;
  if (!status) {
    // Rows can remain from a table of this name dropped by other means. They would break the
    // primary key (tab, pos) on the inserts, so they go even when no old table was found.
    Result d = Run(s, "DELETE FROM xrt_fields WHERE tab = $1", {s.table.c_str()}, ok);
    if (ok) d = Run(s, "DELETE FROM xrt_orders WHERE tab = $1", {s.table.c_str()}, ok);
    if (!ok) status = Fail(a, kGenCreate, 1004, ServerMessage(s.conn, d.get()));
  }
  for (size_t i = 0; !status && i < s.fields.size(); ++i) {
    const Field& f = s.fields[i];
    const std::string pos = std::to_string(i + 1), type(1, f.type), len = std::to_string(f.length),
                      dec = std::to_string(f.decimals);
    Result r = Run(s, "INSERT INTO xrt_fields VALUES ($1, $2, $3, $4, $5, $6)",
                   {s.table.c_str(), pos.c_str(), f.name.c_str(), type.c_str(), len.c_str(), dec.c_str()}, ok);
    if (!ok) status = Fail(a, kGenCreate, 1004, ServerMessage(s.conn, r.get()));
  }
  if (!status) status = sql("COMMIT");
  // A session lock outlives COMMIT. It is released while s.oid still holds the old table's oid,
  // and in the exclusive form in which it was taken.
  if (!status && old) ReleaseAdvisory(s, kOpenKey, false);
  if (!status) {
    uint32_t oid = 0;
    // The new table has an oid of its own, so it is looked up again and then locked in the mode
    // the caller asked for.
    status = FindTable(a, kGenCreate, 1004, &oid);
    s.oid = oid;
  }
  if (!status) status = TakeOpenLock(a, kGenCreate, 1004);
  // ROLLBACK outside a transaction draws just a warning, so this path serves failures before BEGIN
  // and after COMMIT too.
  if (status) {
    (void)RunPlain(s.conn, "ROLLBACK", ok);
    (void)a->methods->Close(a);
    return status;
  }
  return Ready(a);
}

// Every step runs even after an earlier one failed, except event 2, and the first error is the one
// returned.
uint16_t PgClose(WorkArea* a) {
  State& s = S(a);
  uint16_t status = a->methods->ClearRelations(a);
  if (s.conn) {
    // Pending record changes need the connection and must be written before the commit.
    uint16_t st = a->methods->GoCold(a);
    if (!status) status = st;
    std::string message;
    // The commit stands first in the condition so that it is tried even when status is already
    // set.
    if (!CommitTransaction(s, message) && !status) status = Fail(a, kGenWrite, 1011, message);
    if (!status) status = FireEvent(a, 2);
    // The locks go with the session, but the server notices a closed
    // connection a moment later: released here, a program that opens the
    // table again at once finds it free.
    bool ok = false;
    (void)RunPlain(s.conn, "SELECT pg_advisory_unlock_all()", ok);
    PQfinish(s.conn);
    s.conn = nullptr;
  }
  for (Order& o : s.orders) ReleaseOrder(o);
  s.orders.clear();
  s.controlling = 0;
  s.locks.clear();
  s.fileLocked = s.gate = false;
  s.prepared.clear();
  DropWindow(s);
  const uint16_t st = pgSuper.Close(a);
  return status ? status : st;
}

uint16_t PgRelease(WorkArea* a) {
  // Also serves an area that was not closed: its connection is ended here without a commit. The
  // pointer is null if the State was never made.
  State* s = reinterpret_cast<PgArea*>(a)->s;
  if (s) {
    for (Item*& e : s->events) ReleaseHeld(e);
    for (Order& o : s->orders) ReleaseOrder(o);
    if (s->conn) PQfinish(s->conn);
    delete s;
    reinterpret_cast<PgArea*>(a)->s = nullptr;
  }
  return pgSuper.Release(a);
}

uint16_t PgInfo(WorkArea* a, uint16_t code, Item* out) {
  *out = Item{};
  auto integer = [&](int32_t v) {
    out->type = TY_INTEGER;
    out->width = 10;
    out->v.i = v;
  };
  auto logical = [&](bool v) {
    out->type = TY_LOGICAL;
    out->v.i = v ? 1 : 0;
  };
  switch (code) {
    case DBI_TableExt: MakeString(*out, "", 0); return 0;
    case DBI_MemoExt: MakeString(*out, "", 0); return 0;
    case DBI_DriverVersion: MakeString(*out, "PGSQL 1.0", 9); return 0;
    default: break;
  }
  // The codes above are answered without an area, so a null one must not reach S(a).
  if (!a) return pgSuper.Info(a, code, out);
  State& s = S(a);
  switch (code) {
    case DBI_HeaderLength: integer(0); return 0;
    // The extra byte is the deleted mark that leads a dbf record: fields of 26 bytes give 27.
    case DBI_RecordLength: integer(static_cast<int32_t>(s.recordLength + 1)); return 0;
    case DBI_FullName: MakeString(*out, s.table.c_str(), static_cast<uint32_t>(s.table.size())); return 0;
    case DBI_FileLocked: logical(s.fileLocked); return 0;
    case DBI_LockCount: integer(static_cast<int32_t>(s.locks.size())); return 0;
    case DBI_Shared: logical(s.shared); return 0;
    case DBI_BufferValid: logical(s.bufferValid); return 0;
    case DBI_LockList: {
      NewArray(static_cast<uint32_t>(s.locks.size()));
      // The new array is taken from the return slot and held while it is filled. Elements count
      // from 1, so s.locks[0] goes into element 1.
      Item array = ReturnSlot();
      HeldItem hold(&array);
      for (size_t i = 0; i < s.locks.size(); ++i) {
        Item n{};
        n.type = TY_INTEGER;
        n.width = 10;
        n.v.i = static_cast<int32_t>(s.locks[i]);
        *ArrayAt(array, static_cast<uint32_t>(i + 1)) = n;
      }
      *out = array;
      return 0;
    }
    default: return pgSuper.Info(a, code, out);
  }
}

}  // namespace xrt::pg
