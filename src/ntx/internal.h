#pragma once
// Private to the DBFNTX driver: the record of an open index, the page
// codec, the key encoder and the slot methods.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"

namespace xrt {

// The DBF table of DBFNTX, saved when the driver loads.
extern RddMethodTable ntxSuper;

inline constexpr uint32_t kPageSize = 1024;
inline constexpr uint16_t kMaxKeyLength = 256;
inline constexpr uint16_t kMaxOrders = 15;
inline constexpr int16_t kMaxDepth = 1023;
inline constexpr uint32_t kHeaderReadSize = 548;
inline constexpr uint16_t kFailed = 2;  // the operation did not happen (error answered default)

// Little-endian fields.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// --- Format (page.cpp) ----------------------------------------------------
// The page capacity for a key length: half, and max keys = 2 * half.
uint16_t HalfFor(uint16_t keyLength);

// The decoded header fields.
struct NtxHeaderFields {
  uint16_t flags, counter;
  uint32_t root, freeList;
  uint16_t entrySize, keyLength, decimals, maxKeys, half;
  bool unique, descending;
  std::string keyText, conditionText, orderName;  // bounded at 256, 256, 10
};
// Decodes the first 548 bytes; false when a field the format bounds is out
// of range (flags without 2 and 4, key length, entry size, page capacity).
bool DecodeHeader(const uint8_t* h, NtxHeaderFields& out);
// Writes a full 1024-byte header (zeros after byte 548).
void EncodeHeader(const NtxHeaderFields& f, uint8_t* h);

// Page access by position in key order. The page image must have passed
// CheckPage (or been built here): every offset-table element lies inside
// the page.
struct PageShape {
  uint16_t maxKeys, entrySize, keyLength;
};
inline uint16_t PageCount(const uint8_t* p) { return Get16(p); }
inline uint8_t* EntryAt(uint8_t* p, unsigned i) { return p + Get16(p + 2 + 2 * i); }
inline const uint8_t* EntryAt(const uint8_t* p, unsigned i) { return p + Get16(p + 2 + 2 * i); }
inline uint32_t ChildAt(const uint8_t* p, unsigned i) { return Get32(EntryAt(p, i)); }
inline uint32_t RecordAt(const uint8_t* p, unsigned i) { return Get32(EntryAt(p, i) + 4); }
inline const uint8_t* KeyAt(const uint8_t* p, unsigned i) { return EntryAt(p, i) + 8; }
inline void SetChild(uint8_t* p, unsigned i, uint32_t c) { Put32(EntryAt(p, i), c); }
inline void SetRecord(uint8_t* p, unsigned i, uint32_t r) { Put32(EntryAt(p, i) + 4, r); }
inline void SetKey(uint8_t* p, unsigned i, const uint8_t* k, uint16_t n) { std::memcpy(EntryAt(p, i) + 8, k, n); }
// Initialises the offset table of an empty page (count 0, children 0).
void InitPage(uint8_t* p, const PageShape& s);
// Opens a gap at position i (count < max keys): elements i ... count move
// up one place and the free element count + 1 takes place i; count + 1.
void OpenGap(uint8_t* p, unsigned i);
// Closes position i: elements i + 1 ... count move down one place and the
// freed element takes place count; count - 1.
void ClosePosition(uint8_t* p, unsigned i);
// True when a page image read from a file can be used: count within the
// capacity, every offset-table element naming a slot inside the page.
bool CheckPage(const uint8_t* p, const PageShape& s);

// --- Keys (key.cpp) -------------------------------------------------------
// Encodes a value into exactly keyLength bytes. Answers false for a type
// that has no key form.
bool EncodeKey(const Item& value, uint16_t keyLength, uint16_t decimals, uint8_t* out);
// The numeric transformation over number text (leading blanks, sign, digits).
void NumericKeyTransform(uint8_t* key, uint16_t length);

// --- The open index -------------------------------------------------------
struct StackLevel {
  uint32_t page;      // page offset
  uint16_t position;  // index in key order; count = the last child slot
  uint16_t count;     // the page's key count when read
};

struct Scope {
  Item* value = nullptr;  // held copy, null when not set
  uint8_t key[kMaxKeyLength];
  uint16_t length = 0;    // significant bytes
};

// Pages of an exclusive index kept in memory. Rule: a cached page equals
// the page in the file; every page written through the index is written to
// the cache as well, and a shared index never caches (other processes
// write). Pages are never evicted while the index is open, so a pointer
// into the cache stays valid; the cache stops growing at its budget.
struct PageCache {
  std::vector<std::unique_ptr<uint8_t[]>> pages;  // by page number
  uint32_t used = 0;
  void Clear() {
    pages.clear();
    used = 0;
  }
};

struct NtxIndex {
  std::string fileName;        // full path, upper-cased
  std::string openName;        // the path the file was opened under
  FileHandle file = kNoFile;
  bool shared = false;
  uint16_t lockDepth = 0;
  uint32_t freeList = 0;
  uint32_t endOffset = 0;      // next new page (the file size)
  bool unique = false, descending = false, hasCondition = false, restricted = false;
  int keyField = -1;           // table field when the key is a bare field name
  bool headerDirty = false;
  Item* keyBlock = nullptr;    // held
  Item* conditionBlock = nullptr;  // held, or null
  std::string keyText, conditionText;
  Scope top, bottom;
  uint8_t bottomLimit[kMaxKeyLength];
  bool emptyRange = false;
  uint32_t currentRecord = 0;
  uint8_t currentKey[kMaxKeyLength + 5];
  uint8_t workKey[kMaxKeyLength + 5];
  uint32_t root = 0;
  uint16_t entrySize = 0, keyLength = 0, decimals = 0, maxKeys = 0, half = 0, updateCounter = 0;
  uint16_t flags = 6;          // header flags as read (lock-byte bits)
  int16_t depth = 0;
  StackLevel stack[kMaxDepth + 1];
  uint32_t lockOffset = 1000000000u;
  bool altLock = false;
  uint32_t lastSeek = 0;
  char orderName[11] = {};
  PageCache cache;

  PageShape Shape() const { return {maxKeys, entrySize, keyLength}; }
};

inline NtxIndex* OrderAt(WorkArea* a, unsigned n) { return static_cast<NtxIndex*>(Dbf(a)->orders[n]); }
inline NtxIndex* Controlling(WorkArea* a) {
  DbfArea* d = Dbf(a);
  return d->controllingOrder ? OrderAt(a, d->controllingOrder) : nullptr;
}

// Compares two keys over n bytes by collation; negated for descending.
int CompareKeys(const uint8_t* a, const uint8_t* b, size_t n, bool descending);

// --- File access and the index lock (io.cpp) --------------------------------
// Raises the corruption error (genCode 32, subCode 1012) with the file name;
// answers a nonzero status.
[[nodiscard]] uint16_t Corrupt(WorkArea* a, const NtxIndex* x);
// The page at `offset` through the cache (exclusive) or read into
// `scratch`; *out points at it. Answers 0, or the corruption error's status
// for an offset outside the file or not page-aligned, a short read or a page
// that fails CheckPage.
[[nodiscard]] uint16_t ReadPage(WorkArea* a, NtxIndex* x, uint32_t offset, uint8_t* scratch, const uint8_t** out);
// Writes a page to the file (and the cache). Answers 0 or the write error.
[[nodiscard]] uint16_t WritePage(WorkArea* a, NtxIndex* x, uint32_t offset, const uint8_t* page);
// Writes `count` consecutive pages from `offset` at once (and caches them).
[[nodiscard]] uint16_t WritePages(WorkArea* a, NtxIndex* x, uint32_t offset, const uint8_t* pages, uint32_t count);
// A page for new keys: the free list's head or a new page at the end.
[[nodiscard]] uint16_t AllocatePage(WorkArea* a, NtxIndex* x, uint8_t* page, uint32_t* offset);
// Rewrites the 12-byte header prefix from the cached fields.
[[nodiscard]] uint16_t WriteHeaderPrefix(WorkArea* a, NtxIndex* x);
// Exclusive index with the dirty mark: header's first 548 bytes rewritten
// with counter 1, root and free list.
[[nodiscard]] uint16_t FlushHeader(WorkArea* a, NtxIndex* x);
[[nodiscard]] uint16_t LockNtx(WorkArea* a, NtxIndex* x);
[[nodiscard]] uint16_t UnlockNtx(WorkArea* a, NtxIndex* x);
uint16_t HeaderFlags(const NtxIndex* x);

// --- Tree walking (seek.cpp) --------------------------------------------
enum class Mode { Exact, Soft, Insert, Last, First };
// Descends from the root for key[0, length); *record answers the record
// number found or 0. The stack holds the path afterwards.
[[nodiscard]] uint16_t Descend(WorkArea* a, NtxIndex* x, const uint8_t* key, uint16_t length, Mode mode,
                               uint32_t* record);
// One step forward (+1) or backward (-1) from the stack's position.
[[nodiscard]] uint16_t Step(WorkArea* a, NtxIndex* x, int direction, uint32_t* record);
// Finds the record's entry: exact descent for key, then forward steps over
// equal keys. *found tells; the stack stands on it when found.
[[nodiscard]] uint16_t FindEntry(WorkArea* a, NtxIndex* x, const uint8_t* key, uint16_t length, uint32_t record,
                                 bool* found);
// The key of the current record into out (key length bytes).
[[nodiscard]] uint16_t RecordKey(WorkArea* a, NtxIndex* x, uint8_t* out);
// The order's condition for the current record.
[[nodiscard]] uint16_t RecordIncluded(WorkArea* a, NtxIndex* x, bool* included);
inline void EmptyStack(NtxIndex* x) { x->depth = 0; }
// Puts the stack on the current record's entry (searching the whole order
// when its key does not lead there); *record answers the record the order
// stands on: the current one, or the first key's when it has no entry.
[[nodiscard]] uint16_t Reestablish(WorkArea* a, NtxIndex* x, uint32_t* record);
// Visits every entry in key order (children before their entry, the last
// child slot last): visit(context, record, key) answers false to stop. A
// page met twice (a cycle or a shared subtree) is corruption.
using KeyVisitor = bool (*)(void* context, uint32_t record, const uint8_t* key);
[[nodiscard]] uint16_t WalkKeysWith(WorkArea* a, NtxIndex* x, KeyVisitor visit, void* context);
template <typename Fn>
[[nodiscard]] uint16_t WalkKeys(WorkArea* a, NtxIndex* x, Fn& fn) {
  return WalkKeysWith(
      a, x, [](void* c, uint32_t r, const uint8_t* k) { return (*static_cast<Fn*>(c))(r, k); }, &fn);
}

// --- Slots ---------------------------------------------------------------
uint16_t NtxGoBottom(WorkArea*);
uint16_t NtxGoTo(WorkArea*, uint32_t);
uint16_t NtxGoToId(WorkArea*, const Item*);
uint16_t NtxGoTop(WorkArea*);
uint16_t NtxSeek(WorkArea*, uint16_t, const Item*, uint16_t);
uint16_t NtxSkipRaw(WorkArea*, int32_t);
uint16_t NtxFlush(WorkArea*);
uint16_t NtxGoCold(WorkArea*);
uint16_t NtxAppend(WorkArea*, uint16_t releaseLocks);
uint16_t NtxGoHot(WorkArea*);
uint16_t NtxClose(WorkArea*);
uint16_t NtxNewArea(WorkArea*);
uint16_t NtxPack(WorkArea*);
uint16_t NtxZap(WorkArea*);
uint16_t NtxSort(WorkArea*, void*);
uint16_t NtxForceRelation(WorkArea*);
uint16_t NtxOrderListAdd(WorkArea*, const Item*);
uint16_t NtxOrderListClear(WorkArea*);
uint16_t NtxOrderListFocus(WorkArea*, void*);
uint16_t NtxOrderListRebuild(WorkArea*);
uint16_t NtxOrderCondition(WorkArea*);
uint16_t NtxOrderCreate(WorkArea*, void*);
uint16_t NtxOrderInfo(WorkArea*, uint16_t, void*);

// Key maintenance (update.cpp).
[[nodiscard]] uint16_t InsertKey(WorkArea* a, NtxIndex* x);
[[nodiscard]] uint16_t DeleteKey(WorkArea* a, NtxIndex* x);
[[nodiscard]] uint16_t UpdateOrder(WorkArea* a, NtxIndex* x, uint32_t record, bool appended);
// Builds an order from the table into a file that holds only its header.
[[nodiscard]] uint16_t BuildOrder(WorkArea* a, NtxIndex* x);

// Verification (verify.cpp): see ntx.h.

}  // namespace xrt
