// Navigation and record changes. Rows are read in windows by key: the next
// window starts after the (key, record number) of the last row seen, never
// at an offset, so rows that others insert elsewhere neither repeat nor
// hide a row of a scan.
#include <cstring>

#include "core/sets.h"
#include "core/stack.h"
#include "pg/internal.h"
#include "rdd/generic.h"
#include "rtl/dates.h"
#include "rtl/numbers.h"

namespace xrt::pg {
namespace {

// The size is tested before it is multiplied by 4 in Step, so an unbroken scan asks for 8, 32,
// 128, 512, 2048 and then 8192 rows, and stays there.
constexpr uint32_t kWindowMax = 4096;
// 2^62, which still fits the bigint it is cast to; reads that go downward from the end start below
// it.
constexpr const char* kBeyond = "4611686018427387904";  // above every record number

// The successor of a key prefix: the least byte string above every string
// that starts with it; "" when there is none (all bytes 255).
std::string Successor(std::string k) {
  while (!k.empty() && static_cast<uint8_t>(k.back()) == 255) k.pop_back();
  // The bytes of 255 are gone by now, so adding 1 cannot wrap: "AB" followed by 255 loses the 255
  // and becomes "AC".
  if (!k.empty()) k.back() = static_cast<char>(static_cast<uint8_t>(k.back()) + 1);
  return k;
}

// A 0 from Raise is turned into kFailed, so a failed read never reaches the callers as success.
uint16_t ReadError(WorkArea* a, const std::string& message) {
  const uint16_t status = Raise(a, kGenRead, 1010, message);
  return status ? status : kFailed;
}

// Gives up the whole open transaction, not just the failed statement, then brings the area's own
// state back in line with the table. Callers pass the server's text as a string, so the ROLLBACK
// below cannot replace it.
uint16_t WriteError(WorkArea* a, const std::string& message) {
  State& s = S(a);
  std::string m = message;
  if (s.inTransaction) {
    bool ok = false;
    (void)RunPlain(s.conn, "ROLLBACK", ok);
    s.inTransaction = false;
    m += " (the changes since the last commit were rolled back)";
    // Rolled back inserts may have raised lastRecord, so it is read again. If that query fails it
    // becomes 0, which makes LastRecordNumber ask the server instead of using the stored number.
    uint32_t last = 0;
    bool okLast = false;
    Result r = Run(s, "SELECT COALESCE(max(_recno), 0) FROM " + s.qtable, {}, okLast);
    if (okLast) last = static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10));
    s.lastRecord = last;
  }
  DropWindow(s);
  // With hot still set, the next GoCold would send the rejected record again.
  s.hot = s.pendingInsert = false;
  const uint16_t status = Raise(a, kGenWrite, 1011, m);
  return status ? status : kFailed;
}

// Decodes every row of r (columns: recno, deleted, fields, [key]).
bool Decode(WorkArea* a, const PGresult* r, bool withKey, std::vector<Row>& out, uint16_t*) {
  State& s = S(a);
  const int n = PQntuples(r);
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Row& row = out[static_cast<size_t>(i)];
    row.recno = static_cast<uint32_t>(std::strtoul(PQgetvalue(r, i, 0), nullptr, 10));
    // The server sends a boolean as the text "t" or "f".
    row.deleted = PQgetvalue(r, i, 1)[0] == 't';
    // A row whose values cannot be held is reported when it becomes
    // current, not while its neighbours are read.
    if (!DecodeRow(s, r, i, 2, row, row.problem)) BlankRecord(s, row.bytes, row.memos);
    if (withKey) {
      // The key column follows recno, deleted and the fields, so with 3 fields it is column 5. Its
      // length is taken separately because a key may contain zero bytes, and libpq's buffer must
      // go back through PQfreemem.
      size_t length = 0;
      unsigned char* bytes = PQunescapeBytea(
          reinterpret_cast<const unsigned char*>(PQgetvalue(r, i, 2 + static_cast<int>(s.fields.size()))), &length);
      row.key.assign(reinterpret_cast<char*>(bytes), length);
      PQfreemem(bytes);
    }
  }
  return true;
}

// The WHERE part that limits an order to its scope and, for a unique
// order, to the first record of each key; parameters from $first on.
std::string OrderLimits(const State& s, const Order& o, int first, std::vector<std::string>& values) {
  // Each part begins with " AND ", so the caller must already have a condition in front. Values
  // are pushed in the order in which `first` hands out numbers; FetchRows passes 4 because $1 to
  // $3 are its own.
  std::string w;
  if (o.hasTop) {
    values.push_back(HexBytes(o.scopeTop));
    w += " AND " + o.column + " >= $" + std::to_string(first++) + "::bytea";
  }
  if (o.hasBottom) {
    // The bottom scope is a prefix: for "AB" the test is "below AC", which keeps "ABZ". When no
    // successor exists no key can lie above the prefix's range, and the limit is left out.
    const std::string upper = Successor(o.scopeBottom);
    if (!upper.empty()) {
      values.push_back(HexBytes(upper));
      w += " AND " + o.column + " < $" + std::to_string(first++) + "::bytea";
    }
  }
  // Of records 4, 7 and 9 with the same key only 4 passes, as no lower number shares its key.
  if (o.unique)
    w += " AND NOT EXISTS (SELECT 1 FROM " + s.qtable + " u WHERE u." + o.column + " = " + s.qtable + "." +
         o.column + " AND u._recno < " + s.qtable + "._recno)";
  return w;
}

}  // namespace

// Direction 0 matches neither 1 nor -1, so the next Step has to query, and the size starts small
// again because a jump says nothing about a long scan.
void DropWindow(State& s) {
  s.window.clear();
  s.windowAt = 0;
  s.windowDirection = 0;
  s.windowEnd = false;
  s.windowSize = 8;
}

// Slots are counted from 1. In this driver's calls, 3 follows an append, 4 the update of a record
// not marked deleted, 5 a deletion mark, 7 each write and 8 each move. The block runs from a local
// copy, so its slot may change meanwhile.
uint16_t FireEvent(WorkArea* a, int n) {
  State& s = S(a);
  if (!s.events[n - 1]) return 0;
  Item block = *s.events[n - 1];
  return EvalNoArgs(block);
}

// A relation only notes that this area must move; methods that depend on the position call this
// first to make the move happen.
uint16_t ForcePending(WorkArea* a) {
  if (!S(a).pendingRelation) return 0;
  return a->methods->ForceRelation(a);
}

// Reads up to `limit` rows strictly beyond (key, recno) in the given direction, or from that
// direction's starting end when `from` is false. The start row itself is never returned, so Step
// can pass the current record.
uint16_t FetchRows(WorkArea* a, int direction, bool from, uint32_t recno, const std::string& key, uint32_t limit,
                   std::vector<Row>& out) {
  State& s = S(a);
  Order* o = Controlling(s);
  std::vector<std::string> values;
  std::string sql = "SELECT " + ColumnList(s);
  if (!o) {
    values.push_back(from ? std::to_string(recno) : direction > 0 ? "0" : kBeyond);
    values.push_back(std::to_string(limit));
    sql += " FROM " + s.qtable + " WHERE _recno " + (direction > 0 ? ">" : "<") + " $1::bigint ORDER BY _recno" +
           (direction > 0 ? "" : " DESC") + " LIMIT $2::bigint";
  } else {
    std::string k = key;
    std::string r = from ? std::to_string(recno) : direction > 0 ? "0" : kBeyond;
    // Starting from the bottom needs a key above all others: for a key length of 3, four bytes of
    // 255 sort after even three bytes of 255.
    if (!from) k = direction > 0 ? std::string() : std::string(o->keyLength + 1u, '\xFF');
    values.push_back(HexBytes(k));
    values.push_back(r);
    values.push_back(std::to_string(limit));
    const char* cmp = direction > 0 ? ">" : "<";
    const char* dir = direction > 0 ? "" : " DESC";
    // The pair is compared as a whole. Going up from ("AB", 7), ("AB", 8) and ("AC", 1) qualify
    // while ("AB", 5) does not. Both columns must sort in the same direction, or the last row of a
    // window would not be the right start for the next.
    sql += ", " + o->column + " FROM " + s.qtable + " WHERE (" + o->column + ", _recno) " + cmp +
           " ($1::bytea, $2::bigint)" + OrderLimits(s, *o, 4, values) + " ORDER BY " + o->column + dir + ", _recno" +
           dir + " LIMIT $3::bigint";
  }
  // The pointers are taken only once `values` is complete, since a later push_back could move the
  // strings.
  std::vector<const char*> params;
  for (const std::string& v : values) params.push_back(v.c_str());
  bool ok = false;
  Result res = Run(s, sql, params, ok);
  if (!ok) return ReadError(a, ServerMessage(s.conn, res.get()));
  uint16_t status = 0;
  if (!Decode(a, res.get(), o != nullptr, out, &status)) return status;
  return 0;
}

// Loads one record by number into the buffer, ignoring the scope and uniqueness of the order. When
// there is no such record the buffer stays as it was; `positioned` and the bof and eof flags are
// left to the caller.
uint16_t ReadRecordNumber(WorkArea* a, uint32_t n, bool* found) {
  State& s = S(a);
  Order* o = Controlling(s);
  std::string sql = "SELECT " + ColumnList(s) + (o ? ", " + o->column : "") + " FROM " + s.qtable +
                    " WHERE _recno = $1::bigint";
  const std::string number = std::to_string(n);
  bool ok = false;
  Result res = Run(s, sql, {number.c_str()}, ok);
  if (!ok) return ReadError(a, ServerMessage(s.conn, res.get()));
  std::vector<Row> rows;
  uint16_t status = 0;
  if (!Decode(a, res.get(), o != nullptr, rows, &status)) return status;
  *found = !rows.empty();
  if (!rows.empty()) {
    s.record = std::move(rows[0].bytes);
    s.memos = std::move(rows[0].memos);
    s.deleted = rows[0].deleted;
    s.currentKey = std::move(rows[0].key);
    s.recno = n;
    s.bufferValid = true;
    s.unreadable = rows[0].problem;
    if (!s.unreadable.empty()) return ReadError(a, s.unreadable);
  }
  return 0;
}

// While the table is not shared the stored number is enough; otherwise others may have added
// records and the server is asked.
uint16_t LastRecordNumber(WorkArea* a, uint32_t* out) {
  State& s = S(a);
  if (!s.shared && s.lastRecord) {
    *out = s.lastRecord;
    return 0;
  }
  bool ok = false;
  Result r = Run(s, "SELECT COALESCE(max(_recno), 0) FROM " + s.qtable, {}, ok);
  if (!ok) return ReadError(a, ServerMessage(s.conn, r.get()));
  *out = static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10));
  // An appended record that is not yet written is unknown to the server: with 12 rows there and
  // record 13 pending, the answer is 13.
  if (s.pendingInsert && s.recno > *out) *out = s.recno;
  return 0;
}

// Makes `row` the current record, or for null goes to the empty record past the end. Any relation
// still pending is cancelled, as this move replaces it.
uint16_t MoveTo(WorkArea* a, Row* row) {
  State& s = S(a);
  s.pendingRelation = nullptr;
  a->found = 0;
  if (row) {
    // The window's rows are passed once, in its direction: the row's
    // values move into the buffer.
    s.recno = row->recno;
    s.record.swap(row->bytes);
    s.memos.swap(row->memos);
    s.deleted = row->deleted;
    s.currentKey.swap(row->key);
    s.positioned = s.bufferValid = true;
    s.unreadable = row->problem;
    a->bof = a->eof = 0;
  } else {
    uint32_t last = 0;
    if (uint16_t status = LastRecordNumber(a, &last)) return status;
    // With 12 as the last number the empty record is 13. It has blank values and no key, and
    // `positioned` is false, which makes PgPutValue and the delete methods leave it alone.
    s.recno = last + 1;
    s.positioned = false;
    s.deleted = false;
    s.currentKey.clear();
    s.unreadable.clear();
    BlankRecord(s, s.record, s.memos);
    s.bufferValid = true;
    a->bof = a->eof = 1;
  }
  // Reported only after the position is set, so the area stands on the bad record and a scan can
  // go on from it.
  if (!s.unreadable.empty()) return ReadError(a, s.unreadable);
  if (uint16_t status = FireEvent(a, 8)) return status;
  return a->relations ? a->methods->SyncChildren(a) : 0;
}

// --- Navigation -------------------------------------------------------------

uint16_t PgBof(WorkArea* a, int16_t* out) {
  // The flag belongs to the record a pending relation leads to, so that move must come before the
  // answer.
  if (uint16_t status = ForcePending(a)) return status;
  *out = a->bof ? 1 : 0;
  return 0;
}

uint16_t PgEof(WorkArea* a, int16_t* out) {
  if (uint16_t status = ForcePending(a)) return status;
  *out = a->eof ? 1 : 0;
  return 0;
}

uint16_t PgFound(WorkArea* a, int16_t* out) {
  if (uint16_t status = ForcePending(a)) return status;
  *out = a->found ? 1 : 0;
  return 0;
}

uint16_t PgGoTo(WorkArea* a, uint32_t n) {
  State& s = S(a);
  // The pending change must be written first, because the read below replaces the buffer.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  s.pendingRelation = nullptr;
  DropWindow(s);
  bool found = false;
  if (n >= 1)
    if (uint16_t status = ReadRecordNumber(a, n, &found)) return status;
  // Number 0, or one without a record, ends on the empty record; PgForceRelation uses GoTo(0) for
  // exactly this.
  if (!found) return MoveTo(a, nullptr);
  s.positioned = true;
  a->bof = a->eof = a->found = 0;
  if (uint16_t status = FireEvent(a, 8)) return status;
  return a->relations ? a->methods->SyncChildren(a) : 0;
}

uint16_t PgGoToId(WorkArea* a, const Item* id) {
  if (id->IsNumeric()) {
    // A negative number becomes 0, since as an unsigned value -1 would turn into 4294967295.
    const int32_t n = IntOf(*id);
    return a->methods->GoTo(a, n < 0 ? 0 : static_cast<uint32_t>(n));
  }
  const uint16_t status = Raise(a, kGenType, 1020, "");
  return status ? status : kFailed;
}

namespace {

// The first row from one end of the current order.
uint16_t GoEnd(WorkArea* a, int direction) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  DropWindow(s);
  std::vector<Row> rows;
  if (uint16_t status = FetchRows(a, direction, false, 0, "", s.windowSize, rows)) return status;
  if (rows.empty()) return MoveTo(a, nullptr);
  s.window = std::move(rows);
  s.windowAt = 0;
  s.windowDirection = direction;
  // Fewer rows than asked for prove that the end is reached: 5 of 8 does. Exactly 8 leaves it
  // open, and the next window query decides.
  s.windowEnd = s.window.size() < s.windowSize;
  return MoveTo(a, &s.window[0]);
}

// One step in the current order.
uint16_t Step(WorkArea* a, int direction) {
  State& s = S(a);
  // From the empty record a step forward stays there, and a step back goes to the last record of
  // the order.
  if (!s.positioned) {
    if (direction > 0) return MoveTo(a, nullptr);
    return GoEnd(a, -1);
  }
  // The common case: the next row is already in memory and no query is sent.
  if (s.windowDirection == direction && s.windowAt + 1 < s.window.size()) {
    ++s.windowAt;
    return MoveTo(a, &s.window[s.windowAt]);
  }
  if (s.windowDirection == direction && s.windowEnd && !s.window.empty()) {
    DropWindow(s);
    if (direction < 0) {
      (void)MoveTo(a, nullptr);
      return 0;
    }
    return MoveTo(a, nullptr);
  }
  // Only a scan that goes on in the same direction earns a larger window. After a turn the size is
  // kept, and after DropWindow it is 8 again.
  const bool sequential = s.windowDirection == direction;
  const uint32_t size = sequential && s.windowSize < kWindowMax ? s.windowSize * 4 : s.windowSize;
  std::vector<Row> rows;
  // The query starts from the current record and its key, not from the window, so it also works
  // after a turn or a jump.
  if (uint16_t status = FetchRows(a, direction, true, s.recno, s.currentKey, size, rows)) return status;
  s.window = std::move(rows);
  s.windowAt = 0;
  s.windowDirection = direction;
  s.windowSize = size;
  s.windowEnd = s.window.size() < size;
  if (s.window.empty()) {
    DropWindow(s);
    return MoveTo(a, nullptr);
  }
  return MoveTo(a, &s.window[0]);
}

}  // namespace

uint16_t PgGoTop(WorkArea* a) {
  a->topMarker = 1;
  a->bottomMarker = 0;
  if (uint16_t status = GoEnd(a, 1)) return status;
  return a->methods->SkipFilter(a, 1);
}

uint16_t PgGoBottom(WorkArea* a) {
  a->topMarker = 0;
  a->bottomMarker = 1;
  if (uint16_t status = GoEnd(a, -1)) return status;
  return a->methods->SkipFilter(a, -1);
}

uint16_t PgSkipRaw(WorkArea* a, int32_t n) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  // Skipping 0 reads the current record again, so changes made by others show up. The window is
  // dropped because its rows are just as old, and the flags are put back since the position was
  // not meant to change.
  if (n == 0) {
    const uint32_t bof = a->bof, eof = a->eof;
    uint16_t status = 0;
    if (s.positioned) {
      bool found = false;
      status = ReadRecordNumber(a, s.recno, &found);
      if (!status && !found) status = MoveTo(a, nullptr);
      DropWindow(s);
    }
    a->bof = bof;
    a->eof = eof;
    return status;
  }
  const int direction = n > 0 ? 1 : -1;
  // i moves toward n from either side, 0, -1, -2 for n = -3, so n is never negated. The loop ends
  // early once no record is left.
  for (int32_t i = 0; i != n; i += direction) {
    const bool wasPositioned = s.positioned;
    if (uint16_t status = Step(a, direction)) return status;
    if (!s.positioned) {
      if (direction < 0 && wasPositioned) {
        a->bof = 1;
        a->eof = 1;
      }
      break;
    }
  }
  return 0;
}

uint16_t PgSkip(WorkArea* a, int32_t n) {
  if (uint16_t status = ForcePending(a)) return status;
  // Records can be hidden only by SET DELETED or a filter. Those cases, and a skip of 0, take the
  // generic path with both end markers cleared.
  if (n == 0 || sets.logical[SET_DELETED] || a->filterBlock) {
    a->topMarker = a->bottomMarker = 0;
    return pgSuper.Skip(a, n);
  }
  return SkipUnhidden(a, n);
}

// --- Values -----------------------------------------------------------------

namespace {

// The gate before field values and the deleted mark are used: carries out a pending relation, then
// loads the record if the buffer is not valid. A record that has vanished leaves the area on the
// empty record, so callers that change something test `positioned` afterwards.
uint16_t Current(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = ForcePending(a)) return status;
  if (s.bufferValid || !s.positioned) return 0;
  bool found = false;
  if (uint16_t status = ReadRecordNumber(a, s.recno, &found)) return status;
  if (!found) return MoveTo(a, nullptr);
  return 0;
}

}  // namespace

// Only memo fields have a length of their own, counted in bytes; other types and an index out of
// range give 0.
uint16_t PgGetVarLen(WorkArea* a, uint16_t index, int32_t* out) {
  State& s = S(a);
  *out = 0;
  if (uint16_t status = Current(a)) return status;
  if (index >= s.fields.size() || s.fields[index].type != 'M') return 0;
  *out = static_cast<int32_t>(s.memos[static_cast<size_t>(s.fields[index].memo)].size());
  return 0;
}

// Fills an item the caller has prepared: neither its type nor its string length is set here, and
// strings are copied only as far as the item has room.
uint16_t PgGetValue(WorkArea* a, uint16_t index, Item* out) {
  State& s = S(a);
  if (uint16_t status = Current(a)) return status;
  if (index >= s.fields.size()) return Raise(a, kGenType, 1020, "");
  const Field& f = s.fields[index];
  const char* p = s.record.data() + f.offset;
  switch (f.type) {
    case 'N': out->v.d = TextToNumber(p, f.length); return 0;
    case 'D': out->v.i = KeyToDate(p, 8); return 0;
    case 'L': out->v.i = *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y'; return 0;
    case 'C': {
      // The shorter length wins: an item of 4 bytes takes the first 4 of a field of 10.
      uint32_t n = out->StringLength();
      if (n > f.length) n = f.length;
      std::memcpy(StringBytes(*out), p, n);
      return 0;
    }
    case 'M': {
      const std::string& m = s.memos[static_cast<size_t>(f.memo)];
      const uint32_t n = out->StringLength() < m.size() ? out->StringLength() : static_cast<uint32_t>(m.size());
      if (n) std::memcpy(StringBytes(*out), m.data(), n);
      return 0;
    }
    default: return Raise(a, kGenType, 1020, "");
  }
}

uint16_t PgPutValue(WorkArea* a, uint16_t index, const Item* value) {
  State& s = S(a);
  if (uint16_t status = Current(a)) return status;
  // On the empty record an assignment does nothing and is no error.
  if (!s.positioned) return 0;
  if (index >= s.fields.size()) return Raise(a, kGenType, 1020, "");
  // GoHot may refuse, so it has to run before the first byte of the buffer changes.
  if (!s.hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  const Field& f = s.fields[index];
  char* p = s.record.data() + f.offset;
  const uint16_t t = value->type;
  if ((t & TY_STRING) && f.type == 'M') {
    s.memos[static_cast<size_t>(f.memo)].assign(StringBytes(*value), value->StringLength());
    return 0;
  }
  if ((t & TY_STRING) && f.type == 'C') {
    const uint32_t length = value->StringLength();
    // Longer text is cut and shorter text padded with blanks, so "AB" in a field of 5 is stored
    // with three blanks after it.
    const uint32_t n = length < f.length ? length : f.length;
    std::memcpy(p, StringBytes(*value), n);
    std::memset(p + n, ' ', f.length - n);
    return 0;
  }
  if (t == TY_LOGICAL && f.type == 'L') {
    *p = value->v.i ? 'T' : 'F';
    return 0;
  }
  if ((t == TY_INTEGER || t == TY_DOUBLE) && f.type == 'N') {
    const double v = t == TY_INTEGER ? value->v.i : value->v.d;
    FormatDouble(v, f.length, f.decimals, p);
    // A leading '*' shows that the number does not fit the field's width.
    if (p[0] == '*') return Raise(a, kGenWidth, 1021, "", EF_DEFAULT);
    return 0;
  }
  if (t == TY_DATE && f.type == 'D') {
    DateToKey(value->v.i, p);
    return 0;
  }
  return Raise(a, kGenType, 1020, "");
}

// --- Changes ----------------------------------------------------------------

uint16_t PgGoHot(WorkArea* a) {
  State& s = S(a);
  if (s.readOnly) return Raise(a, kGenReadOnly, 1025, "");
  // The buffer of such a record holds blanks in place of its values, and writing it would wipe out
  // what the server has.
  if (!s.unreadable.empty()) return ReadError(a, s.unreadable);
  if (s.shared && !s.fileLocked && !IsLocked(s, s.recno)) return Raise(a, kGenLockRequired, 1022, "");
  s.hot = true;
  return 0;
}

// Sends the buffer to the server as an INSERT or UPDATE without committing it. The keys come
// first, so an error in an order's expression stops the write before a transaction is opened.
uint16_t WriteCurrent(WorkArea* a) {
  State& s = S(a);
  std::vector<std::string> keys;
  if (uint16_t status = OrderKeys(a, keys)) return status;
  std::string message;
  if (!EnsureTransaction(s, message)) return WriteError(a, message);
  std::vector<std::string> values;
  std::vector<bool> nulls;
  // Both statements share one numbering: $1 the record number, $2 the deleted mark, then the
  // fields, then the order keys. With 2 fields and 1 order the fields are $3 and $4 and the key
  // $5, so fields and orders must be walked in the same sequence everywhere.
  values.push_back(std::to_string(s.recno));
  nulls.push_back(false);
  values.push_back(s.deleted ? "t" : "f");
  nulls.push_back(false);
  for (const Field& f : s.fields) {
    std::string text;
    // EncodeField answers true for a value to be stored as NULL; its text is pushed all the same
    // to keep both lists in step.
    nulls.push_back(EncodeField(s, f, s.record, s.memos, text));
    values.push_back(std::move(text));
  }
  for (std::string& k : keys) {
    values.push_back(std::move(k));
    nulls.push_back(false);
  }
  std::string sql;
  if (s.pendingInsert) {
    std::string names = "_recno, _deleted", marks = "$1::bigint, $2::boolean";
    int n = 3;
    for (const Field& f : s.fields) {
      names += ", " + f.column;
      marks += ", $" + std::to_string(n++);
    }
    for (const Order& o : s.orders) {
      names += ", " + o.column;
      marks += ", $" + std::to_string(n++) + "::bytea";
    }
    sql = "INSERT INTO " + s.qtable + " (" + names + ") VALUES (" + marks + ")";
  } else {
    sql = "UPDATE " + s.qtable + " SET _deleted = $2::boolean";
    int n = 3;
    for (const Field& f : s.fields) sql += ", " + f.column + " = $" + std::to_string(n++);
    for (const Order& o : s.orders) sql += ", " + o.column + " = $" + std::to_string(n++) + "::bytea";
    sql += " WHERE _recno = $1::bigint";
  }
  std::vector<const char*> params;
  // A null pointer is how libpq is told to send NULL.
  for (size_t i = 0; i < values.size(); ++i) params.push_back(nulls[i] ? nullptr : values[i].c_str());
  bool ok = false;
  Result r = Run(s, sql, params, ok);
  if (!ok) return WriteError(a, ServerMessage(s.conn, r.get()));
  return 0;
}

uint16_t PgGoCold(WorkArea* a) {
  State& s = S(a);
  if (!s.hot) return 0;
  // Remembered here because the flag is cleared before the events that depend on it.
  const bool inserted = s.pendingInsert;
  if (uint16_t status = WriteCurrent(a)) return status;
  // Cleared before the events run, so a block that moves the area does not write the record a
  // second time.
  s.hot = s.pendingInsert = false;
  // The window may hold this row as it was; the order key may have moved it.
  if (!s.orders.empty() || !s.window.empty()) {
    for (Row& w : s.window)
      if (w.recno == s.recno) {
        // Clearing the window ends the life of the row being looked at, so the loop must stop
        // right here.
        DropWindow(s);
        break;
      }
    // Step continues from currentKey, so it must be the key just written. If a record's key
    // changed from "A" to "M", the next step forward goes to what follows "M".
    if (Order* o = Controlling(s)) {
      std::string k;
      if (uint16_t status = RecordKey(a, *o, k)) return status;
      if (k != s.currentKey) DropWindow(s);
      s.currentKey = k;
    }
  }
  if (uint16_t status = FireEvent(a, 7)) return status;
  if (!inserted && !s.deleted) return FireEvent(a, 4);
  return 0;
}

// Only reserves a number and prepares a blank record; the INSERT is sent by the next GoCold, which
// pendingInsert tells apart from an update.
uint16_t PgAppend(WorkArea* a, uint16_t releaseLocks) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (s.readOnly) return Raise(a, kGenReadOnly, 1025, "");
  s.pendingRelation = nullptr;
  DropWindow(s);
  uint32_t number = 0;
  if (s.shared) {
    if (releaseLocks && (!s.locks.empty() || s.fileLocked)) ReleaseAllLocks(s);
    for (uint16_t tries = 1;; ++tries) {
      // The number and the new record's lock in one step: no one can lock
      // the record between.
      const std::string key1 = std::to_string(static_cast<int32_t>(s.oid));
      bool ok = false;
      Result r = Run(s,
                     "SELECT n, pg_try_advisory_lock_shared($1::int4, 0), pg_try_advisory_lock($1::int4, n::int4) "
                     "FROM (SELECT nextval($2::regclass) AS n) s",
                     {key1.c_str(), s.qsequence.c_str()}, ok);
      if (!ok) return WriteError(a, ServerMessage(s.conn, r.get()));
      number = static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10));
      // `gate` is the shared lock on key 0, refused while another session holds that key
      // exclusively; `own` is the exclusive lock on the new record. Both are needed, and whichever
      // was gained alone is given back before the error is raised.
      const bool gate = PQgetvalue(r.get(), 0, 1)[0] == 't', own = PQgetvalue(r.get(), 0, 2)[0] == 't';
      if (gate && own) {
        s.locks.push_back(number);
        break;
      }
      if (gate) ReleaseAdvisory(s, kFileKey, true);
      if (own) ReleaseAdvisory(s, static_cast<int32_t>(number), false);
      const uint16_t status = Raise(a, kGenAppendLock, 1024, "the table is locked by another program",
                                    EF_RETRY | EF_DEFAULT, 0, nullptr);
      // Status 1 means try again, with a fresh number: nextval is never undone, so refused tries
      // leave gaps in the numbering.
      if (status != 1) return status ? status : kFailed;
    }
  } else {
    // No one else can append to a table that is not shared, so counting locally is enough.
    number = ++s.lastRecord;
  }
  BlankRecord(s, s.record, s.memos);
  s.unreadable.clear();
  s.recno = number;
  s.bufferValid = s.positioned = s.hot = s.pendingInsert = true;
  s.deleted = false;
  s.currentKey.clear();
  a->eof = a->bof = a->found = 0;
  return FireEvent(a, 3);
}

uint16_t PgDeleteRecord(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = Current(a)) return status;
  if (!s.positioned) return 0;
  if (!s.hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  // Sets the mark in the buffer only; the row stays on the server until PgPack or PgZap removes
  // it.
  s.deleted = true;
  return FireEvent(a, 5);
}

uint16_t PgRecall(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = Current(a)) return status;
  if (!s.positioned) return 0;
  if (!s.hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  s.deleted = false;
  return 0;
}

uint16_t PgDeleted(WorkArea* a, int16_t* out) {
  State& s = S(a);
  if (uint16_t status = Current(a)) return status;
  *out = s.deleted ? 1 : 0;
  return 0;
}

uint16_t PgRecCount(WorkArea* a, uint32_t* out) {
  *out = 0;
  return LastRecordNumber(a, out);
}

uint16_t PgRecNo(WorkArea* a, Item* out) {
  State& s = S(a);
  // The number is known without loading the record, so only a pending relation has to be carried
  // out.
  if (uint16_t status = ForcePending(a)) return status;
  *out = Item{};
  out->type = TY_INTEGER;
  out->width = 10;
  out->v.i = static_cast<int32_t>(s.recno);
  return 0;
}

uint16_t PgFlush(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  std::string message;
  // Writes stay inside the open transaction until this commit, and other connections cannot see
  // them before it.
  if (!CommitTransaction(s, message)) return WriteError(a, message);
  return 0;
}

namespace {

uint16_t Exclusive(WorkArea* a) {
  State& s = S(a);
  if (s.shared) return Raise(a, kGenExclusive, 1023, "");
  if (s.readOnly) return Raise(a, kGenReadOnly, 1025, "");
  // The pending record is written first, so that the statements that follow act on it too.
  return a->methods->GoCold(a);
}

// Runs the list as a unit and commits it, together with earlier changes if a transaction was
// already open. On a failure WriteError rolls all of it back.
uint16_t Statements(WorkArea* a, const std::vector<std::string>& list) {
  State& s = S(a);
  std::string message;
  if (!EnsureTransaction(s, message)) return WriteError(a, message);
  for (const std::string& sql : list) {
    bool ok = false;
    Result r = RunPlain(s.conn, sql, ok);
    if (!ok) return WriteError(a, ServerMessage(s.conn, r.get()));
  }
  if (!CommitTransaction(s, message)) return WriteError(a, message);
  DropWindow(s);
  return 0;
}

}  // namespace

uint16_t PgPack(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = Exclusive(a)) return status;
  // Survivors keep their order and take the numbers 1..n; the numbers go
  // through negatives so that no two rows share one on the way.
  const std::string& t = s.qtable;
  // If 2, 5 and 9 survive, they become -1, -2 and -3 and then 1, 2 and 3.
  if (uint16_t status = Statements(a, {"DELETE FROM " + t + " WHERE _deleted",
                                       "UPDATE " + t + " SET _recno = -n.rn FROM (SELECT _recno AS r, row_number() "
                                                       "OVER (ORDER BY _recno) AS rn FROM " + t + ") n WHERE " + t +
                                           "._recno = n.r",
                                       "UPDATE " + t + " SET _recno = -_recno"}))
    return status;
  // The stored number is out of date after the renumbering; 0 forces LastRecordNumber to ask the
  // server.
  s.lastRecord = 0;
  uint32_t last = 0;
  if (uint16_t status = LastRecordNumber(a, &last)) return status;
  s.lastRecord = last;
  std::string message;
  if (!EnsureTransaction(s, message) || !CommitTransaction(s, message)) return WriteError(a, message);
  return a->methods->GoTop(a);
}

uint16_t PgZap(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = Exclusive(a)) return status;
  // The next append then takes number 1.
  s.lastRecord = 0;
  if (uint16_t status = Statements(a, {"DELETE FROM " + s.qtable})) return status;
  return a->methods->GoTop(a);
}

// --- Relations --------------------------------------------------------------

uint16_t PgChildSync(WorkArea* a, Relation* r) {
  // A change made at the old position is written now; the move itself waits until something needs
  // the position, so a parent that moves many times costs this area no queries.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  S(a).pendingRelation = r;
  return a->methods->SyncChildren(a);
}

uint16_t PgForceRelation(WorkArea* a) {
  State& s = S(a);
  Relation* r = s.pendingRelation;
  // Cleared before anything else runs, since the calls below can come back to ForcePending and
  // would start over.
  s.pendingRelation = nullptr;
  if (!r) return 0;
  uint16_t status = a->methods->RelationEval(a, r);
  // With a controlling order the relation's value is a key to seek, otherwise a record number. A
  // parent at its end sends this area to the empty record either way.
  if (Controlling(s)) {
    if (!status && !r->parent->eof) {
      // A copy is held for the seek, because a->result is shared and may be overwritten.
      Item key = *a->result;
      HeldItem hold(&key);
      return a->methods->Seek(a, 0, hold.get(), 0);
    }
    const uint16_t moved = a->methods->GoTo(a, 0);
    return status ? status : moved;
  }
  uint32_t target = 0;
  if (!status && !r->parent->eof && a->result->IsNumeric()) {
    const int32_t n = IntOf(*a->result);
    target = n < 0 ? 0 : static_cast<uint32_t>(n);
  }
  const uint16_t moved = a->methods->GoTo(a, target);
  // Set after GoTo, which clears `found`: the relation counts as found when the record exists. bof
  // is reset because reaching the empty record sets both flags.
  a->found = s.positioned;
  a->bof = 0;
  // An error in the relation's expression takes precedence over the outcome of the move.
  return status ? status : moved;
}

uint16_t PgChildStart(WorkArea* a, Relation* r) {
  if (uint16_t status = a->methods->ChildSync(a, r)) return status;
  return pgSuper.ChildStart(a, r);
}

uint16_t PgChildEnd(WorkArea* a, Relation* r) {
  // The relation is about to end, so a pending move that still points to it is carried out first.
  if (S(a).pendingRelation == r)
    if (uint16_t status = ForcePending(a)) return status;
  return pgSuper.ChildEnd(a, r);
}

uint16_t PgSetFilter(WorkArea* a, const FilterInfo* info) {
  if (uint16_t status = ForcePending(a)) return status;
  return pgSuper.SetFilter(a, info);
}

}  // namespace xrt::pg
