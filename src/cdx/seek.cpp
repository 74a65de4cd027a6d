// Descent, steps along the leaf chain, and the navigation methods.
//
// Position rules:
//  1. A tag has a position when depth >= 0; the stack's top is then a leaf,
//     `leaf` holds it decoded, and its level's position is the 1-based
//     current key (count + 1 past the last key of the last leaf).
//  2. After a step into a sibling leaf only the leaf level is current; the
//     levels above are stale, so every change of the tree descends afresh.
//  3. currentKey and currentRecord are the key and record at the position
//     whenever the position is on a key.
//  4. Any change of the file, and taking the file lock, forgets positions.
#include <cstring>

#include "cdx/internal.h"
#include "core/block.h"
#include "core/sets.h"
#include "core/stack.h"
#include "rdd/rdd.h"

namespace xrt {

namespace {

// A step back from where this mode lands gives the last key equal over n bytes. With keys D, M, M,
// P and search M it lands on P, and Step(t, -1) reaches the second M.
constexpr int kAfter = 64;  // descent to the first key greater than the search key over n

// Off a key, the record becomes 0 but currentKey keeps its old bytes, so test currentRecord before
// using the key.
void SetCurrent(CdxTag* t, uint16_t position) {
  const LeafImage& L = t->leaf;
  if (position >= 1 && position <= L.count) {
    t->currentRecord = L.records[position - 1u];
    std::memcpy(t->currentKey.data(), L.Key(static_cast<uint16_t>(position - 1), t->keyLength), t->keyLength);
  } else {
    t->currentRecord = 0;
  }
}

// A leaf that fails to decode only marks the file. The error is raised later, when a navigation
// method or CdxGoCold calls ReportFault.
bool LoadLeaf(CdxTag* t, uint32_t offset, const uint8_t* node) {
  if (!DecodeKeptLeaf(t->file, offset, node, t->keyLength, t->pad, t->leaf)) {
    MarkFault(t->file);
    return false;
  }
  return true;
}

// Replaces t->leaf and leaves the stack alone. A caller that goes on using the position must
// update the leaf level itself, as Step does, or forget the position, as KeyPosition and KeyCount
// do after counting.
bool ReadLeaf(CdxTag* t, uint32_t offset) {
  uint8_t node[kNodeSize];
  if (!ReadNode(t->file, offset, node)) {
    MarkFault(t->file);
    return false;
  }
  return LoadLeaf(t, offset, node);
}

// First index in [0, count) whose (key, record) is not before the search,
// by the mode's rule; count when none.
template <typename KeyAt, typename RecordAt>
uint32_t Bisect(const CdxTag* t, uint32_t count, KeyAt keyAt, RecordAt recordAt, const uint8_t* key, uint16_t n,
                int mode, uint32_t record) {
  // Entries below lo are before the search and entries from hi on are not, which relies on
  // ascending (key, record) order. For entries (K,3) and (K,7), a search for (K,5) in kKeyRecord
  // mode answers index 1.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const int c = CompareKeys(t->pad, keyAt(mid), key, n);
    bool before;
    // Equal keys count as before, so the search passes the whole run of them and stops at the
    // first greater key.
    if (mode == kAfter) before = c <= 0;
    else if (mode == kKeyRecord || mode == kInsertPoint) before = c < 0 || (c == 0 && recordAt(mid) < record);
    else before = c < 0;
    if (before) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

}  // namespace

// The flag stays set until ReportFault clears it, so helpers deep in the tree code can return a
// plain failure without raising an error themselves.
void MarkFault(CdxFile* f) { f->fault = true; }

// Clears the flag before raising, so one fault is reported once, and drops the positions of every
// tag in the file because their stacks may rest on damaged nodes.
uint16_t ReportFault(DbfArea* d, CdxFile* f) {
  if (!f || !f->fault) return 0;
  f->fault = false;
  for (CdxTag* t : f->tags) ForgetPosition(t);
  return CdxRaise(d, 32, 1012, f->fullName.c_str());
}

// Leaves currentRecord, currentKey and the decoded leaf as they were. Whether they still describe
// a position must therefore be judged by depth, as CdxSkipRaw does before comparing currentRecord.
void ForgetPosition(CdxTag* t) {
  t->depth = -1;
  t->stack.clear();
}

// Walks from the root to one leaf, pushing a level per node. The first, last and after modes
// return the landing record. kExact returns the first equal key's record or 0. kKeyRecord returns
// the record only if both key and record match. kInsertPoint returns whatever it lands on. The
// soft mode returns 0 on an unequal landing but leaves that record in currentRecord. A result of 0
// does not mean the position is lost: depth stays valid unless a fault stopped the descent.
uint32_t Descend(CdxTag* t, const uint8_t* key, uint16_t n, int mode, uint32_t record) {
  ForgetPosition(t);
  t->currentRecord = 0;
  t->searchResult = 0;
  CdxFile* f = t->file;
  const uint16_t kl = t->keyLength;
  uint32_t offset = t->root;
  for (;;) {
    // Bounds the walk, so child offsets that form a loop end in a fault instead of running
    // forever.
    if (t->stack.size() >= static_cast<size_t>(kMaxDepth)) {
      ErrorOutput("DBFCDX, pila, stack fault.");
      MarkFault(f);
      ForgetPosition(t);
      return 0;
    }
    // Descent only reads: the cached bytes serve without a copy.
    const uint8_t* node = PeekNode(f, offset);
    if (!node) {
      MarkFault(f);
      ForgetPosition(t);
      return 0;
    }
    const uint16_t attributes = GetU16(node);
    if (!(attributes & kAttrLeaf)) {
      const uint16_t count = GetU16(node + 2);
      // The entries are read in place without DecodeInterior, so the count must be checked here.
      // It keeps the entry offsets below inside the node.
      if ((attributes & ~kAttrRoot) || count == 0 || count > InteriorCapacity(kl)) {
        MarkFault(f);
        ForgetPosition(t);
        return 0;
      }
      const uint8_t* entries = node + kInteriorHeader;
      const uint32_t width = kl + 8u;
      uint32_t i;
      if (mode == kFirst) i = 0;
      else if (mode == kLast) i = count - 1u;
      else {
        i = Bisect(
            t, count, [&](uint32_t k) { return entries + k * width; },
            [&](uint32_t k) { return GetBE32(entries + k * width + kl); }, key, n, mode, record);
        // A search beyond the greatest separator still goes into the last child. There it ends one
        // past the last key, which is where a new greatest key has to be inserted.
        if (i >= count) i = count - 1u;
      }
      // Interior positions are 0-based entry indexes, unlike the 1-based position of the leaf
      // level.
      t->stack.push_back({offset, static_cast<uint16_t>(i), count});
      offset = GetBE32(entries + i * width + kl + 4);
      if (offset == 0 || offset % kNodeSize) {
        MarkFault(f);
        ForgetPosition(t);
        return 0;
      }
      continue;
    }
    if (!LoadLeaf(t, offset, node)) {
      ForgetPosition(t);
      return 0;
    }
    const LeafImage& L = t->leaf;
    const uint16_t c = L.count;
    // Position 1 is set even for an empty leaf, so InsertCdxKey, which subtracts 1, puts the first
    // key at index 0.
    t->stack.push_back({offset, 1, c});
    t->depth = static_cast<int16_t>(t->stack.size() - 1);
    if (c == 0) return 0;
    uint32_t i;
    if (mode == kFirst) i = 0;
    else if (mode == kLast) i = c - 1u;
    else
      i = Bisect(
          t, c, [&](uint32_t k) { return L.Key(static_cast<uint16_t>(k), kl); },
          [&](uint32_t k) { return L.records[k]; }, key, n, mode, record);
    t->stack.back().position = static_cast<uint16_t>(i + 1);
    // Past the last key the record is 0 but the position stands at c + 1. In a leaf of 4 keys that
    // is 5, and Step(t, -1) from there reaches key 4.
    if (i >= c) return 0;
    SetCurrent(t, static_cast<uint16_t>(i + 1));
    if (mode == kFirst || mode == kLast || mode == kAfter) return t->currentRecord;
    const bool equal = CompareKeys(t->pad, L.Key(static_cast<uint16_t>(i), kl), key, n) == 0;
    const uint32_t landed = t->currentRecord;
    // Kept apart from currentRecord, which the exact and key-record modes clear on a mismatch.
    // Reestablish reads the landing record from here.
    t->searchResult = landed;
    if (equal && mode != kKeyRecord) return landed;
    if (mode == kKeyRecord) {
      if (equal && landed == record) return landed;
      t->currentRecord = 0;
      return 0;
    }
    if (mode == kInsertPoint) return landed;
    if (mode == kExact) t->currentRecord = 0;
    return 0;  // soft: the landing record is currentRecord
  }
}

namespace {

// (key, record) of entry i of the decoded leaf against another entry.
int CompareEntries(const CdxTag* t, const uint8_t* key, uint32_t record, const uint8_t* other, uint32_t otherRecord) {
  const int c = CompareKeys(t->pad, key, other, t->keyLength);
  if (c) return c;
  return record < otherRecord ? -1 : record > otherRecord ? 1 : 0;
}

// Reads the sibling `next` of the leaf at `from` (rightwards unless `back`)
// and checks that the two are linked both ways and that the keys go on in
// order: a link to itself, a one-way link or keys that go back mean a
// damaged file (a walk could otherwise turn round for ever). False, with
// the fault marked, when they do not hold.
bool HopTo(CdxTag* t, uint32_t from, uint32_t next, bool back) {
  if (next == from) {
    MarkFault(t->file);
    return false;
  }
  const uint16_t kl = t->keyLength;
  std::vector<uint8_t> edge;
  uint32_t edgeRecord = 0;
  if (t->leaf.count) {
    const uint16_t i = back ? 0 : static_cast<uint16_t>(t->leaf.count - 1);
    edge.assign(t->leaf.Key(i, kl), t->leaf.Key(i, kl) + kl);
    edgeRecord = t->leaf.records[i];
  }
  if (!ReadLeaf(t, next)) return false;
  bool linked = (back ? t->leaf.right : t->leaf.left) == from;
  if (linked && !edge.empty() && t->leaf.count) {
    const uint16_t j = back ? static_cast<uint16_t>(t->leaf.count - 1) : 0;
    const int c = CompareEntries(t, t->leaf.Key(j, kl), t->leaf.records[j], edge.data(), edgeRecord);
    linked = back ? c < 0 : c > 0;
  }
  if (!linked) MarkFault(t->file);
  return linked;
}

}  // namespace

uint32_t Step(CdxTag* t, int32_t n) {
  if (t->depth < 0) return 0;
  CdxLevel& level = t->stack.back();
  int64_t position = int64_t{level.position} + n;
  uint64_t visits = 0;
  const uint64_t limit = t->file->size / kNodeSize + 2;
  while (position > t->leaf.count) {
    position -= t->leaf.count;
    const uint32_t right = t->leaf.right;
    if (right == kNoNode || ++visits > limit || !HopTo(t, level.offset, right, false)) {
      if (visits > limit) MarkFault(t->file);
      ForgetPosition(t);
      t->currentRecord = 0;
      return 0;
    }
    level.offset = right;
  }
  while (position < 1) {
    const uint32_t left = t->leaf.left;
    if (left == kNoNode || ++visits > limit || !HopTo(t, level.offset, left, true)) {
      if (visits > limit) MarkFault(t->file);
      ForgetPosition(t);
      t->currentRecord = 0;
      return 0;
    }
    level.offset = left;
    position += t->leaf.count;
  }
  level.position = static_cast<uint16_t>(position);
  level.count = t->leaf.count;
  SetCurrent(t, level.position);
  return t->currentRecord;
}

// The block runs with this area selected, and the previous area is selected again even when
// evaluation fails. Callers read the value from ReturnSlot.
bool EvalInArea(DbfArea* d, const Item* block) {
  const uint16_t previous = SelectArea(d->base.areaNumber);
  const uint16_t status = EvalBlock(*block, nullptr);
  (void)SelectArea(previous);
  return status == 0;
}

// Builds the current record's key in out, which must have room for keyLength bytes. False means
// the record could not be fetched; a failing key expression goes to FatalError instead.
bool RecordKey(CdxTag* t, uint8_t* out) {
  DbfArea* d = t->file->area;
  if (t->keyField >= 0) {
    uint8_t* record = nullptr;
    if (d->base.methods->GetRecord(&d->base, &record) || !record) return false;
    const FieldDef& field = d->base.fields[t->keyField];
    // A plain field is copied straight from the record buffer, cut or padded to the key length. A
    // 5-byte field under an 8-byte key gives 5 bytes and 3 pads.
    const uint16_t take = field.length < t->keyLength ? field.length : t->keyLength;
    std::memcpy(out, record + d->fieldOffsets[t->keyField], take);
    std::memset(out + take, t->pad, t->keyLength - take);
    return true;
  }
  if (!EvalInArea(d, t->keyBlock)) FatalError(1240);
  const Item& v = ReturnSlot();
  if (v.type == TY_NIL) {
    std::memset(out, t->pad, t->keyLength);
    return true;
  }
  if (EncodeKey(v, out, t->keyLength, t->pad) < 0) FatalError(1242);
  return true;
}

// Without a condition every record belongs to the tag. A condition that fails to evaluate or gives
// a non-logical value counts as false, so CdxGoCold leaves the record out.
bool ConditionHolds(CdxTag* t) {
  if (!t->conditionBlock) return true;
  if (!EvalInArea(t->file->area, t->conditionBlock)) return false;
  const Item& v = ReturnSlot();
  return v.type == TY_LOGICAL && v.v.i;
}

// Finds record r by the key it has now. If the tag lacks it, the position lands on the next (key,
// record) and that record is returned, or 0 past the end, so callers must compare the answer with
// r.
uint32_t Reestablish(CdxTag* t, uint32_t r) {
  if (!RecordKey(t, t->workKey.data())) return 0;
  if (Descend(t, t->workKey.data(), t->keyLength, kKeyRecord, r) == r) return r;
  t->currentRecord = t->searchResult;
  return t->currentRecord;
}

// --- Scopes -------------------------------------------------------------------

bool InScope(CdxTag* t, const uint8_t* key) {
  if (t->topScope) {
    const int c = CompareKeys(t->pad, key, t->topKey.data(), t->topLength);
    if (t->descending ? c > 0 : c < 0) return false;
  }
  if (t->bottomScope) {
    const int c = CompareKeys(t->pad, key, t->bottomKey.data(), t->bottomLength);
    if (t->descending ? c < 0 : c > 0) return false;
  }
  return true;
}

void SetScope(CdxTag* t, bool top, const Item* v) {
  Item*& held = top ? t->topScope : t->bottomScope;
  std::vector<uint8_t>& key = top ? t->topKey : t->bottomKey;
  std::vector<uint8_t>& limit = top ? t->topLimit : t->bottomLimit;
  uint16_t& length = top ? t->topLength : t->bottomLength;
  t->emptyRange = false;
  ReleaseHeld(held);
  key.assign(t->keyLength, t->pad);
  const int n = EncodeKey(*v, key.data(), t->keyLength, t->pad);
  if (n < 0) return;
  held = HoldCopy(v);
  length = static_cast<uint16_t>(n);
  limit = key;
  if (n > 0) ++limit[n - 1u];
  // Scopes in the wrong order, such as top M and bottom D in an ascending tag, hold no key. The
  // flag lets navigation answer without a descent.
  if (t->topScope && t->bottomScope) {
    const int c = CompareKeys(t->pad, t->topKey.data(), t->bottomKey.data(), t->keyLength);
    t->emptyRange = t->descending ? c < 0 : c > 0;
  }
}

void ClearScope(CdxTag* t, bool top) {
  ReleaseHeld(top ? t->topScope : t->bottomScope);
  // With one end open the range can no longer be crossed.
  t->emptyRange = false;
}

namespace {

// The first key in navigation order within the scopes; 0 when none.
uint32_t TopPosition(CdxTag* t) {
  if (t->emptyRange) return 0;
  uint32_t r;
  if (!t->topScope) {
    r = Descend(t, nullptr, 0, t->descending ? kLast : kFirst, 0);
  } else if (!t->descending) {
    (void)Descend(t, t->topKey.data(), t->topLength, kSoft, 0);
    // The soft descent returns 0 when it lands on an unequal key, so the record is taken from
    // currentRecord.
    r = t->currentRecord;
  } else {
    (void)Descend(t, t->topKey.data(), t->topLength, kAfter, 0);
    // Equal keys are entered from their far end when descending. This also works when kAfter ran
    // past the last key, since that position can still be stepped back from.
    r = Step(t, -1);
  }
  // The landing key may lie beyond the other scope. With keys D and K and scopes F to H, the
  // descent lands on K, which is outside, so the answer is 0.
  return r && InScope(t, t->currentKey.data()) ? r : 0;
}

// The last key in navigation order within the scopes; 0 when none.
uint32_t BottomPosition(CdxTag* t) {
  if (t->emptyRange) return 0;
  uint32_t r;
  if (!t->bottomScope) {
    r = Descend(t, nullptr, 0, t->descending ? kFirst : kLast, 0);
  } else if (t->descending) {
    (void)Descend(t, t->bottomKey.data(), t->bottomLength, kSoft, 0);
    r = t->currentRecord;
  } else {
    (void)Descend(t, t->bottomKey.data(), t->bottomLength, kAfter, 0);
    // kAfter stands just behind the last key that matches the bottom scope, so one step back gives
    // the end of the range.
    r = Step(t, -1);
  }
  return r && InScope(t, t->currentKey.data()) ? r : 0;
}

int32_t Direction(const CdxTag* t, int32_t n) { return t->descending ? -n : n; }

// Moves the area to record r with the super driver, keeping the tag's position.
uint16_t SuperGoTo(DbfArea* d, uint32_t r) { return cdxSuper.GoTo(&d->base, r); }

// A fault leaves the area on record 0. An earlier status takes precedence over the one from
// reporting the fault, but the fault is cleared either way.
uint16_t Finish(DbfArea* d, CdxFile* f, uint16_t status) {
  if (f && f->fault) {
    (void)SuperGoTo(d, 0);
    const uint16_t s = ReportFault(d, f);
    return status ? status : s;
  }
  return status;
}

}  // namespace

// Orders are numbered from 1. Number 0 or one past the open files gives null, and top, bottom and
// skip then fall back to the super driver.
CdxFile* ControllingFile(DbfArea* d) {
  if (d->controllingOrder == 0 || d->controllingOrder > d->orderCount) return nullptr;
  return FileAt(d, d->controllingOrder - 1u);
}

CdxTag* ControllingTag(DbfArea* d) {
  CdxFile* f = ControllingFile(d);
  if (!f || f->tags.empty()) return nullptr;
  return f->tags[f->current < f->tags.size() ? f->current : 0];
}

uint16_t CdxGoTop(WorkArea* a) {
  DbfArea* d = Dbf(a);
  CdxTag* t = ControllingTag(d);
  if (!t) return cdxSuper.GoTop(a);
  // Going cold first brings the keys of a changed record up to date, so the tree is read in its
  // final state.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  a->topMarker = 1;
  a->bottomMarker = 0;
  uint16_t status;
  {
    CdxSpan span(d, t->file, t);
    if (!span.ok()) return 1;
    const uint32_t r = TopPosition(t);
    // The super driver is called directly because CdxGoTo would forget the tag position just
    // found. Record 0 leaves the area without a record, and the filter is then not applied.
    status = SuperGoTo(d, r);
    if (!status && r) status = a->methods->SkipFilter(a, 1);
  }
  return Finish(d, t->file, status);
}

uint16_t CdxGoBottom(WorkArea* a) {
  DbfArea* d = Dbf(a);
  CdxTag* t = ControllingTag(d);
  if (!t) return cdxSuper.GoBottom(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  a->topMarker = 0;
  a->bottomMarker = 1;
  uint16_t status;
  {
    CdxSpan span(d, t->file, t);
    if (!span.ok()) return 1;
    const uint32_t r = BottomPosition(t);
    status = SuperGoTo(d, r);
    // Records that the filter hides are passed backward here, toward the top.
    if (!status && r) status = a->methods->SkipFilter(a, -1);
  }
  return Finish(d, t->file, status);
}

uint16_t CdxGoTo(WorkArea* a, uint32_t n) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  // The new record has no known place in the tag. The next CdxSkipRaw finds it through
  // Reestablish.
  if (CdxTag* t = ControllingTag(d)) ForgetPosition(t);
  return cdxSuper.GoTo(a, n);
}

uint16_t CdxSeek(WorkArea* a, uint16_t soft, const Item* value, uint16_t last) {
  DbfArea* d = Dbf(a);
  CdxTag* t = ControllingTag(d);
  if (!t) return CdxRaise(d, 36, 1020, nullptr);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  uint16_t status = 0;
  {
    CdxSpan span(d, t->file, t);
    if (!span.ok()) return 0;
    const int sig = EncodeKey(*value, t->workKey.data(), t->keyLength, t->pad);
    if (sig < 0) FatalError(1242);
    // Only the significant length is compared, so a shorter character value can match the start of
    // longer keys.
    const uint16_t n = static_cast<uint16_t>(sig);
    uint32_t answer = Descend(t, t->workKey.data(), n, soft ? kSoft : kExact, 0);
    if (soft) answer = t->currentRecord;
    // Walks one key at a time to the end of the equal run. The key is copied on each step because
    // stepping past the end loses the position, and the copy is needed to descend again.
    if (last && answer) {
      std::vector<uint8_t> key = t->currentKey;
      for (;;) {
        const uint32_t r = Step(t, 1);
        if (!r || CompareKeys(t->pad, t->currentKey.data(), t->workKey.data(), n) != 0) {
          // Back onto the last equal key (a step past the end forgot the position).
          if (r) (void)Step(t, -1);
          else (void)Descend(t, key.data(), t->keyLength, kKeyRecord, answer);
          break;
        }
        answer = r;
        key = t->currentKey;
      }
    }
    status = SuperGoTo(d, answer);
    const bool filtering = sets.logical[SET_DELETED] || a->filterBlock;
    if (!status && answer && filtering) status = a->methods->SkipFilter(a, 1);
    if (d->positioned) {
      // Found when the area stands on a key equal to the searched one.
      const bool onKey = t->depth >= 0 && t->currentRecord == d->recordNumber &&
                         CompareKeys(t->pad, t->currentKey.data(), t->workKey.data(), n) == 0;
      a->found = onKey;
      // The filter may have moved the area on to a record with a different key. A seek that is not
      // soft then ends on no record.
      if (!onKey && !soft && !status) status = SuperGoTo(d, 0);
    } else {
      a->found = 0;
    }
    if (!d->positioned) ForgetPosition(t);
    a->found = a->found && d->positioned;
  }
  uint32_t count = 0;
  (void)a->methods->RecCount(a, &count);
  a->bof = count == 0;
  return Finish(d, t->file, status);
}

uint16_t CdxSkipRaw(WorkArea* a, int32_t n) {
  DbfArea* d = Dbf(a);
  CdxTag* t = ControllingTag(d);
  if (!t || n == 0) return cdxSuper.SkipRaw(a, n);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  uint16_t status;
  {
    CdxSpan span(d, t->file, t);
    if (!span.ok()) return 1;
    uint32_t answer = 0;
    bool move = true;
    const bool forward = Direction(t, n) > 0;
    // The entry the walk last stood on (kept across spans): a skip from it
    // must land past it in key order, or the keys are out of order.
    // Only a plain tag can tell: a condition or uniqueness may leave a record
    // changed by another program without an entry.
    bool from = !t->emptyRange && d->positioned && t->currentRecord == d->recordNumber &&
                t->currentKey.size() == t->keyLength && !t->unique && !t->custom && !t->conditionBlock;
    const std::vector<uint8_t> startKey = from ? t->currentKey : std::vector<uint8_t>();
    const uint32_t startRecord = d->recordNumber;
    if (t->emptyRange) {
      move = false;
    } else if (d->positioned) {
      const uint32_t r = d->recordNumber;
      if (t->depth >= 0 && t->currentRecord == r) {
        answer = r;
      } else {
        answer = Reestablish(t, r);
        // Found under another key: another program changed the record; the
        // walk goes on from its new place.
        if (answer == r && from && t->currentKey != startKey) from = false;
        if (answer != r && n > 0) --n;  // landing on the next key is the first step
      }
    } else if (n < 0) {
      answer = BottomPosition(t);
      ++n;
      move = answer != 0;
    } else {
      move = false;
    }
    if (move && n != 0) answer = Step(t, Direction(t, n));
    // The walk must go on from the record it started at, in key order: keys
    // out of order in a damaged file could otherwise lead it round for ever.
    if (from && answer) {
      const int c = CompareEntries(t, t->currentKey.data(), t->currentRecord, startKey.data(), startRecord);
      if (forward ? c <= 0 : c >= 0) {
        MarkFault(t->file);
        ForgetPosition(t);
        answer = 0;
      }
    }
    if (answer && !InScope(t, t->currentKey.data())) answer = 0;
    status = SuperGoTo(d, answer);
  }
  return Finish(d, t->file, status);
}

uint16_t CdxForceRelation(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (!d->pendingRelation) return 0;
  if (!ControllingTag(d)) return cdxSuper.ForceRelation(a);
  return SeekPendingRelation(a);
}

// --- Key position and count -------------------------------------------------------

namespace {

// Held by value, because later descents and leaf reads overwrite the stack and the decoded leaf it
// was taken from.
struct Place {
  uint32_t leaf;
  uint16_t position, count;
};

// Needs a tag with a position, since it reads the top of the stack.
Place Here(const CdxTag* t) { return {t->stack.back().offset, t->stack.back().position, t->leaf.count}; }

// Keys from `from` to `to` inclusive in navigation order; 0 when the chain
// does not lead there.
uint32_t CountBetween(CdxTag* t, Place from, Place to) {
  const bool back = t->descending;
  if (from.leaf == to.leaf) {
    const int64_t k = back ? int64_t{from.position} - to.position + 1 : int64_t{to.position} - from.position + 1;
    return k > 0 ? static_cast<uint32_t>(k) : 0;
  }
  uint64_t sum = back ? from.position : from.count - from.position + 1u;
  uint32_t at = back ? t->leaf.left : t->leaf.right;
  const uint64_t limit = t->file->size / kNodeSize + 2;
  for (uint64_t visits = 0; at != kNoNode; ++visits) {
    if (visits > limit) MarkFault(t->file);
    if (visits > limit || !ReadLeaf(t, at)) return 0;
    if (at == to.leaf) return static_cast<uint32_t>(sum + (back ? t->leaf.count - to.position + 1u : to.position));
    sum += t->leaf.count;
    at = back ? t->leaf.left : t->leaf.right;
  }
  return 0;
}

}  // namespace

// Answers the 1-based place of the area's record within the scopes, or 0 if the tag or scope lacks
// it. It reads the leaves between the top and the record, so the cost grows with the distance.
uint32_t KeyPosition(DbfArea* d, CdxTag* t) {
  if (!d->positioned || t->emptyRange) return 0;
  CdxSpan span(d, t->file, t);
  if (!span.ok()) return 0;
  const uint32_t r = d->recordNumber;
  if (Reestablish(t, r) != r || !InScope(t, t->currentKey.data())) {
    ForgetPosition(t);
    return 0;
  }
  const Place target = Here(t);
  if (!TopPosition(t)) return 0;
  const uint32_t k = CountBetween(t, Here(t), target);
  // Counting replaced the decoded leaf while the stack still names the top one, so the position
  // can't be kept.
  ForgetPosition(t);
  return k;
}

// Counts keys within the scopes without applying the area's filter. The bottom is found first so
// that the tag stands on the top when the count starts.
uint32_t KeyCount(DbfArea* d, CdxTag* t) {
  if (t->emptyRange) return 0;
  CdxSpan span(d, t->file, t);
  if (!span.ok()) return 0;
  if (!BottomPosition(t)) return 0;
  const Place bottom = Here(t);
  if (!TopPosition(t)) return 0;
  const uint32_t k = CountBetween(t, Here(t), bottom);
  ForgetPosition(t);
  return k;
}

}  // namespace xrt
