// Reading an order: descent and steps over the key stack, finding a
// record's entry, the walk in key order, and the navigation slots.
//
// Key-stack rule: when depth > 0, level depth - 1 names the entry the order
// stands on and currentRecord/currentKey are that entry's; any change to the
// tree or a move that is not made through the stack empties it.
#include "ntx/internal.h"
#include "core/raise.h"
#include "core/sets.h"

namespace xrt {

namespace {

// Finds entries in a B-tree of keys and moves between them, keeping the path from the root in
// x->stack. Descend empties that stack and DescendPage refills it one page per level, so a later
// Step can move on from the stored positions without searching again. Answer copies each entry
// found into currentRecord and currentKey, and a record of 0 means nothing was found. FindEntry
// joins a descent with steps to tell equal keys apart, while WalkKeysWith keeps its own path and
// leaves the stack alone. RecordKey and RecordIncluded compute what the current record should have
// in the order.
void Answer(NtxIndex* x, const uint8_t* page, unsigned i, uint32_t* record) {
  x->currentRecord = RecordAt(page, i);
  std::memcpy(x->currentKey, KeyAt(page, i), x->keyLength);
  *record = x->currentRecord;
}

// Pushes a level; false (after reporting) at the depth limit or when the
// page is already on the path, which only a damaged file produces.
uint16_t Push(WorkArea* a, NtxIndex* x, uint32_t page, unsigned position, unsigned count, bool* pushed) {
  *pushed = false;
  for (int16_t i = 0; i < x->depth; ++i)
    if (x->stack[i].page == page) return Corrupt(a, x);
  if (x->depth >= kMaxDepth) {
    ErrorOutput("Error DBFNTX, stack fault.\n");
    // Reported, but not passed on as an error status: pushed stays false and DescendPage then ends
    // with record 0.
    return 0;
  }
  x->stack[x->depth++] = {page, static_cast<uint16_t>(position), static_cast<uint16_t>(count)};
  *pushed = true;
  return 0;
}

// First position whose key is not less than key[0, n) (upper: greater).
unsigned SearchPage(const NtxIndex* x, const uint8_t* p, const uint8_t* key, uint16_t n, bool upper) {
  unsigned lo = 0, hi = PageCount(p);
  while (lo < hi) {
    const unsigned mid = (lo + hi) / 2;
    const int c = CompareKeys(KeyAt(p, mid), key, n, x->descending);
    // With keys 10 20 20 30 ascending and 20 sought, the plain search ends at 1, the first 20;
    // with upper set, the equal keys also move lo, and it ends at 3, just after the last 20. A key
    // beyond them all gives the count, which is the slot of the last child.
    if (c < 0 || (upper && c == 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

uint16_t DescendPage(WorkArea* a, NtxIndex* x, const uint8_t* key, uint16_t n, Mode mode, uint32_t pageOffset,
                     uint32_t* record) {
  *record = 0;
  uint8_t scratch[kPageSize];
  const uint8_t* p = nullptr;
  if (uint16_t status = ReadPage(a, x, pageOffset, scratch, &p)) {
    EmptyStack(x);
    return status;
  }
  // The binary search touches lines all over the page one after another;
  // asking for the whole page first overlaps those misses.
  if (key)
    for (uint32_t line = 64; line < kPageSize; line += 64) __builtin_prefetch(p + line);
  const unsigned count = PageCount(p);
  unsigned pos = 0;
  bool equal = false;
  switch (mode) {
    case Mode::Exact:
    case Mode::Soft:
      // For Exact and Soft this is the first key not less than the one sought, so pos may be
      // count, which has a child slot but no entry; equal must check for that before it reads a
      // key.
      pos = SearchPage(x, p, key, n, false);
      equal = pos < count && CompareKeys(KeyAt(p, pos), key, n, x->descending) == 0;
      break;
    case Mode::Insert: pos = SearchPage(x, p, key, n, true); break;
    // The last child's subtree sorts after every key of the page, so it is tried first. Without
    // one, the last entry itself is the answer; an empty page gives 0 rather than count - 1, which
    // would wrap.
    case Mode::Last: pos = (count == 0 || ChildAt(p, count)) ? count : count - 1; break;
    case Mode::First: pos = 0; break;
  }
  bool pushed = false;
  if (uint16_t status = Push(a, x, pageOffset, pos, count, &pushed)) return status;
  if (!pushed) return 0;
  const int16_t level = static_cast<int16_t>(x->depth - 1);
  const uint32_t child = ChildAt(p, pos);
  // With 3 keys and no last child, pos is 2 and entry 2 is the answer. Its own child holds smaller
  // keys, so going down there would miss the last key.
  const bool lastAnswer = mode == Mode::Last && pos + 1 == count;
  if (child && !lastAnswer) {
    // Modes that may find nothing below fall back to this page's entry (the
    // first of equal keys may sit in the subtree; an emptied subtree holds
    // nothing).
    const bool fallBack = mode == Mode::Soft || (mode == Mode::Exact && equal) || mode == Mode::First ||
                          mode == Mode::Last;
    if (uint16_t status = DescendPage(a, x, key, n, mode, child, record)) return status;
    if (*record || !fallBack) return 0;
    // Drops the levels the fruitless descent pushed, so that the top of the stack is this page
    // again and matches the entry answered below.
    x->depth = static_cast<int16_t>(level + 1);
    if (mode == Mode::Last) {
      if (pos == 0) return 0;
      // The last child held nothing, so the answer is the entry before that slot; the stacked
      // position has to follow it or the next Step would start one slot too far.
      x->stack[level].position = static_cast<uint16_t>(--pos);
    }
  }
  // Insert mode never answers an entry: its result is the stack itself, which ends at the leaf
  // slot where the new key belongs. Exact answers only on an equal key, while Soft takes the next
  // greater one.
  if (pos < count && mode != Mode::Insert && (mode != Mode::Exact || equal)) Answer(x, p, pos, record);
  return 0;
}

}  // namespace

uint16_t Descend(WorkArea* a, NtxIndex* x, const uint8_t* key, uint16_t length, Mode mode, uint32_t* record) {
  // A shorter key is compared over its own length only; a longer one is cut, as the stored keys
  // have no more bytes to compare.
  if (length > x->keyLength) length = x->keyLength;
  EmptyStack(x);
  return DescendPage(a, x, key, length, mode, x->root, record);
}

uint16_t Step(WorkArea* a, NtxIndex* x, int direction, uint32_t* record) {
  *record = 0;
  // An empty stack means the order has no place to step from; the caller gets record 0 and must
  // descend first.
  if (x->depth <= 0) return 0;
  uint8_t scratch[kPageSize];
  const uint8_t* p = nullptr;
  StackLevel& top = x->stack[x->depth - 1];
  if (uint16_t status = ReadPage(a, x, top.page, scratch, &p)) {
    EmptyStack(x);
    return status;
  }
  const unsigned count = PageCount(p);
  const int16_t level = static_cast<int16_t>(x->depth - 1);
  unsigned pos = top.position;
  // The stored position no longer fits the page as read, so the place is given up instead of
  // answering a wrong entry.
  if (pos > count) {
    EmptyStack(x);
    return 0;
  }
  if (direction > 0) {
    const unsigned next = pos + 1;
    // Forward, the keys after entry pos start in the child of slot pos + 1, whose smallest key
    // comes before entry pos + 1 itself. Slot count is valid here too: it has a child but no
    // entry.
    if (next <= count) {
      top.position = static_cast<uint16_t>(next);
      if (const uint32_t child = ChildAt(p, next)) {
        if (uint16_t status = DescendPage(a, x, nullptr, 0, Mode::First, child, record)) return status;
        if (*record) return 0;
        x->depth = static_cast<int16_t>(level + 1);
      }
      if (next < count) {
        Answer(x, p, next, record);
        return 0;
      }
    }
    do {
      // Going up, a level standing on its last child slot has no entry left and is dropped too.
      // Otherwise the level's position already names the next entry: after finishing child 2 of a
      // page with 5 keys, entry 2 follows.
      --x->depth;
    } while (x->depth > 0 && x->stack[x->depth - 1].position >= x->stack[x->depth - 1].count);
  } else {
    // Backward, the nearest smaller keys are in the child of the current entry, so its last key is
    // taken before entry pos - 1.
    if (const uint32_t child = ChildAt(p, pos)) {
      if (uint16_t status = DescendPage(a, x, nullptr, 0, Mode::Last, child, record)) return status;
      if (*record) return 0;
      x->depth = static_cast<int16_t>(level + 1);
    }
    if (pos > 0) {
      top.position = static_cast<uint16_t>(pos - 1);
      Answer(x, p, pos - 1, record);
      return 0;
    }
    do {
      --x->depth;
    } while (x->depth > 0 && x->stack[x->depth - 1].position == 0);
    // Coming up from child 3, the entry before that subtree is entry 2. Levels at position 0 have
    // nothing smaller and were dropped above; if none is left, this was the first key and the
    // stack stays empty.
    if (x->depth > 0) --x->stack[x->depth - 1].position;
  }
  if (x->depth == 0) return 0;
  const StackLevel& at = x->stack[x->depth - 1];
  if (uint16_t status = ReadPage(a, x, at.page, scratch, &p)) {
    EmptyStack(x);
    return status;
  }
  if (at.position >= PageCount(p)) {
    EmptyStack(x);
    return 0;
  }
  Answer(x, p, at.position, record);
  return 0;
}

uint16_t FindEntry(WorkArea* a, NtxIndex* x, const uint8_t* key, uint16_t length, uint32_t record, bool* found) {
  *found = false;
  uint8_t sought[kMaxKeyLength];
  // Copied because Answer overwrites x->currentKey during the search, and a caller may pass that
  // very buffer as the key.
  std::memcpy(sought, key, length);
  uint32_t r = 0;
  if (uint16_t status = Descend(a, x, sought, length, Mode::Exact, &r)) return status;
  x->lastSeek = r;
  // Equal keys may belong to many records, so the walk steps on from the first of them until the
  // record turns up or the key changes. With length 0 the key is not checked and the walk can run
  // to the end of the order.
  while (r && r != record) {
    if (length && CompareKeys(x->currentKey, sought, length, x->descending) != 0) break;
    if (uint16_t status = Step(a, x, 1, &r)) return status;
  }
  *found = r && r == record;
  // On success the stack stays on the entry, so that DeleteKey can remove it straight away.
  if (!*found) EmptyStack(x);
  return 0;
}

uint16_t RecordKey(WorkArea* a, NtxIndex* x, uint8_t* out) {
  if (x->keyField >= 0) {
    const FieldDef& f = a->fields[x->keyField];
    uint8_t* buffer = nullptr;
    // When the key is a plain field of the same length, its bytes are taken from the record buffer
    // without evaluating the key block; numbers still need the transform to sort as bytes.
    if (f.length == x->keyLength && (f.type == TY_STRING || f.type == TY_DOUBLE)) {
      if (uint16_t status = a->methods->GetRecord(a, &buffer)) return status;
      std::memcpy(out, buffer + Dbf(a)->fieldOffsets[x->keyField], x->keyLength);
      if (f.type == TY_DOUBLE) NumericKeyTransform(out, x->keyLength);
      return 0;
    }
  }
  if (uint16_t status = a->methods->EvalInArea(a, x->keyBlock)) return status;
  if (!EncodeKey(*a->result, x->keyLength, x->decimals, out)) FatalError(1242);
  return 0;
}

uint16_t RecordIncluded(WorkArea* a, NtxIndex* x, bool* included) {
  *included = true;
  if (!x->conditionBlock) return 0;
  if (uint16_t status = a->methods->EvalInArea(a, x->conditionBlock)) return status;
  *included = a->result->type == TY_LOGICAL && a->result->v.i;
  return 0;
}

uint16_t WalkKeysWith(WorkArea* a, NtxIndex* x, KeyVisitor visit, void* context) {
  struct Level {
    unsigned position;
    bool childDone;
    std::unique_ptr<uint8_t[]> bytes;
  };
  // One flag per page up to the end of the file; a page entered a second time means a loop or a
  // shared child, and the walk ends as corrupt.
  std::vector<bool> seen(x->endOffset / kPageSize + 1);
  std::vector<Level> path;
  auto enter = [&](uint32_t page) -> uint16_t {
    if (page / kPageSize < seen.size() && seen[page / kPageSize]) return Corrupt(a, x);
    Level l{0, false, std::make_unique<uint8_t[]>(kPageSize)};
    const uint8_t* p = nullptr;
    if (uint16_t status = ReadPage(a, x, page, l.bytes.get(), &p)) return status;
    // ReadPage may answer a pointer other than the buffer given; the level keeps its own copy
    // because the walk returns to this page after reading others.
    if (p != l.bytes.get()) std::memcpy(l.bytes.get(), p, kPageSize);
    seen[page / kPageSize] = true;
    path.push_back(std::move(l));
    return 0;
  };
  if (uint16_t status = enter(x->root)) return status;
  while (!path.empty()) {
    Level& l = path.back();
    const uint8_t* p = l.bytes.get();
    if (!l.childDone) {
      l.childDone = true;
      if (const uint32_t child = ChildAt(p, l.position)) {
        if (uint16_t status = enter(child)) return status;
        // enter may have moved the levels by growing the vector, so l must not be used again; the
        // next round takes path.back() afresh.
        continue;
      }
    }
    if (l.position < PageCount(p)) {
      // A visitor that answers false ends the walk with status 0, just as a complete walk does.
      if (!visit(context, RecordAt(p, l.position), KeyAt(p, l.position))) return 0;
      ++l.position;
      l.childDone = false;
      continue;
    }
    path.pop_back();
  }
  return 0;
}

}  // namespace xrt
