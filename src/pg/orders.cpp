// Orders: a key column per order that the driver keeps equal to the
// evaluated key on every write, with an index on (key, record number), so
// that equal keys are in record order as in the file indexes. Every order
// of a table is open whenever the table is, and each write keeps them all.
#include <cstring>

#include "core/sets.h"
#include "core/stack.h"
#include "pg/internal.h"
#include "rtl/extend.h"
#include "rtl/numbers.h"

namespace xrt::pg {
namespace {

// A null item or one that is not a string gives an empty string, so callers need not test the
// argument first.
std::string Text(const Item* v) {
  return v && (v->type & TY_STRING) ? std::string(StringBytes(*v), v->StringLength()) : std::string();
}

// Only a to z change, whatever the locale; bytes of accented letters pass through unaltered, and
// Lower keeps to the same range.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// An order name from a bag name: no directory, no extension, 10 characters.
std::string TagOf(const std::string& bag) {
  // The directory has to go first: the cut below is at the first dot, and a dot in a directory
  // name would otherwise end the name there. "data.old/cust.ntx" becomes "cust.ntx", then "cust",
  // then "CUST".
  std::string s = bag;
  const size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  const size_t dot = s.find('.');
  if (dot != std::string::npos) s.resize(dot);
  s = Upper(s);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.size() > 10) s.resize(10);
  return s;
}

void SetText(Item* out, const std::string& s) { MakeString(*out, s.data(), static_cast<uint32_t>(s.size())); }
void SetInt(Item* out, int32_t v) {
  *out = Item{};
  out->type = TY_INTEGER;
  out->width = 10;
  out->v.i = v;
}

// The order an argument names (a name or a number; null: the
// controlling one): 1-based, 0 for none.
size_t Resolve(const State& s, const Item* spec) {
  // The result is 0 when no order controls, the same answer as for an order that is not found.
  if (!spec || spec->type == TY_NIL) return s.controlling;
  if (spec->IsNumeric()) {
    // With 3 orders, 1 to 3 are accepted as they are, while 4 and -1 both give 0.
    const int32_t n = IntOf(*spec);
    return n >= 0 && static_cast<size_t>(n) <= s.orders.size() ? static_cast<size_t>(n) : 0;
  }
  // The name is cut down just as PgOrderCreate cuts it when it makes a tag, so a path, an
  // extension or small letters still match.
  const std::string name = TagOf(Text(spec));
  for (size_t i = 0; i < s.orders.size(); ++i)
    if (s.orders[i].tag == name) return i + 1;
  return 0;
}

// Raises the error and hands back a status for the caller to return; when Raise itself answers 0,
// kFailed takes its place.
uint16_t Fail(WorkArea* a, uint16_t genCode, uint16_t subCode, const std::string& m) {
  const uint16_t status = Raise(a, genCode, subCode, m);
  return status ? status : kFailed;
}

// Runs one statement that returns no rows of interest. A failure rolls back the whole open
// transaction, so a caller must not go on with its later steps after a non-zero status.
uint16_t Plain(WorkArea* a, const std::string& sql) {
  State& s = S(a);
  bool ok = false;
  Result r = RunPlain(s.conn, sql, ok);
  if (ok) return 0;
  // The message is taken before the ROLLBACK, because the next command on the connection replaces
  // the connection's error text.
  const std::string m = ServerMessage(s.conn, r.get());
  (void)RunPlain(s.conn, "ROLLBACK", ok);
  s.inTransaction = false;
  return Fail(a, kGenCreate, 1006, m);
}

// Fills the new key column: rows in record order, keys evaluated here and
// sent a thousand at a time.
uint16_t FillKeys(WorkArea* a, Order& o) {
  // Each batch starts after the last record number of the one before, so no offset is counted and
  // gaps in the numbers do not matter. With 2500 rows the batches are 1000, 1000 and 500, and the
  // short one ends the loop; with exactly 2000 a third, empty read ends it.
  State& s = S(a);
  uint32_t after = 0;
  for (;;) {
    const std::string from = std::to_string(after);
    bool ok = false;
    Result r = Run(s, "SELECT " + ColumnList(s) + " FROM " + s.qtable +
                          " WHERE _recno > $1::bigint ORDER BY _recno LIMIT 1000",
                   {from.c_str()}, ok);
    if (!ok) return Fail(a, kGenCreate, 1006, ServerMessage(s.conn, r.get()));
    const int n = PQntuples(r.get());
    if (n == 0) return 0;
    std::string numbers = "{", keys = "{";
    for (int i = 0; i < n; ++i) {
      Row row;
      row.recno = static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
      std::string problem;
      if (!DecodeRow(s, r.get(), i, 2, row, problem)) return Fail(a, kGenRead, 1010, problem);
      // The row is made the area's current record because RecordKey evaluates the key expression
      // against the area. The program's own position is overwritten by this, so callers have to
      // position the area again afterwards.
      s.record = row.bytes;
      s.memos = row.memos;
      s.recno = row.recno;
      s.deleted = PQgetvalue(r.get(), i, 1)[0] == 't';
      s.positioned = s.bufferValid = true;
      std::string k;
      if (uint16_t status = RecordKey(a, o, k)) return status;
      if (i) {
        numbers += ",";
        keys += ",";
      }
      numbers += std::to_string(row.recno);
      // Inside an array literal a backslash must itself be escaped. The key bytes 41 42 go out as
      // a quoted element with two backslashes, x4142, which the server reads as the bytea \x4142.
      // The substr drops the single-backslash prefix that HexBytes puts in front.
      keys += "\"\\\\x";
      keys += HexBytes(k).substr(2);
      keys += "\"";
      after = row.recno;
    }
    numbers += "}";
    keys += "}";
    // The two arrays are unnested side by side, so the n-th number pairs with the n-th key; both
    // must get exactly one element per row in the loop above.
    Result u = Run(s, "UPDATE " + s.qtable + " SET " + o.column + " = v.k FROM unnest($1::bigint[], $2::bytea[]) " +
                          "AS v(r, k) WHERE " + s.qtable + "._recno = v.r",
                   {numbers.c_str(), keys.c_str()}, ok);
    if (!ok) return Fail(a, kGenCreate, 1006, ServerMessage(s.conn, u.get()));
    if (n < 1000) return 0;
  }
}

}  // namespace

// Gives up the items an order holds: its key block and its two scope values. It has to run before
// an Order is overwritten or erased, and when a new one is abandoned halfway.
void ReleaseOrder(Order& o) {
  ReleaseHeld(o.block);
  ReleaseHeld(o.topValue);
  ReleaseHeld(o.bottomValue);
}

// Builds the order in a local Order, changes the table and the xrt_orders list in one transaction,
// and puts the Order among the open ones only after the commit. Until then a failure leaves
// s.orders and s.controlling as they were.
uint16_t PgOrderCreate(WorkArea* a, void* argument) {
  auto* args = static_cast<OrderCreateArgs*>(argument);
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (s.readOnly) return Fail(a, kGenReadOnly, 1025, "");
  Order o;
  // The order's own name wins over the bag name. A name that is nothing but a directory or an
  // extension comes out empty and is refused below.
  o.tag = TagOf(args->orderName && args->orderName[0] ? args->orderName : args->bagName ? args->bagName : "");
  if (o.tag.empty()) return Fail(a, kGenCreate, 1006, "an order needs a name");
  o.expression = Text(args->keyText);
  o.unique = args->unique;
  // The tag CUST gives the column _k_cust, quoted as an identifier.
  o.column = QuoteName(s.conn, "_k_" + Lower(o.tag));
  if (args->keyBlock && args->keyBlock->type == TY_BLOCK) {
    o.block = HoldCopy(args->keyBlock);
  } else {
    if (uint16_t status = a->methods->Compile(a, o.expression.c_str())) return status;
    // A copy is held because a->result is used again: the evaluation of the block below puts the
    // key value there.
    o.block = HoldCopy(a->result);
  }
  // The key's shape from the blank record, as the file indexes take it.
  if (uint16_t status = MoveTo(a, nullptr)) {
    ReleaseOrder(o);
    return status;
  }
  if (uint16_t status = a->methods->EvalInArea(a, o.block)) {
    ReleaseOrder(o);
    return status;
  }
  const Item& v = *a->result;
  if (v.type & TY_STRING) {
    o.keyType = 'C';
    // EncodeKey cuts or pads each text key to this length, so characters beyond the 240th take no
    // part in the order.
    o.keyLength = static_cast<uint16_t>(v.StringLength() < 240 ? v.StringLength() : 240);
  } else if (v.type == TY_DATE) {
    o.keyType = 'D';
    o.keyLength = 8;
  } else if (v.type == TY_LOGICAL) {
    o.keyType = 'L';
    o.keyLength = 1;
  } else if (v.IsNumeric()) {
    const NumberShape shape = StrShape(v);
    o.keyType = 'N';
    // A width outside 1 to 239 becomes 0 and is refused below, as is a text key that is empty on
    // the blank record.
    o.keyLength = static_cast<uint16_t>(shape.width > 0 && shape.width < 240 ? shape.width : 0);
    o.decimals = static_cast<uint16_t>(shape.decimals > 0 ? shape.decimals : 0);
  }
  if (o.keyLength == 0) {
    ReleaseOrder(o);
    return Fail(a, 34, 1026, "the key expression " + o.expression + " has no width");
  }
  // The new column must be kept by every program that writes the table, so
  // no other program may have it open while it is made.
  std::string message;
  // Earlier writes are committed on their own first; otherwise a ROLLBACK in Plain would take them
  // away together with the failed order.
  if (!CommitTransaction(s, message)) {
    ReleaseOrder(o);
    return Fail(a, kGenWrite, 1011, message);
  }
  if (s.shared) {
    // The exclusive lock fails while another session holds its shared one. This session's own
    // shared lock is no obstacle, since advisory locks of one session do not conflict with each
    // other.
    if (!TryAdvisory(s, kOpenKey, false)) {
      ReleaseOrder(o);
      return Fail(a, kGenCreate, 1006, "other programs have table " + s.table + " open");
    }
  }
  const std::string index = QuoteName(s.conn, s.table + "__k_" + Lower(o.tag));
  // From here each step runs only if status is still 0, so the first failure skips the rest down
  // to the common clean-up.
  uint16_t status = Plain(a, "BEGIN");
  if (!status) s.inTransaction = true;
  // The 1-based place of an open order with the same tag, or 0 if the tag is new.
  size_t replaced = 0;
  for (size_t i = 0; i < s.orders.size(); ++i)
    if (s.orders[i].tag == o.tag) replaced = i + 1;
  // Dropping the column also drops the index on it, so the index name is free again for the CREATE
  // INDEX below.
  if (!status) status = Plain(a, "ALTER TABLE " + s.qtable + " DROP COLUMN IF EXISTS " + o.column);
  if (!status) status = Plain(a, "ALTER TABLE " + s.qtable + " ADD COLUMN " + o.column + " bytea");
  if (!status) status = FillKeys(a, o);
  // The index is made after the fill, so that it is built once from finished keys instead of being
  // updated with every row.
  if (!status) status = Plain(a, "CREATE INDEX " + index + " ON " + s.qtable + " (" + o.column + ", _recno)");
  bool ok = false;
  if (!status) {
    const std::string uniq = o.unique ? "t" : "f", type(1, o.keyType), len = std::to_string(o.keyLength),
                      dec = std::to_string(o.decimals);
    Result d = Run(s, "DELETE FROM xrt_orders WHERE tab = $1 AND tag = $2", {s.table.c_str(), o.tag.c_str()}, ok);
    // Without a GROUP BY, max(pos) yields one row even when the table has no orders yet; COALESCE
    // turns its null into 0 and the first order gets position 1.
    if (ok)
      d = Run(s,
              "INSERT INTO xrt_orders SELECT $1, $2, COALESCE(max(pos), 0) + 1, $3, $4::boolean, $5, $6::int, $7::int "
              "FROM xrt_orders WHERE tab = $1",
              {s.table.c_str(), o.tag.c_str(), o.expression.c_str(), uniq.c_str(), type.c_str(), len.c_str(),
               dec.c_str()},
              ok);
    if (!ok) status = Fail(a, kGenCreate, 1006, ServerMessage(s.conn, d.get()));
  }
  if (!status) status = Plain(a, "COMMIT");
  s.inTransaction = false;
  // Filling the column left a dead version of every row; without them
  // scans in record order visit half the pages.
  if (!status) (void)RunPlain(s.conn, "VACUUM (ANALYZE) " + s.qtable, ok);
  // This comes after the commit, so that no program can open the table while its columns are
  // changing. Only the exclusive lock is given back; the shared one of the opener is counted
  // separately and stays.
  if (s.shared) ReleaseAdvisory(s, kOpenKey, false);
  s.prepared.clear();  // the row statements now carry one more column
  (void)RunPlain(s.conn, "DEALLOCATE ALL", ok);
  if (status) {
    ReleaseOrder(o);
    (void)MoveTo(a, nullptr);
    return status;
  }
  if (replaced) {
    // A remade order takes the place of the old one, so the numbers of the other orders do not
    // shift.
    ReleaseOrder(s.orders[replaced - 1]);
    s.orders[replaced - 1] = std::move(o);
    s.controlling = replaced;
  } else {
    s.orders.push_back(std::move(o));
    s.controlling = s.orders.size();
  }
  // Rows in the window were read under the former order, and FillKeys has left the area on the
  // last row it read.
  DropWindow(s);
  return a->methods->GoTop(a);
}

// ORDCONDSET's conditions: orders here are over every record, ascending;
// a FOR or WHILE condition or a descending order is refused rather than
// dropped.
uint16_t PgOrderCondition(WorkArea* a) {
  for (int n : {1, 2, 4, 11}) {
    const uint16_t info = ParamInfo(n);
    // An info of 0 is passed over as a parameter not given. A false eleventh parameter and an
    // empty text in the first ask for nothing special, so they are let through as well.
    if (info == 0) continue;
    if (n == 11 && (info & PT_LOGICAL) && !ParamLogical(n)) continue;
    if (n == 1 && (info & PT_CHARACTER) && ParamLength(n) == 0) continue;
    return Fail(a, 30, 1050, "orders of this driver take no FOR or WHILE condition and are ascending");
  }
  return 0;
}

// The orders are open already, so nothing is loaded here. The first order added takes control;
// adding a second one only checks that it exists.
uint16_t PgOrderListAdd(WorkArea* a, const Item* name) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  const size_t n = Resolve(s, name);
  if (!n) return Fail(a, kGenOpen, 1003, "table " + s.table + " has no order " + TagOf(Text(name)));
  if (!s.controlling) {
    s.controlling = n;
    DropWindow(s);
  }
  return 0;
}

uint16_t PgOrderListClear(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  s.controlling = 0;
  DropWindow(s);
  return 0;
}

uint16_t PgOrderListRebuild(WorkArea* a) {
  State& s = S(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  std::string message;
  if (!EnsureTransaction(s, message)) return Fail(a, kGenWrite, 1011, message);
  // Each order reads the whole table again through FillKeys, so the time grows with the number of
  // orders.
  for (Order& o : s.orders)
    if (uint16_t status = FillKeys(a, o)) return status;
  if (!s.shared && !CommitTransaction(s, message)) return Fail(a, kGenWrite, 1011, message);
  DropWindow(s);
  return a->methods->GoTop(a);
}

uint16_t PgOrderListFocus(WorkArea* a, void* argument) {
  auto* info = static_cast<OrderInfoArgs*>(argument);
  State& s = S(a);
  const Order* current = Controlling(s);
  // The caller gets the tag that was in control before the call, even when the focus changes
  // below.
  SetText(info->value, current ? current->tag : "");
  if (!info->orderSpec || info->orderSpec->type == TY_NIL) return 0;
  // Resolve gives 0 both for "no order" and for "not found", so the two are told apart here. With
  // 3 orders, 0 or a blank name selects the natural order, while 5 or an unknown name leaves the
  // focus alone.
  size_t n = Resolve(s, info->orderSpec);
  if ((info->orderSpec->type & TY_STRING) && TagOf(Text(info->orderSpec)).empty()) {
    n = 0;  // "": the natural order
  } else if (!n) {
    // No such order changes nothing; 0 is the natural order.
    if (!info->orderSpec->IsNumeric() || IntOf(*info->orderSpec) != 0) return 0;
  }
  if (n == s.controlling) return 0;
  if (uint16_t status = a->methods->GoCold(a)) return status;
  s.controlling = n;
  DropWindow(s);
  // The program stays on its record; it is read again now that another order controls.
  if (s.positioned) {
    bool found = false;
    return ReadRecordNumber(a, s.recno, &found);
  }
  return 0;
}

uint16_t PgOrderDestroy(WorkArea* a, void* argument) {
  auto* info = static_cast<OrderInfoArgs*>(argument);
  State& s = S(a);
  const size_t n = Resolve(s, info->orderSpec);
  // An order that does not exist is no error: there is nothing to remove.
  if (!n) return 0;
  if (uint16_t status = a->methods->GoCold(a)) return status;
  std::string message;
  // Pending writes are committed first, so that a ROLLBACK in Plain undoes the removal and nothing
  // else.
  if (!CommitTransaction(s, message)) return Fail(a, kGenWrite, 1011, message);
  Order& o = s.orders[n - 1];
  uint16_t status = Plain(a, "BEGIN");
  if (!status) status = Plain(a, "ALTER TABLE " + s.qtable + " DROP COLUMN IF EXISTS " + o.column);
  bool ok = false;
  if (!status) {
    Result d = Run(s, "DELETE FROM xrt_orders WHERE tab = $1 AND tag = $2", {s.table.c_str(), o.tag.c_str()}, ok);
    if (!ok) status = Fail(a, kGenWrite, 1011, ServerMessage(s.conn, d.get()));
  }
  if (!status) status = Plain(a, "COMMIT");
  if (status) return status;
  // The prepared row statements still name the dropped column, so they are forgotten here and on
  // the server.
  s.prepared.clear();
  (void)RunPlain(s.conn, "DEALLOCATE ALL", ok);
  ReleaseOrder(o);
  s.orders.erase(s.orders.begin() + static_cast<long>(n - 1));
  // The orders behind the removed one move down by one. With order 3 in control, removing order 1
  // makes it 2, and removing order 3 itself leaves the natural order.
  if (s.controlling == n) s.controlling = 0;
  else if (s.controlling > n) --s.controlling;
  DropWindow(s);
  return 0;
}

uint16_t PgSeek(WorkArea* a, uint16_t soft, const Item* value, uint16_t last) {
  State& s = S(a);
  Order* o = Controlling(s);
  if (!o) return Fail(a, kGenNoOrder, 1020, "");
  if (uint16_t status = a->methods->GoCold(a)) return status;
  std::string sought;
  // Encoded for a seek, a text value is not padded, so it works as a prefix: "GAR" finds "GARCIA".
  // A value whose type does not fit the order is an error, not a failed search.
  if (!EncodeKey(*value, *o, sought, true)) return Fail(a, kGenType, 1020, "");
  DropWindow(s);
  std::vector<Row> rows;
  // A seek reads the one row it needs; a skip after it reads on.
  s.windowSize = 1;
  if (!last) {
    if (uint16_t status = FetchRows(a, 1, true, 0, sought, s.windowSize, rows)) return status;
    s.windowDirection = 1;
  } else {
    // To find the last match, the read goes backwards from the smallest key above all those that
    // begin with the sought bytes. Trailing 255 bytes cannot be raised, so they are dropped and
    // the byte before them is raised: 41 FF gives 42. If nothing is left, there is no upper limit
    // and the read starts at the end.
    const std::string upper = [&] {
      std::string k = sought;
      while (!k.empty() && static_cast<uint8_t>(k.back()) == 255) k.pop_back();
      if (!k.empty()) k.back() = static_cast<char>(static_cast<uint8_t>(k.back()) + 1);
      return k;
    }();
    if (uint16_t status = FetchRows(a, -1, !upper.empty(), 0, upper, s.windowSize, rows)) return status;
    s.windowDirection = -1;
  }
  // Fewer rows than asked for means that there are no more in this direction.
  s.windowEnd = rows.size() < s.windowSize;
  s.window = std::move(rows);
  s.windowAt = 0;
  const bool any = !s.window.empty();
  // Only as many bytes as were sought are compared, so an empty text value matches every key.
  auto matches = [&](const std::string& key) { return key.compare(0, sought.size(), sought) == 0; };
  if (uint16_t status = MoveTo(a, any ? &s.window[0] : nullptr)) return status;
  if (last && any && !matches(s.currentKey)) {
    // Nothing equal: the soft position is the next greater key.
    if (uint16_t status = FetchRows(a, 1, true, 0, sought, 1, rows)) return status;
    // The window holds the smaller key that the backward read ended on, which is no longer the
    // position.
    DropWindow(s);
    if (uint16_t status = MoveTo(a, rows.empty() ? nullptr : &rows[0])) return status;
  }
  if (!last && !any) DropWindow(s);
  bool found = s.positioned && matches(s.currentKey);
  const bool filtered = sets.logical[SET_DELETED] || a->filterBlock;
  // The filter may move the area off the equal keys or to the end, so the match is tested again.
  // It moves forward from the first match and backward from the last, which keeps it among the
  // equal keys as long as one passes.
  if (filtered && s.positioned) {
    if (uint16_t status = a->methods->SkipFilter(a, last ? -1 : 1)) return status;
    found = s.positioned && !a->eof && matches(s.currentKey);
  }
  // Without a soft seek a failed search ends on no record; with one, the area stays where the
  // search stopped.
  if (!found && !soft && s.positioned)
    if (uint16_t status = MoveTo(a, nullptr)) return status;
  a->found = found;
  a->bof = 0;
  return 0;
}

uint16_t PgOrderInfo(WorkArea* a, uint16_t code, void* argument) {
  auto* info = static_cast<OrderInfoArgs*>(argument);
  Item* out = info->value;
  // info->value brings the caller's new value in and takes the answer out, so the incoming value
  // is held before anything is written there.
  HeldItem givenHold(out);
  const Item& given = *givenHold.get();
  const bool hasValue = given.type != TY_NIL;
  State& s = S(a);
  const size_t n = Resolve(s, info->orderSpec);
  if (code == DBOI_BAGEXT) {
    SetText(out, "");
    return 0;
  }
  // With no order only the position and the key count go on to the switch below; that is why its
  // other cases use o without a test.
  if (!n) {
    switch (code) {
      case DBOI_CONDITION:
      case DBOI_EXPRESSION:
      case DBOI_NAME:
      case DBOI_BAGNAME: SetText(out, ""); return 0;
      case DBOI_NUMBER: SetInt(out, 0); return 0;
      case DBOI_POSITION:
      case DBOI_KEYCOUNT: break;
      default: return 0;
    }
  }
  Order* o = n ? &s.orders[n - 1] : nullptr;
  switch (code) {
    case DBOI_CONDITION: SetText(out, ""); return 0;
    case DBOI_EXPRESSION: SetText(out, o->expression); return 0;
    case DBOI_NAME: SetText(out, o->tag); return 0;
    case DBOI_NUMBER: SetInt(out, static_cast<int32_t>(n)); return 0;
    case DBOI_BAGNAME: SetText(out, o->tag); return 0;
    case DBOI_ISDESC:
      *out = Item{};
      // The value stays 0, false, since orders here are ascending.
      out->type = TY_LOGICAL;
      return 0;
    case DBOI_UNIQUE:
      *out = Item{};
      out->type = TY_LOGICAL;
      out->v.i = o->unique;
      return 0;
    case DBOI_KEYCOUNT:
    case DBOI_POSITION: {
      if (uint16_t status = a->methods->GoCold(a)) return status;
      if (code == DBOI_POSITION && hasValue && given.IsNumeric()) {
        // The record of the n-th key.
        const int32_t want = IntOf(given);
        // GoTop and SkipRaw follow the controlling order, so the one asked about takes control for
        // the move and the former one is restored, whatever the status. For key 5 the area goes to
        // the top and skips 4; a number below 1 leaves it on no record.
        const size_t saved = s.controlling;
        s.controlling = n;
        uint16_t status = a->methods->GoTop(a);
        if (!status && want > 1) status = a->methods->SkipRaw(a, want - 1);
        if (want < 1 && !status) status = MoveTo(a, nullptr);
        s.controlling = saved;
        DropWindow(s);
        *out = Item{};
        out->type = TY_LOGICAL;
        out->v.i = s.positioned;
        return status;
      }
      if (code == DBOI_POSITION && !s.positioned) {
        SetInt(out, 0);
        return 0;
      }
      std::vector<std::string> values;
      std::string sql = "SELECT count(*) FROM " + s.qtable + " WHERE true";
      std::string key;
      if (o) {
        if (code == DBOI_POSITION) {
          if (uint16_t status = RecordKey(a, *o, key)) return status;
          values.push_back(HexBytes(key));
          values.push_back(std::to_string(s.recno));
          // The pair is compared by key first and record number second, as in the index. With keys
          // A in records 3 and 7 and B in record 1, record 7 counts (A,3) and (A,7) and is at
          // position 2.
          sql += " AND (" + o->column + ", _recno) <= ($1::bytea, $2::bigint)";
        }
        std::string limits;
        {
          // The scope and uniqueness limits, numbered after the position's.
          std::vector<std::string> extra;
          std::string w;
          // A position has already used $1 and $2, so the first limit is $3; for a plain key count
          // it is $1.
          int next = static_cast<int>(values.size()) + 1;
          if (o->hasTop) {
            extra.push_back(HexBytes(o->scopeTop));
            w += " AND " + o->column + " >= $" + std::to_string(next++) + "::bytea";
          }
          if (o->hasBottom) {
            // The bottom scope takes in every key that begins with it, so the limit is the next
            // possible prefix, left out: a bottom of 41 becomes "< 42". A bottom made only of 255
            // bytes sets no limit.
            std::string upper = o->scopeBottom;
            while (!upper.empty() && static_cast<uint8_t>(upper.back()) == 255) upper.pop_back();
            if (!upper.empty()) {
              upper.back() = static_cast<char>(static_cast<uint8_t>(upper.back()) + 1);
              extra.push_back(HexBytes(upper));
              w += " AND " + o->column + " < $" + std::to_string(next++) + "::bytea";
            }
          }
          // The index itself admits equal keys, so a unique order counts just the lowest record
          // number of each key.
          if (o->unique)
            w += " AND NOT EXISTS (SELECT 1 FROM " + s.qtable + " u WHERE u." + o->column + " = " + s.qtable + "." +
                 o->column + " AND u._recno < " + s.qtable + "._recno)";
          sql += w;
          values.insert(values.end(), extra.begin(), extra.end());
        }
      } else if (code == DBOI_POSITION) {
        // In the natural order the position is the count of records up to this one, which is less
        // than the record number where numbers are missing.
        values.push_back(std::to_string(s.recno));
        sql += " AND _recno <= $1::bigint";
      }
      std::vector<const char*> params;
      // These pointers look into the strings of values, which must not change until the query has
      // run.
      for (const std::string& v : values) params.push_back(v.c_str());
      bool ok = false;
      Result r = Run(s, sql, params, ok);
      if (!ok) return Fail(a, kGenRead, 1010, ServerMessage(s.conn, r.get()));
      SetInt(out, static_cast<int32_t>(std::strtol(PQgetvalue(r.get(), 0, 0), nullptr, 10)));
      return 0;
    }
    case DBOI_SCOPETOP:
    case DBOI_SCOPEBOTTOM: {
      // A reference to the pointer in the Order, so that the release and the new copy below change
      // the order itself.
      Item*& held = code == DBOI_SCOPETOP ? o->topValue : o->bottomValue;
      *out = held ? *held : Item{};
      if (hasValue) {
        // The answer is the former scope value. It is held on its own because the order's copy is
        // released before the answer is written out.
        Item old = *out;
        HeldItem hold(&old);
        std::string k;
        // The new value is encoded before the old one is released, so a value of the wrong type
        // leaves the scope as it was.
        if (!EncodeKey(given, *o, k, true)) return Fail(a, kGenType, 1020, "");
        ReleaseHeld(held);
        held = HoldCopy(&given);
        (code == DBOI_SCOPETOP ? o->scopeTop : o->scopeBottom) = k;
        (code == DBOI_SCOPETOP ? o->hasTop : o->hasBottom) = true;
        DropWindow(s);
        *out = *hold.get();
      }
      return 0;
    }
    case DBOI_SCOPETOPCLEAR:
    case DBOI_SCOPEBOTTOMCLEAR: {
      Item*& held = code == DBOI_SCOPETOPCLEAR ? o->topValue : o->bottomValue;
      *out = held ? *held : Item{};
      ReleaseHeld(held);
      (code == DBOI_SCOPETOPCLEAR ? o->hasTop : o->hasBottom) = false;
      // The window's rows were read within the old limit, so they cannot serve the wider scope.
      DropWindow(s);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace xrt::pg
