// The navigation slots of DBFNTX: moves in key order of the controlling
// order, seeks, and relation positioning by seek.
#include "ntx/internal.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {

namespace {

// Moves a work area along its controlling index order. Without such an order, moves pass to
// ntxSuper and a seek fails. A move first calls GoCold so that pending key changes reach the
// index, then searches or steps under the index lock and hands the record number to MoveTo, where
// 0 means no record. The page stack in NtxIndex is the shared state: skips continue from the entry
// it stands on. NtxGoTo empties it, so the next skip has to rebuild it through Reestablish.
uint16_t Raise(WorkArea* a, uint16_t genCode, uint16_t subCode, uint16_t flags = 0, uint16_t tries = 0) {
  ErrorInfo e;
  e.genCode = genCode;
  e.subCode = subCode;
  e.flags = flags;
  e.tries = tries;
  const uint16_t status = AreaError(a, e);
  // Stays a failure even when AreaError answers 0, so callers can return the result directly.
  return status ? status : kFailed;
}

// Runs fn under the index lock; the lock's own failure is answered at once.
template <typename Fn>
uint16_t Locked(WorkArea* a, NtxIndex* x, Fn fn) {
  if (uint16_t status = LockNtx(a, x)) return status;
  uint16_t status = fn();
  // Runs even when fn failed, so a return inside fn cannot leave the lock held; fn's status
  // outranks the unlock's.
  uint16_t unlocked = UnlockNtx(a, x);
  return status ? status : unlocked;
}

// Bypasses NtxGoTo on purpose: that would empty the stack the search has just positioned.
uint16_t MoveTo(WorkArea* a, uint32_t record) { return ntxSuper.GoTo(a, record); }

}  // namespace

// Puts the stack on the current record's entry; *record answers the
// record the order now stands on (the first key when it has no entry).
uint16_t Reestablish(WorkArea* a, NtxIndex* x, uint32_t* record) {
  const uint32_t current = Dbf(a)->recordNumber;
  // The cached key serves only an exclusive index still on the same record; otherwise it is
  // evaluated again from the record.
  if (x->currentRecord != current || x->shared) {
    if (uint16_t status = RecordKey(a, x, x->currentKey)) return status;
    x->currentRecord = current;
  }
  uint8_t key[kMaxKeyLength];
  std::memcpy(key, x->currentKey, x->keyLength);
  bool found = false;
  if (uint16_t status = FindEntry(a, x, key, x->keyLength, current, &found)) return status;
  if (!found) {
    // Length 0 leaves no key bytes to match, so this second search identifies the entry by record
    // number alone.
    if (uint16_t status = FindEntry(a, x, key, 0, current, &found)) return status;
  }
  *record = current;
  if (found) return 0;
  EmptyStack(x);
  x->currentRecord = *record = x->lastSeek;
  // Unique, conditional and restricted orders may leave records out, so a missing entry is an
  // error only in the others. If AreaError answers 0, the move goes on from the substitute record.
  if (!x->unique && !x->hasCondition && !x->restricted) {
    ErrorInfo e;
    e.genCode = 32;
    e.subCode = 1210;
    e.flags = EF_DEFAULT;
    e.tries = 1;
    e.filename = x->fileName.c_str();
    if (uint16_t status = AreaError(a, e)) return status;
  }
  return 0;
}

uint16_t NtxGoTo(WorkArea* a, uint32_t n) {
  // Must precede the move, because the key update works on the current record.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (NtxIndex* x = Controlling(a)) EmptyStack(x);
  return ntxSuper.GoTo(a, n);
}

uint16_t NtxGoToId(WorkArea* a, const Item* id) {
  if (!id->IsNumeric()) return Raise(a, 33, 1020);
  const int32_t n = IntOf(*id);
  // Negative numbers become 0: -5 goes to no record instead of wrapping to a huge one.
  return NtxGoTo(a, n < 0 ? 0 : static_cast<uint32_t>(n));
}

uint16_t NtxGoTop(WorkArea* a) {
  NtxIndex* x = Controlling(a);
  if (!x) return ntxSuper.GoTop(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  return Locked(a, x, [&]() -> uint16_t {
    a->topMarker = 1;
    a->bottomMarker = 0;
    uint32_t record = 0;
    if (x->emptyRange) {
    } else if (x->top.value) {
      if (uint16_t status = Descend(a, x, x->top.key, x->keyLength, Mode::Soft, &record)) return status;
      // The soft seek may land beyond the bottom scope. With keys 10 and 50 and scopes 20 to 40 it
      // lands on 50, so the range holds nothing and record returns to 0.
      if (record && x->bottom.value && CompareKeys(x->currentKey, x->bottom.key, x->bottom.length, x->descending) > 0)
        record = 0;
    } else if (uint16_t status = Descend(a, x, nullptr, 0, Mode::First, &record)) {
      return status;
    }
    if (uint16_t status = MoveTo(a, record)) return status;
    return a->methods->SkipFilter(a, 1);
  });
}

// The last key within the bottom scope. Ascending orders seek the limit key
// (one past every key the scope admits) and step back; descending orders
// walk the keys that match the scope's significant bytes.
static uint16_t BottomOfScope(WorkArea* a, NtxIndex* x, uint32_t* record) {
  if (!x->descending) {
    if (uint16_t status = Descend(a, x, x->bottomLimit, x->keyLength, Mode::Soft, record)) return status;
    // With keys A, B, D and limit C, the seek lands on D and the step back gives B. If nothing
    // lies at or after the limit, the last key of the index is the answer.
    if (*record) return Step(a, x, -1, record);
    return Descend(a, x, nullptr, 0, Mode::Last, record);
  }
  if (uint16_t status = Descend(a, x, x->bottom.key, x->bottom.length, Mode::Soft, record)) return status;
  if (!*record) return Descend(a, x, nullptr, 0, Mode::Last, record);
  if (CompareKeys(x->currentKey, x->bottom.key, x->bottom.length, true) != 0) return Step(a, x, -1, record);
  // Walks past equal keys to the first different one, then steps back. In D, C, C, A with bottom
  // C, it lands on the first C, runs to A and returns to the second C.
  uint32_t r = *record;
  while (r) {
    if (uint16_t status = Step(a, x, 1, &r)) return status;
    if (!r) return Descend(a, x, nullptr, 0, Mode::Last, record);
    if (CompareKeys(x->currentKey, x->bottom.key, x->bottom.length, true) != 0) break;
    *record = r;
  }
  return Step(a, x, -1, record);
}

uint16_t NtxGoBottom(WorkArea* a) {
  NtxIndex* x = Controlling(a);
  if (!x) return ntxSuper.GoBottom(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  return Locked(a, x, [&]() -> uint16_t {
    a->topMarker = 0;
    a->bottomMarker = 1;
    uint32_t record = 0;
    if (x->emptyRange) {
    } else if (x->bottom.value) {
      if (uint16_t status = BottomOfScope(a, x, &record)) return status;
    } else if (uint16_t status = Descend(a, x, nullptr, 0, Mode::Last, &record)) {
      return status;
    }
    if (uint16_t status = MoveTo(a, record)) return status;
    return a->methods->SkipFilter(a, -1);
  });
}

uint16_t NtxSeek(WorkArea* a, uint16_t soft, const Item* value, uint16_t last) {
  NtxIndex* x = Controlling(a);
  if (!x) return Raise(a, 36, 1020);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  DbfArea* d = Dbf(a);
  bool found = false;
  uint16_t status = Locked(a, x, [&]() -> uint16_t {
    if (x->shared) x->currentRecord = 0;
    if (!EncodeKey(*value, x->keyLength, x->decimals, x->workKey)) return Raise(a, 33, 1020);
    uint16_t length = x->keyLength;
    // A shorter string matches as a prefix: "SM" compares two bytes of a ten-byte key. A longer
    // one is cut to the key length.
    if (value->type & TY_STRING) length = static_cast<uint16_t>(std::min<uint32_t>(value->StringLength(), length));
    uint8_t sought[kMaxKeyLength];
    std::memcpy(sought, x->workKey, x->keyLength);
    uint32_t record = 0;
    if (uint16_t s = Descend(a, x, sought, length, soft ? Mode::Soft : Mode::Exact, &record)) return s;
    if (last && record) {
      for (;;) {
        uint32_t next = 0;
        if (uint16_t s = Step(a, x, 1, &next)) return s;
        if (!next) break;
        // Also holds for a soft seek that landed on a greater key: the next key differs too, so
        // the step back restores the landing entry.
        if (CompareKeys(x->currentKey, sought, length, x->descending) != 0) {
          uint32_t back = 0;
          if (uint16_t s = Step(a, x, -1, &back)) return s;
          break;
        }
        record = next;
      }
      if (x->depth == 0) x->currentRecord = 0;
    }
    if (uint16_t s = MoveTo(a, record)) return s;
    const bool filtered = sets.logical[SET_DELETED] || a->filterBlock;
    if (filtered)
      if (uint16_t s = a->methods->SkipFilter(a, 1)) return s;
    if (d->positioned) {
      if (filtered || soft) {
        // The filter may have skipped past the matching keys, so both key and record are checked
        // again. An exact seek that lost its match goes to record 0; a soft one stays where it
        // landed.
        found = CompareKeys(x->currentKey, sought, length, false) == 0 && x->currentRecord == d->recordNumber;
        if (!soft && !found)
          if (uint16_t s = MoveTo(a, 0)) return s;
      } else {
        found = true;
      }
    }
    if (!d->positioned) EmptyStack(x);
    return 0;
  });
  a->found = found;
  a->bof = d->recordCount == 0;
  return status;
}

// Whether the current key lies within the order's scopes.
static bool InScope(const NtxIndex* x) {
  // Each scope compares only its own length, and the descending flag makes "less" mean earlier in
  // the order.
  if (x->top.value && CompareKeys(x->currentKey, x->top.key, x->top.length, x->descending) < 0) return false;
  if (x->bottom.value && CompareKeys(x->currentKey, x->bottom.key, x->bottom.length, x->descending) > 0) return false;
  return true;
}

uint16_t NtxSkipRaw(WorkArea* a, int32_t n) {
  NtxIndex* x = Controlling(a);
  if (!x || n == 0) return ntxSuper.SkipRaw(a, n);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  DbfArea* d = Dbf(a);
  return Locked(a, x, [&]() -> uint16_t {
    uint32_t record = 0;
    if (x->emptyRange) {
      n = 0;
    } else if (d->positioned) {
      record = d->recordNumber;
      if (x->depth == 0) {
        if (uint16_t status = Reestablish(a, x, &record)) return status;
        // The current record had no entry, so landing on the substitute already counts as one
        // forward step: a skip of 1 ends there, a skip of 3 takes two more.
        if (x->hasCondition && n > 0 && record != d->recordNumber) --n;
      }
    } else if (n < 0) {
      // From no record, reaching the last key is the first backward step, so -1 stops there and -3
      // steps twice more.
      if (uint16_t status = Descend(a, x, nullptr, 0, Mode::Last, &record)) return status;
      ++n;
    } else {
      n = 0;
    }
    const int direction = n > 0 ? 1 : -1;
    for (int32_t i = 0; n != 0 && i != n; i += direction) {
      if (uint16_t status = Step(a, x, direction, &record)) return status;
      if (!record) break;
    }
    // Testing the final key is enough, since steps in one direction cannot leave the scopes and
    // come back.
    if (record && !InScope(x)) record = 0;  // a skip never leaves the scopes
    return MoveTo(a, record);
  });
}

uint16_t NtxForceRelation(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (!d->pendingRelation) return 0;
  if (!Controlling(a)) return ntxSuper.ForceRelation(a);
  return SeekPendingRelation(a);
}

}  // namespace xrt
