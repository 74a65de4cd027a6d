#pragma once
// Private to the PostgreSQL driver: the area, its connection and the
// helpers the slot methods share.
//
// A server table holds one row per record:
//
//   column     type             meaning
//   _recno     bigint, unique   the record number, from the table's sequence
//   _deleted   boolean          the deletion mark
//   <field>    per field        C varchar(n), N numeric(n,d), D date (empty:
//                               NULL), L boolean (blank: NULL), M text
//   _k_<tag>   bytea            the key of order <tag>, kept by the driver
//
// and two catalog tables describe the tables: xrt_fields (one row per field:
// table, position, name, type letter, length, decimals) and xrt_orders (one
// row per order: table, tag, key expression, unique, key length, decimals,
// key type).
//
// Rules:
//  1. The record buffer holds the current record as the file drivers lay it
//     out (C padded, N formatted to its width, D as YYYYMMDD, L one letter),
//     memos beside it; the values are converted to and from the server's
//     text forms only when a row is read or written.
//  2. hot: the buffer has changes not yet sent; pendingInsert: the record
//     was appended in exclusive use and its row is sent when it goes cold.
//  3. The window holds rows read in one direction of the current order,
//     in that order; it is dropped by every write, lock, seek and change of
//     order, so it never serves a row older than the last thing this area
//     did.
//  4. Each area has a connection of its own: its locks, its transaction and
//     its prepared statements are its own, as a file handle's are.
//  5. Exclusive use writes inside one transaction, committed by Flush,
//     Close, Pack and Zap; shared use sends each write on its own, so that
//     others see it when the record is unlocked.
#include "pg/libpq.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pg/pg.h"
#include "rdd/rdd.h"

namespace xrt::pg {

inline constexpr uint16_t kFailed = 2;

struct Field {
  std::string name;    // upper case, as created
  std::string column;  // quoted identifier
  char type;           // C N D L M
  uint16_t length, decimals;
  uint32_t offset;     // in the record buffer
  int memo;            // index into the memos, -1 for other types
};

struct Order {
  std::string tag;         // upper case
  std::string expression;  // key text
  std::string column;      // quoted key column
  bool unique = false;
  char keyType = 'C';      // C N D L of the key values
  uint16_t keyLength = 0, decimals = 0;
  Item* block = nullptr;   // held key block
  std::string scopeTop, scopeBottom;  // encoded limits ("" none)
  bool hasTop = false, hasBottom = false;
  Item* topValue = nullptr;     // held scope values as given
  Item* bottomValue = nullptr;
};
// Releases an order's held Items.
void ReleaseOrder(Order& o);

// One row as read: record number, mark, record buffer bytes and memos.
struct Row {
  uint32_t recno = 0;
  bool deleted = false;
  std::string bytes;
  std::vector<std::string> memos;
  std::string key;  // key of the controlling order when read in order
  std::string problem;  // why the row's values cannot be held ("" none)
};

struct PGresultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, PGresultDeleter>;

struct State {
  PGconn* conn = nullptr;
  std::string table;        // server table name as given (lower case)
  std::string qtable;       // quoted
  std::string qsequence;    // quoted sequence name
  std::string displayName;  // for errors
  uint32_t oid = 0;         // the table's oid: the advisory lock space
  std::vector<Field> fields;
  mutable std::string columnList;  // ColumnList's answer, made once
  uint32_t recordLength = 0;
  uint16_t memoCount = 0;
  bool shared = false, readOnly = false;
  // The current record.
  uint32_t recno = 0;
  bool positioned = false;
  bool deleted = false;
  std::string record;
  std::vector<std::string> memos;
  bool hot = false, pendingInsert = false, bufferValid = false;
  std::string unreadable;   // the current record's values could not be read: no change allowed
  std::string currentKey;   // key of the current record in the controlling order
  // Exclusive use: the last record number (no one else appends).
  uint32_t lastRecord = 0;
  bool inTransaction = false;
  // The read window (rule 3).
  std::vector<Row> window;
  size_t windowAt = 0;
  int windowDirection = 0;  // 1 forward, -1 backward, 0 none
  bool windowEnd = false;   // no rows beyond the window in its direction
  uint32_t windowSize = 8;
  // Locks.
  bool fileLocked = false;
  std::vector<uint32_t> locks;
  bool gate = false;        // the shared lock that record locks hold
  // Orders: all of the table's, loaded at open; 0 natural order.
  std::vector<Order> orders;
  size_t controlling = 0;
  Relation* pendingRelation = nullptr;
  std::unordered_map<std::string, std::string> prepared;  // SQL -> statement name
  Item* events[8] = {};
};

struct PgArea {
  WorkArea base;
  State* s;
};
inline State& S(WorkArea* a) { return *reinterpret_cast<PgArea*>(a)->s; }

extern RddMethodTable pgSuper;

// --- Errors (errors.cpp): the one place server failures become errors ----
// Raises genCode/subCode through the area's Error slot with `message` (the
// server's text, password removed) as description.
[[nodiscard]] uint16_t Raise(WorkArea* a, uint16_t genCode, uint16_t subCode, const std::string& message,
                             uint16_t flags = 0, uint16_t osCode = 0, const char* operation = nullptr);
// The message of a failed result or of the connection, one line.
std::string ServerMessage(PGconn* c, const PGresult* r);
inline constexpr uint16_t kGenCreate = 20, kGenOpen = 21, kGenRead = 23, kGenWrite = 24, kGenCorrupt = 32,
                          kGenType = 33, kGenWidth = 34, kGenNoOrder = 36, kGenExclusive = 37,
                          kGenLockRequired = 38, kGenReadOnly = 39, kGenAppendLock = 40, kGenUnique = 45;

// --- Connections and statements (connection.cpp) ------------------------
// Opens a connection with the program's text; null and the message (no
// password) on failure.
PGconn* Connect(std::string& message);
// Runs `sql` prepared once per connection with text parameters (null =
// SQL NULL). The result is always given; ok tells whether it succeeded.
Result Run(State& s, const std::string& sql, const std::vector<const char*>& params, bool& ok);
// Runs a statement without parameters, unprepared (DDL, BEGIN, COMMIT).
Result RunPlain(PGconn* c, const std::string& sql, bool& ok);
std::string QuoteName(PGconn* c, const std::string& name);
std::string QuoteLiteral(PGconn* c, const std::string& text);
// BEGIN in exclusive use before the first write (rule 5).
[[nodiscard]] bool EnsureTransaction(State& s, std::string& message);
[[nodiscard]] bool CommitTransaction(State& s, std::string& message);

// --- Values (values.cpp) ------------------------------------------------
// Fills buffer bytes and memos of a row from columns first.. of r (row i).
// False when a value cannot be stored (too long, not in the code page).
bool DecodeRow(const State& s, const PGresult* r, int row, int first, Row& out, std::string& problem);
// The SQL text of field f from the buffer (null result: SQL NULL), into
// `text`; answers whether the value is NULL.
bool EncodeField(const State& s, const Field& f, const std::string& record, const std::vector<std::string>& memos,
                 std::string& text);
void BlankRecord(const State& s, std::string& record, std::vector<std::string>& memos);
// The SELECT list of every record column.
std::string ColumnList(const State& s);

// --- Keys (keys.cpp) ----------------------------------------------------
// The stored form of a key value: bytes that compare as the file indexes
// compare their keys (collation weights of text; numbers, dates and logicals
// as their index text). False for a value of another type.
bool EncodeKey(const Item& v, const Order& o, std::string& out, bool forSeek);
// The key of the current buffer for order o (evaluates its block).
[[nodiscard]] uint16_t RecordKey(WorkArea* a, Order& o, std::string& out);
std::string HexBytes(const std::string& bytes);  // bytea input text

// --- Records (records.cpp) ----------------------------------------------
[[nodiscard]] uint16_t ForcePending(WorkArea* a);
// Makes `row` (its values are moved out) or, for null, the phantom record
// current.
[[nodiscard]] uint16_t MoveTo(WorkArea* a, Row* row);
[[nodiscard]] uint16_t FireEvent(WorkArea* a, int n);
void DropWindow(State& s);
[[nodiscard]] uint16_t ReadRecordNumber(WorkArea* a, uint32_t n, bool* found);
[[nodiscard]] uint16_t LastRecordNumber(WorkArea* a, uint32_t* out);
[[nodiscard]] uint16_t WriteCurrent(WorkArea* a);

// --- Locks (locks.cpp) --------------------------------------------------
[[nodiscard]] bool TryAdvisory(State& s, int32_t key, bool shared);
void ReleaseAdvisory(State& s, int32_t key, bool shared);
bool IsLocked(const State& s, uint32_t n);
void ReleaseAllLocks(State& s);
inline constexpr int32_t kOpenKey = -1, kFileKey = 0;

// --- Slots --------------------------------------------------------------
uint16_t PgBof(WorkArea*, int16_t*);
uint16_t PgEof(WorkArea*, int16_t*);
uint16_t PgFound(WorkArea*, int16_t*);
uint16_t PgGoBottom(WorkArea*);
uint16_t PgGoTo(WorkArea*, uint32_t);
uint16_t PgGoToId(WorkArea*, const Item*);
uint16_t PgGoTop(WorkArea*);
uint16_t PgSeek(WorkArea*, uint16_t, const Item*, uint16_t);
uint16_t PgSkip(WorkArea*, int32_t);
uint16_t PgSkipRaw(WorkArea*, int32_t);
uint16_t PgAddField(WorkArea*, const FieldSpec*);
uint16_t PgAppend(WorkArea*, uint16_t);
uint16_t PgDeleteRecord(WorkArea*);
uint16_t PgDeleted(WorkArea*, int16_t*);
uint16_t PgFlush(WorkArea*);
uint16_t PgGetValue(WorkArea*, uint16_t, Item*);
uint16_t PgGetVarLen(WorkArea*, uint16_t, int32_t*);
uint16_t PgGoCold(WorkArea*);
uint16_t PgGoHot(WorkArea*);
uint16_t PgPutValue(WorkArea*, uint16_t, const Item*);
uint16_t PgRecall(WorkArea*);
uint16_t PgRecCount(WorkArea*, uint32_t*);
uint16_t PgRecNo(WorkArea*, Item*);
uint16_t PgClose(WorkArea*);
uint16_t PgCreate(WorkArea*, OpenInfo*);
uint16_t PgInfo(WorkArea*, uint16_t, Item*);
uint16_t PgNewArea(WorkArea*);
uint16_t PgOpen(WorkArea*, OpenInfo*);
uint16_t PgRelease(WorkArea*);
uint16_t PgStructSize(WorkArea*, int16_t*);
uint16_t PgSysName(WorkArea*, char*);
uint16_t PgPack(WorkArea*);
uint16_t PgZap(WorkArea*);
uint16_t PgChildEnd(WorkArea*, Relation*);
uint16_t PgChildStart(WorkArea*, Relation*);
uint16_t PgChildSync(WorkArea*, Relation*);
uint16_t PgForceRelation(WorkArea*);
uint16_t PgSetFilter(WorkArea*, const FilterInfo*);
uint16_t PgLock(WorkArea*, LockInfo*);
uint16_t PgUnlock(WorkArea*, uint32_t);
uint16_t PgOrderCondition(WorkArea*);
uint16_t PgOrderListAdd(WorkArea*, const Item*);
uint16_t PgOrderListClear(WorkArea*);
uint16_t PgOrderListFocus(WorkArea*, void*);
uint16_t PgOrderListRebuild(WorkArea*);
uint16_t PgOrderCreate(WorkArea*, void*);
uint16_t PgOrderDestroy(WorkArea*, void*);
uint16_t PgOrderInfo(WorkArea*, uint16_t, void*);

// Rows of the current order after (direction 1) or before (-1) the position
// (recno, key), at most `limit`; from the start or end when `from` is false.
[[nodiscard]] uint16_t FetchRows(WorkArea* a, int direction, bool from, uint32_t recno, const std::string& key,
                                 uint32_t limit, std::vector<Row>& out);
// The controlling order, or null.
inline Order* Controlling(State& s) { return s.controlling ? &s.orders[s.controlling - 1] : nullptr; }
// Keys of every order for the buffer, as SQL texts (hex bytea).
[[nodiscard]] uint16_t OrderKeys(WorkArea* a, std::vector<std::string>& keys);

}  // namespace xrt::pg
