// The life of an index in a work area: the pending creation conditions,
// creating, opening, closing and rebuilding orders, and the one-pass build
// that writes every page once, bottom-up, from the sorted keys.
#include <algorithm>
#include <vector>

#include "ntx/internal.h"
#include "dbf/sorter.h"
#include "rtl/collate.h"
#include "rtl/numbers.h"
#include "core/charcase.h"
#include "core/raise.h"
#include "core/stack.h"
#include "rdd/generic.h"
#include "rtl/extend.h"

namespace xrt {

namespace {

// The conditions of the next creation, one set for the driver.
struct PendingConditions {
  bool given = false;
  std::string text;
  Item* block = nullptr;     // condition
  bool all = false;
  Item* scope = nullptr;     // while block
  Item* progress = nullptr;
  int32_t interval = 0;
  int32_t start = 0, count = -1, single = -1;
  bool rest = false, descending = false;

  // A condition block, a direction or a progress block alone does not restrict. Counts must be
  // above 0: the default -1 and a given 0 both mean no limit.
  bool Restricted() const { return given && (all || scope || count > 0 || single > 0 || rest); }
  // The held items are released before the reset, as the assignment would overwrite the pointers
  // and leave the items held.
  void Clear() {
    ReleaseHeld(block);
    ReleaseHeld(scope);
    ReleaseHeld(progress);
    *this = PendingConditions{};
  }
};
// Filled by NtxOrderCondition, used by NtxOrderCreate and BuildOrder, and cleared at the end of a
// creation or rebuild so that the next one starts without conditions.
PendingConditions pending;

// Answers the status that came back from the error handler. It can be 0, so callers that must fail
// replace 0 with a failure of their own.
uint16_t Raise(WorkArea* a, uint16_t genCode, uint16_t subCode, const char* file, uint16_t flags = 0,
               uint16_t osCode = 0, uint16_t tries = 0) {
  ErrorInfo e;
  e.genCode = genCode;
  e.subCode = subCode;
  e.filename = file;
  e.flags = flags;
  e.osCode = osCode;
  e.tries = tries;
  return AreaError(a, e);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
  return s;
}

// The field whose name is the whole key expression, or -1.
int KeyFieldOf(WorkArea* a, const std::string& text) {
  // Answers a field index from 0. " name " gives the field NAME, while "UPPER(NAME)" stops at the
  // parenthesis and gives -1. BuildOrder uses the result to copy key bytes straight from the
  // records.
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  if (b == e) return -1;
  for (size_t i = b; i < e; ++i) {
    const char c = text[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return -1;
  }
  const std::string name = Upper(text.substr(b, e - b));
  for (uint16_t i = 0; i < a->fieldCount; ++i)
    if (name == a->fields[i].Name()->Name()) return i;
  return -1;
}

// Without a name in the header the order is called after its file. The name is cut to 10
// characters, "CUSTOMERNAME" becoming "CUSTOMERNA", and the field is zeroed first so that nothing
// of a longer name remains.
void NameOrder(NtxIndex* x, const std::string& headerName) {
  std::string name = headerName;
  if (name.empty()) {
    char file[kFilePartSize];
    SplitFileName(x->openName, nullptr, nullptr, file, nullptr);
    name = file;
  }
  name = Upper(name);
  if (name.size() > 10) name.resize(10);
  std::memset(x->orderName, 0, sizeof x->orderName);
  std::memcpy(x->orderName, name.data(), name.size());
}

// Closes and frees without writing the header; a caller that wants changes kept must call
// FlushHeader first. x is gone afterwards, so names needed for an error are copied before.
void ReleaseIndex(NtxIndex* x) {
  if (x->file != kNoFile) (void)FileClose(x->file);
  ReleaseHeld(x->keyBlock);
  ReleaseHeld(x->conditionBlock);
  ReleaseHeld(x->top.value);
  ReleaseHeld(x->bottom.value);
  delete x;
}

// Opens (or creates) the index file, raising and retrying as the handler
// answers. Answers 0 with x->file set, or the status.
uint16_t OpenFile(WorkArea* a, NtxIndex* x, const char* name, bool create) {
  DbfArea* d = Dbf(a);
  // The list of candidate names is built anew for each attempt, and the attempt number goes to the
  // error handler, starting at 1.
  for (uint16_t tries = 1;; ++tries) {
    const std::vector<std::string> names = SearchNames(name, ".ntx", kOpenUseSettings, nullptr);
    x->openName = names.front();
    if (create) {
      x->file = FileCreate(x->openName.c_str(), 0);
    } else {
      // The index follows the table: read-only when the table is, and shared or exclusive in the
      // same way.
      const uint16_t mode = static_cast<uint16_t>((d->readOnly ? 0 : kOpenReadWrite) |
                                                  (d->shared ? kOpenShared : kOpenDenyReadWrite));
      for (const std::string& candidate : names) {
        x->file = FileOpen(candidate.c_str(), mode);
        if (x->file != kNoFile) {
          x->openName = candidate;
          break;
        }
        const uint16_t code = FileErrorCode();
        // Codes 2 and 3 move on to the next candidate. Another code ends the search, so a file of
        // the same name further along is not taken in place of one that could not be opened.
        if (code != 2 && code != 3) break;
      }
    }
    if (x->file != kNoFile) {
      x->fileName = Upper(x->openName);
      TrackFile(d, x->file, x->openName);
      return 0;
    }
    const uint16_t status = Raise(a, create ? 20 : 21, create ? 1006 : 1003, x->openName.c_str(),
                                  EF_RETRY | EF_DEFAULT, FileErrorCode(), tries);
    // Status 1 goes round the loop for another attempt. A status of 0 is turned into 1, because
    // the file is still not open and 0 would tell the caller it was.
    if (status != 1) return status ? status : 1;
  }
}

// The compiled block arrives in a->result, which later evaluations reuse, so a held copy is taken;
// ReleaseIndex releases it.
uint16_t CompileInto(WorkArea* a, const std::string& text, Item** out) {
  if (uint16_t status = a->methods->Compile(a, text.c_str())) return status;
  *out = HoldCopy(a->result);
  return 0;
}

// A key or condition read from the file (restricted unless made here).
uint16_t CompileStoredInto(WorkArea* a, const NtxIndex* x, const std::string& text, Item** out, std::string& refused) {
  // When the text is refused by the policy, refused names the offender, which lets NtxOrderListAdd
  // tell a refused key from a damaged one.
  if (uint16_t status = CompileStored(a, text, x->openName, &refused)) return status;
  *out = HoldCopy(a->result);
  return 0;
}

// --- The build --------------------------------------------------------------

// Writes sorted keys into pages: leaves fill to max keys, the key after a
// full leaf goes up as separator, and every page is written once at the
// end of the file when it is complete.
struct PageWriter {
  WorkArea* a;
  NtxIndex* x;
  // Keys not yet handled, counting the one passed to Add; a value of 1 marks the last key.
  uint32_t toCome;
  // One page in the making for each level, level 0 being the leaf, so the tree can be 20 levels
  // high.
  uint8_t levels[20][kPageSize];
  unsigned inUse = 1;
  // Cleared when the level's page has been handed to WriteAtEnd, so that Level prepares an empty
  // one at the next use.
  bool started[20] = {};
  uint8_t previous[kMaxKeyLength + 4];
  bool hasPrevious = false;

  // Completed pages wait here and reach the file in runs, in the order
  // their offsets were given out.
  static constexpr uint32_t kRun = 64;
  uint8_t run[kRun][kPageSize];
  uint32_t waiting = 0;
  // Gives the page its offset before it is written. With endOffset at one page and two pages
  // waiting, the new page gets offset three pages. This needs endOffset to stand behind the last
  // run written when the next page is added.
  uint16_t WriteAtEnd(const uint8_t* page, uint32_t* at) {
    *at = x->endOffset + waiting * kPageSize;
    std::memcpy(run[waiting++], page, kPageSize);
    return waiting == kRun ? WriteRun() : 0;
  }
  uint16_t WriteRun() {
    // n can be 0 here: Finish calls this even if its last page has just filled and written a run.
    const uint32_t n = waiting;
    waiting = 0;
    return WritePages(a, x, x->endOffset, run[0], n);
  }
  uint8_t* Level(unsigned n) {
    if (!started[n]) {
      InitPage(levels[n], x->Shape());
      started[n] = true;
    }
    return levels[n];
  }
  // An item is the key followed by a 4-byte record number, copied out with memcpy because it need
  // not be aligned. The caller makes sure the page has room.
  void AddTo(uint8_t* page, const uint8_t* item) {
    const unsigned n = PageCount(page);
    SetKey(page, n, item, x->keyLength);
    uint32_t record;
    std::memcpy(&record, item + x->keyLength, 4);
    SetRecord(page, n, record);
    Put16(page, n + 1);
  }
  // Closes the full leaf and sends item up as separator. On each level the finished page becomes
  // the child at the slot after the last key; if there is room, item takes that slot as well.
  // Otherwise this page is written too, its offset becomes the child, and item climbs on. With 4
  // keys to a page and keys 1 to 9, leaf 1-4 is written, 5 goes to level 1 and 6-9 fill the next
  // leaf.
  uint16_t Promote(const uint8_t* item) {
    uint32_t child = 0;
    if (uint16_t status = WriteAtEnd(Level(0), &child)) return status;
    started[0] = false;
    for (unsigned n = 1; n < 20; ++n) {
      uint8_t* page = Level(n);
      if (n + 1 > inUse) inUse = n + 1;
      const unsigned count = PageCount(page);
      SetChild(page, count, child);
      if (count < x->maxKeys) {
        AddTo(page, item);
        return 0;
      }
      if (uint16_t status = WriteAtEnd(page, &child)) return status;
      started[n] = false;
    }
    FatalError(1240);
  }
  uint16_t Add(const uint8_t* item) {
    const uint16_t k = x->keyLength;
    // Equal keys arrive next to each other in record order, so comparing with the previous key is
    // enough, and the record with the lowest number is the one kept.
    if (x->unique && hasPrevious && CompareKeys(item, previous, k, false) == 0) {
      --toCome;
      return 0;
    }
    uint8_t* leaf = Level(0);
    if (PageCount(leaf) == x->maxKeys) {
      // More keys follow, so this one can become the separator and the next will start the new
      // leaf.
      if (toCome > 1) {
        if (uint16_t status = Promote(item)) return status;
      } else {
        // The last key cannot go up, as nothing would be left for the leaf on its right. The leaf
        // gives up its own last key instead: with 4 to a page and keys 1 to 5, the leaf keeps 1-3,
        // 4 goes up and 5 starts a new leaf.
        uint8_t last[kMaxKeyLength + 4];
        const unsigned n = PageCount(leaf) - 1u;
        std::memcpy(last, KeyAt(leaf, n), k);
        const uint32_t r = RecordAt(leaf, n);
        std::memcpy(last + k, &r, 4);
        Put16(leaf, n);
        if (uint16_t status = Promote(last)) return status;
        // Level is asked again because Promote has written the old leaf; a key added there now
        // would be lost.
        AddTo(Level(0), item);
      }
    } else {
      AddTo(leaf, item);
    }
    std::memcpy(previous, item, k + 4u);
    hasPrevious = true;
    --toCome;
    return 0;
  }
  // Closes the tree from the leaf upwards, hanging each page as the rightmost child of the page
  // above. The last page written is the root; with one level in use that is the leaf itself. The
  // pages still waiting are written at the end.
  uint16_t Finish() {
    uint32_t child = 0;
    if (uint16_t status = WriteAtEnd(Level(0), &child)) return status;
    for (unsigned n = 1; n < inUse; ++n) {
      uint8_t* page = Level(n);
      SetChild(page, PageCount(page), child);
      if (uint16_t status = WriteAtEnd(page, &child)) return status;
    }
    x->root = child;
    return WriteRun();
  }
};

// An empty order still has a root: one page without keys, placed at the end of the file. The
// header is not written here.
uint16_t WriteEmptyRoot(WorkArea* a, NtxIndex* x) {
  uint8_t page[kPageSize];
  InitPage(page, x->Shape());
  x->root = x->endOffset;
  return WritePage(a, x, x->root, page);
}

}  // namespace

// Builds an order from the table (its header exists, the file holds only
// the header).
uint16_t BuildOrder(WorkArea* a, NtxIndex* x) {
  DbfArea* d = Dbf(a);
  // The key stack and the cached pages belong to the tree being replaced.
  EmptyStack(x);
  x->cache.Clear();
  uint32_t records = 0;
  if (uint16_t status = a->methods->RecCount(a, &records)) return status;
  if (records == 0) return WriteEmptyRoot(a, x);
  // Items: the key, then the record number; equal keys in record order.
  const SortKey sortKeys[2] = {{0, x->keyLength, static_cast<uint16_t>(x->descending ? kSortDescending : kSortAscending)},
                           {x->keyLength, 4, static_cast<uint16_t>(kSortInt32 | kSortAscending)}};
  Sorter sorted;
  if (!sorted.Start(records, static_cast<uint16_t>(x->keyLength + 4), sortKeys)) FatalError(4110);
  // Counts down to the next progress call. An interval of 3 calls after the third, sixth and ninth
  // record; 0 calls after each record.
  int32_t countdown = pending.interval;
  bool stopped = false;
  uint8_t item[kMaxKeyLength + 4];
  const FieldDef* keyField = x->keyField >= 0 ? &a->fields[x->keyField] : nullptr;
  // The short way needs a key that is exactly one field, and nothing that must see single records:
  // no condition, scope, progress block or record event, and no sharing. A string field longer
  // than kMaxKeyLength fails the length test, because its key is cut.
  const bool bulk = keyField && keyField->length == x->keyLength &&
                    (keyField->type == TY_STRING || keyField->type == TY_DOUBLE) && !x->conditionBlock &&
                    !pending.progress && !pending.Restricted() && !d->shared && !d->events[5];
  if (bulk) {
    // A key that is one field's bytes: taken from the records read in runs,
    // with no move, record event or expression per record.
    if (uint16_t status = a->methods->GoCold(a)) return status;
    const uint32_t length = d->recordLength, offset = d->fieldOffsets[x->keyField];
    // Reads about 256 KB at a time: records of 100 bytes come 2621 to a run, and a record longer
    // than that comes alone.
    const uint32_t perRun = std::max<uint32_t>(1, (256u * 1024) / length);
    std::vector<uint8_t> run(size_t{perRun} * length);
    for (uint32_t first = 1; first <= records; first += perRun) {
      // The last run is shorter: with 3000 records and 2621 to a run, the second starts at 2622
      // and has 379.
      const uint32_t count = std::min(perRun, records - first + 1);
      if (uint16_t status = DbfReadRecords(d, first, count, run.data())) return status;
      for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(item, run.data() + size_t{i} * length + offset, x->keyLength);
        // Works on the copy in item, leaving the record buffer as it was read.
        if (keyField->type == TY_DOUBLE) NumericKeyTransform(item, x->keyLength);
        const uint32_t n = first + i;
        std::memcpy(item + x->keyLength, &n, 4);
        if (!sorted.Add(item)) SortOutOfMemory();
      }
      if (areas.poll) areas.poll();
    }
  }
  // The long way visits the records by number through the base driver, so no order has a say in
  // the sequence, and ends when a move finds no record.
  for (uint32_t n = 1; !bulk; ++n) {
    if (uint16_t status = ntxSuper.GoTo(a, n)) return status;
    if (!d->positioned) break;
    bool included = true;
    // A record left out adds no key but still counts towards the next progress call.
    if (uint16_t status = RecordIncluded(a, x, &included)) return status;
    if (included) {
      if (uint16_t status = RecordKey(a, x, item)) return status;
      std::memcpy(item + x->keyLength, &n, 4);
      if (!sorted.Add(item)) SortOutOfMemory();
    }
    if (pending.progress) {
      if (--countdown <= 0) {
        if (uint16_t status = EvalNoArgs(*pending.progress)) return status;
        // A logical false from the progress block stops the build; a result of another type lets
        // it go on.
        if (ReturnSlot().type == TY_LOGICAL && !ReturnSlot().v.i) {
          stopped = true;
          break;
        }
        countdown = pending.interval;
      }
    }
    if (areas.poll) areas.poll();
  }
  // A stopped build throws away the keys gathered so far and leaves an empty order, not a partial
  // one.
  const uint32_t keys = stopped ? 0 : sorted.Count();
  (void)LockNtx(a, x);
  uint16_t status = 0;
  if (keys) {
    // Static, so the pages and counters of the previous build are still in it, even of one that
    // failed; the assignment below resets them before use.
    static PageWriter writer;
    writer = PageWriter{};
    writer.a = a;
    writer.x = x;
    writer.toCome = keys;
    // Feeds the keys to the writer in sorted order; a nonzero status from Add comes back as the
    // result.
    status = static_cast<uint16_t>(sorted.Walk([&](const uint8_t* it) -> int { return writer.Add(it); }));
    if (!status) status = writer.Finish();
    if (!status && x->shared) ++x->updateCounter;
    // Written after the pages, so that the root named in the header is already in the file.
    if (!status) status = WriteHeaderPrefix(a, x);
    if (!status) x->headerDirty = false;
  } else {
    // The new root is known in memory only at this point; creation and rebuild have set
    // headerDirty, and FlushHeader stores it.
    status = WriteEmptyRoot(a, x);
  }
  // Reached after a failed write as well, so the lock does not stay behind; the earlier error is
  // the one answered.
  uint16_t unlocked = UnlockNtx(a, x);
  return status ? status : unlocked;
}

uint16_t NtxOrderCondition(WorkArea*) {
  // A call replaces the whole set, and one without parameters just clears it.
  pending.Clear();
  const uint16_t count = ParamCount();
  if (count == 0) return 0;
  pending.given = true;
  auto number = [](const Item* p) { return p->IsNumeric() ? IntOf(*p) : 0; };
  // Parameters go by position. One of the wrong type is skipped and leaves its default, so callers
  // can leave gaps.
  for (int i = 1; i <= count && i <= 11; ++i) {
    const Item* p = ParamRef(i);
    const bool isString = p->type & TY_STRING, isBlock = p->type == TY_BLOCK, isLogical = p->type == TY_LOGICAL,
               isNumber = p->IsNumeric();
    switch (i) {
      case 1: if (isString) pending.text.assign(StringBytes(*p), p->StringLength()); break;
      case 2: if (isBlock) pending.block = HoldCopy(p); break;
      case 3: if (isLogical) pending.all = p->v.i; break;
      case 4: if (isBlock) pending.scope = HoldCopy(p); break;
      case 5: if (isBlock) pending.progress = HoldCopy(p); break;
      case 6: if (isNumber) pending.interval = std::max(0, number(p)); break;
      case 7: if (isNumber) pending.start = number(p); break;
      // A negative count becomes 0, which Restricted treats as no limit.
      case 8: if (isNumber) pending.count = std::max(0, number(p)); break;
      case 9: if (isNumber) pending.single = std::max(0, number(p)); break;
      case 10: if (isLogical) pending.rest = p->v.i; break;
      case 11: if (isLogical) pending.descending = p->v.i; break;
    }
  }
  return 0;
}

uint16_t NtxOrderListClear(WorkArea* a) {
  DbfArea* d = Dbf(a);
  // The orders are closed even when the record cannot be written (a damaged
  // index refusing its key change): dropped unclosed, their files and
  // memory would stay taken for the life of the process.
  uint16_t status = a->methods->GoCold(a);
  for (unsigned i = d->orderCount; i >= 1; --i) {
    NtxIndex* x = OrderAt(a, i);
    // The header has to be written before ReleaseIndex closes the file and frees x. The loop goes
    // on after an error and keeps the first one.
    uint16_t s = FlushHeader(a, x);
    if (!status) status = s;
    ReleaseIndex(x);
    d->orders[i] = nullptr;
  }
  d->orderCount = d->controllingOrder = 0;
  return status;
}

// Opens an existing index and adds it to the area. Nothing enters d->orders until the header is
// decoded and both expressions compile, so a failure leaves the list unchanged.
uint16_t NtxOrderListAdd(WorkArea* a, const Item* name) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  std::string file = (name && (name->type & TY_STRING)) ? std::string(StringBytes(*name), name->StringLength()) : "";
  if (d->orderCount >= kMaxOrders) {
    const uint16_t status = Raise(a, 31, 1027, file.c_str());
    return status ? status : kFailed;
  }
  auto* x = new NtxIndex;
  if (uint16_t status = OpenFile(a, x, file.c_str(), false)) {
    // A plain delete is enough, since no file is open and no block is held yet.
    delete x;
    return status;
  }
  uint8_t h[kHeaderReadSize];
  NtxHeaderFields f;
  const bool read = FileSeek(x->file, 0, 0) == 0 && FileRead32(x->file, h, kHeaderReadSize) == kHeaderReadSize;
  bool ok = read && DecodeHeader(h, f);
  const uint32_t size = FileSeek(x->file, 0, 2);
  // A freeList of 0 stands for no free page, so the page size is added just when there is one.
  if (ok && (size == kFileFailed32 || f.root + kPageSize > size || f.freeList + (f.freeList ? kPageSize : 0) > size))
    ok = false;
  if (ok) {
    x->keyText = f.keyText;
    x->conditionText = f.conditionText;
    std::string refused;
    // Key and condition come from the file and so go through the stored compile, unlike those
    // given to NtxOrderCreate.
    ok = CompileStoredInto(a, x, f.keyText, &x->keyBlock, refused) == 0;
    if (ok && !f.conditionText.empty()) ok = CompileStoredInto(a, x, f.conditionText, &x->conditionBlock, refused) == 0;
    if (!refused.empty()) {
      // Copied first, as releasing x frees the name the error needs.
      const std::string shown = x->fileName;
      ReleaseIndex(x);
      const uint16_t status = RaiseRefusedKey(a, "DBFNTX", shown, refused);
      return status ? status : kFailed;
    }
  }
  if (!ok) {
    const std::string shown = x->fileName;
    ReleaseIndex(x);
    const uint16_t status = Raise(a, 32, 1012, shown.c_str());
    return status ? status : kFailed;
  }
  x->hasCondition = x->conditionBlock != nullptr;
  x->keyField = KeyFieldOf(a, f.keyText);
  x->shared = d->shared;
  // Rounded down to whole pages: a file of five pages and 100 bytes gives five pages, so new pages
  // start on a page boundary.
  x->endOffset = size / kPageSize * kPageSize;
  x->headerDirty = false;
  x->entrySize = f.entrySize;
  x->keyLength = f.keyLength;
  x->decimals = f.decimals;
  x->maxKeys = f.maxKeys;
  x->half = f.half;
  x->updateCounter = f.counter;
  x->root = f.root;
  x->freeList = f.freeList;
  x->unique = f.unique;
  x->descending = f.descending;
  x->flags = f.flags;
  NameOrder(x, f.orderName);
  x->altLock = f.flags & 0x20;
  // The 0x20 flag wins when both bits are set; 0x10 is looked at just without it.
  x->lockOffset = x->altLock ? 2051u : (f.flags & 0x10) ? 0xFFFFFFFFu : 1000000000u;
  // The first order opened takes control; later ones are added behind it and leave the controlling
  // order alone.
  if (d->orderCount == 0) d->controllingOrder = 1;
  d->orders[++d->orderCount] = x;
  return a->methods->GoTop(a);
}

// Measures the key, creates the file with its header, builds the tree and then makes the new order
// the sole one of the area. x stays outside d->orders until the end, so closing the old orders
// does not touch it.
uint16_t NtxOrderCreate(WorkArea* a, void* argument) {
  auto* args = static_cast<OrderCreateArgs*>(argument);
  DbfArea* d = Dbf(a);
  if (!args->bagName || !*args->bagName) return ArgumentError("DBCMD", 1006, 0);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  // A restricted creation keeps the present orders open during the build; they are closed after
  // BuildOrder.
  if (!pending.Restricted())
    if (uint16_t status = NtxOrderListClear(a)) return status;
  auto* x = new NtxIndex;
  // For failures before the build: x is in no list yet, so it has to be released here, together
  // with the pending conditions.
  auto fail = [&](uint16_t status) {
    ReleaseIndex(x);
    pending.Clear();
    return status;
  };
  if (pending.given && pending.block) {
    // The index needs its own copy, because pending.Clear releases the one held there.
    x->conditionBlock = HoldCopy(pending.block);
    x->hasCondition = true;
  }
  x->keyText = args->keyText && (args->keyText->type & TY_STRING)
                   ? std::string(StringBytes(*args->keyText), args->keyText->StringLength())
                   : "";
  if (uint16_t status = RefuseMacroKey(a, "DBFNTX", args->bagName, x->keyText)) return fail(status);
  if (args->keyBlock && args->keyBlock->type == TY_BLOCK) {
    x->keyBlock = HoldCopy(args->keyBlock);
  } else if (uint16_t status = CompileInto(a, x->keyText, &x->keyBlock)) {
    return fail(status);
  }
  // The key is evaluated at record 0, away from the real records, to learn its type and width.
  // That width then holds for the whole index.
  if (uint16_t status = ntxSuper.GoTo(a, 0)) return fail(status);
  if (uint16_t status = a->methods->EvalInArea(a, x->keyBlock)) return fail(status);
  // A reference into a->result, so it must be used up before the condition is compiled below,
  // which answers in the same place.
  const Item& v = *a->result;
  uint32_t length = 0, decimals = 0;
  if (v.type & TY_STRING) {
    length = std::min<uint32_t>(v.StringLength(), kMaxKeyLength);
  } else if (v.type == TY_DATE) {
    length = 8;
  } else if (v.type == TY_LOGICAL) {
    length = 1;
  } else if (v.IsNumeric()) {
    const NumberShape shape = StrShape(v);
    length = std::min<int32_t>(std::max(shape.width, 0), kMaxKeyLength);
    decimals = std::min<int32_t>(std::max(shape.decimals, 0), 254);
  }
  // Catches an empty string key as well as values of a type that cannot be a key.
  if (length == 0) {
    const uint16_t status = Raise(a, 34, 1026, args->bagName);
    return fail(status ? status : kFailed);
  }
  x->keyLength = static_cast<uint16_t>(length);
  x->decimals = static_cast<uint16_t>(decimals);
  // The key plus 4 bytes each for the child page and the record number: a key of 10 makes an entry
  // of 18.
  x->entrySize = static_cast<uint16_t>(length + 8);
  x->half = HalfFor(x->keyLength);
  x->maxKeys = static_cast<uint16_t>(x->half * 2);
  // The header fills the first page, so the first tree page follows it. BuildOrder replaces this
  // with the real root.
  x->root = kPageSize;
  x->updateCounter = 1;
  x->headerDirty = true;
  x->unique = args->unique;
  x->restricted = pending.Restricted();
  x->shared = d->shared;
  if (pending.given) {
    x->descending = pending.descending;
    x->conditionText = pending.text;
    if (!pending.text.empty()) {
      x->hasCondition = true;
      // A block passed by the caller is preferred; the text is compiled only when there is none.
      if (!x->conditionBlock)
        if (uint16_t status = CompileInto(a, pending.text, &x->conditionBlock)) return fail(status);
    }
  }
  // The file is created after key and condition have compiled, so a bad expression does not touch
  // the disk.
  if (uint16_t status = OpenFile(a, x, args->bagName, true)) return fail(status);
  NtxHeaderFields f;
  f.flags = HeaderFlags(x);
  f.counter = 1;
  f.root = kPageSize;
  f.freeList = 0;
  f.entrySize = x->entrySize;
  f.keyLength = x->keyLength;
  f.decimals = x->decimals;
  f.maxKeys = x->maxKeys;
  f.half = x->half;
  f.keyText = x->keyText.substr(0, 256);
  f.unique = x->unique;
  f.descending = x->descending;
  f.orderName = args->orderName ? std::string(args->orderName).substr(0, 10) : "";
  f.conditionText = x->conditionText.substr(0, 256);
  uint8_t h[kPageSize];
  EncodeHeader(f, h);
  x->flags = f.flags;
  // The full header page goes out before the build, which adds pages behind it and rewrites just
  // the header's prefix.
  if (FileSeek(x->file, 0, 0) != 0 || FileWrite32(x->file, h, kPageSize) != kPageSize) return fail(1137);
  x->endOffset = kPageSize;
  x->keyField = KeyFieldOf(a, x->keyText);
  NameOrder(x, f.orderName);
  uint16_t status = BuildOrder(a, x);
  // Runs even if the build failed. x is not in the list yet, so this closes the former orders and
  // leaves x open.
  uint16_t cleared = NtxOrderListClear(a);
  pending.Clear();
  if (status || cleared) {
    (void)FlushHeader(a, x);
    ReleaseIndex(x);
    return status ? status : cleared;
  }
  NoteIndexCreated(x->openName);
  d->orders[1] = x;
  d->orderCount = d->controllingOrder = 1;
  return a->methods->GoTop(a);
}

// Takes each order back to the state of a new file, with its header and nothing else, and builds
// it again from the table. Key, condition and options stay as they are in memory.
uint16_t NtxOrderListRebuild(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  for (unsigned i = 1; i <= d->orderCount; ++i) {
    NtxIndex* x = OrderAt(a, i);
    EmptyStack(x);
    x->root = kPageSize;
    x->freeList = 0;
    x->headerDirty = true;
    x->currentRecord = 0;
    x->cache.Clear();
    // Writing no bytes at this position cuts the file off behind the header, which BuildOrder
    // relies on.
    if (FileSeek(x->file, kPageSize, 0) != kPageSize || FileWrite(x->file, "", 0) != 0) return Corrupt(a, x);
    x->endOffset = kPageSize;
    if (uint16_t status = BuildOrder(a, x)) return status;
    // Needed for an empty order, where BuildOrder has not written the header itself.
    if (uint16_t status = FlushHeader(a, x)) return status;
  }
  pending.Clear();
  return a->methods->GoTop(a);
}

uint16_t NtxFlush(WorkArea* a) {
  uint16_t status = ntxSuper.Flush(a);
  DbfArea* d = Dbf(a);
  // Goes through the orders even after an error, so one bad index does not keep the others from
  // being written.
  for (unsigned i = 1; i <= d->orderCount; ++i) {
    NtxIndex* x = OrderAt(a, i);
    uint16_t s = FlushHeader(a, x);
    if (!status) status = s;
    (void)FileFlush(x->file);
  }
  return status;
}

uint16_t NtxClose(WorkArea* a) {
  // The orders go first, because writing the current record may still change their keys; the table
  // is closed even if that failed.
  uint16_t status = NtxOrderListClear(a);
  uint16_t closed = ntxSuper.Close(a);
  return status ? status : closed;
}

uint16_t NtxNewArea(WorkArea* a) { return ntxSuper.NewArea(a); }

uint16_t NtxPack(WorkArea* a) {
  // Packing renumbers the records, so the record numbers held in the orders no longer fit and the
  // trees are built anew.
  if (uint16_t status = ntxSuper.Pack(a)) return status;
  return NtxOrderListRebuild(a);
}

uint16_t NtxZap(WorkArea* a) {
  if (uint16_t status = ntxSuper.Zap(a)) return status;
  // With no records left, each rebuild ends in an empty root page.
  return NtxOrderListRebuild(a);
}

// The DBF sort visits the records of the scope in file order, as no order
// controls meanwhile; the moves it makes leave the key stack stale.
uint16_t NtxSort(WorkArea* a, void* info) {
  DbfArea* d = Dbf(a);
  const uint16_t saved = d->controllingOrder;
  d->controllingOrder = 0;
  const uint16_t status = ntxSuper.Sort(a, info);
  // Restored before the status is looked at, so a failed sort does not leave the area without its
  // order.
  d->controllingOrder = saved;
  if (NtxIndex* x = Controlling(a)) EmptyStack(x);
  return status;
}

}  // namespace xrt
