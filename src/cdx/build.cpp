// Building a tag from the table, creating and destroying tags, and
// rebuilding every tag of the open files.
//
// A build gathers (key, record) items in one pass over the table into the
// record sorter, walks them in order and writes the tree bottom up: leaves
// as full as their free space allows, interior nodes with 498 div (key
// length + 8) entries, each node once, into one buffer that goes to the
// file in one write.
#include <algorithm>
#include <cstring>

#include "cdx/internal.h"
#include "core/block.h"
#include "core/registers.h"
#include "core/stack.h"
#include "dbf/sorter.h"
#include "platform/notice.h"
#include "rdd/rdd.h"
#include "rtl/collate.h"
#include "rtl/extend.h"

namespace xrt {

namespace {

// The nodes of one build, laid out from `start`.
struct NodeImage {
  // File offset of the first node in the image. Offsets handed out by Reserve are real file
  // offsets, so nodes can link to each other before anything is written.
  uint32_t start;
  uint32_t next;
  std::vector<uint8_t> bytes;
  // Hands out the next node and grows the buffer by one zeroed node. With start 2560 the first
  // call answers 2560 and the second 3072. The resize may move the buffer, so a pointer from At
  // holds only until the next Reserve.
  uint32_t Reserve() {
    const uint32_t at = next;
    next += kNodeSize;
    bytes.resize(next - start);
    return at;
  }
  uint8_t* At(uint32_t offset) { return bytes.data() + (offset - start); }
};

// The rightmost, still unfinished node of one interior level. Its entries stay in `image` and
// reach the output buffer only when the node is closed.
struct OpenNode {
  bool used = false;
  uint32_t offset = 0;
  InteriorImage image;
};

// Builds the tree from keys that must arrive in index order. One leaf and one interior node per
// level are open at a time. Closing a node passes its last key up as the parent's entry, which may
// in turn close the parent.
class TreeWriter {
 public:
  // The widths are set once for the whole tree; StartLeaf leaves them alone, so every leaf of a
  // build packs its entries the same way.
  TreeWriter(CdxTag* t, NodeImage& out, LeafWidths w) : t_(t), out_(out) { leaf_.widths = w; }

  void Add(const uint8_t* key, uint32_t record) {
    const uint16_t kl = t_->keyLength;
    // The cost of a key depends on the key before it in the same leaf. The first key of a leaf has
    // no predecessor, hence the null pointer.
    const uint32_t s = CompressedSize(leaf_.count ? leaf_.Key(static_cast<uint16_t>(leaf_.count - 1), kl) : nullptr,
                                      key, kl, t_->pad, leaf_.widths);
    // The count test lets an empty leaf take its first key whatever its size, so a leaf is never
    // closed without entries. CloseLeaf relies on that when it reads the last key.
    if (leaf_.count && used_ + s > kLeafRoom) {
      // The sibling's offset is needed before the full leaf can be encoded, because that leaf
      // stores it as its right link. CloseLeaf must also run before StartLeaf, which clears the
      // keys.
      const uint32_t sibling = out_.Reserve();
      CloseLeaf(sibling);
      StartLeaf(sibling);
      // The size computed above assumed a predecessor. In the new leaf the key comes first, so it
      // is measured again without one.
      used_ = CompressedSize(nullptr, key, kl, t_->pad, leaf_.widths);
    } else {
      // True only for the very first key of the tree; later leaves are started by the split above.
      if (!leaf_.count && !leafOffset_) StartLeaf(out_.Reserve());
      used_ += s;
    }
    leaf_.keys.insert(leaf_.keys.end(), key, key + kl);
    leaf_.records.push_back(record);
    ++leaf_.count;
  }

  // Ends the tree; answers the root.
  uint32_t Finish() {
    // Offset 0 means no key was ever added. The tree is then a single empty leaf that is also the
    // root.
    if (!leafOffset_) {
      const uint32_t at = out_.Reserve();
      EmptyLeaf(out_.At(at), kAttrRoot | kAttrLeaf, leaf_.widths);
      return at;
    }
    // No interior level exists, so the one open leaf never split and becomes the root itself.
    if (levels_.empty()) {
      leaf_.attributes = kAttrRoot | kAttrLeaf;
      leaf_.right = kNoNode;
      (void)EncodeLeaf(leaf_, 0, leaf_.count, t_->keyLength, t_->pad, out_.At(leafOffset_));
      return leafOffset_;
    }
    CloseLeaf(kNoNode);
    // Closes the open node of each level from the bottom up. Closing a level adds an entry to the
    // one above, which can create a new level, so levels_.size() is read afresh on each turn.
    for (size_t lv = 0;; ++lv) {
      OpenNode& n = levels_[lv];
      // The topmost level with no left sibling holds a single node, and that node is the root. A
      // level that has split already has a level above it and is closed like the others.
      if (lv + 1 == levels_.size() && n.image.left == kNoNode) {
        n.image.attributes = kAttrRoot;
        n.image.right = kNoNode;
        (void)EncodeInterior(n.image, t_->keyLength, out_.At(n.offset));
        return n.offset;
      }
      CloseInterior(lv, kNoNode);
    }
  }

 private:
  void StartLeaf(uint32_t at) {
    leaf_.attributes = kAttrLeaf;
    // leafOffset_ still names the leaf just closed, which makes it the left link; it must not
    // change before this line. For the first leaf it is 0 and the link becomes kNoNode.
    leaf_.left = leafOffset_ ? leafOffset_ : kNoNode;
    leaf_.right = kNoNode;
    leaf_.count = 0;
    leaf_.keys.clear();
    leaf_.records.clear();
    leafOffset_ = at;
  }

  void CloseLeaf(uint32_t right) {
    const uint16_t kl = t_->keyLength;
    leaf_.right = right;
    (void)EncodeLeaf(leaf_, 0, leaf_.count, kl, t_->pad, out_.At(leafOffset_));
    // The parent's entry carries the last key and record of the leaf, the highest in it, together
    // with the leaf's offset.
    AddEntry(0, leaf_.Key(static_cast<uint16_t>(leaf_.count - 1), kl), leaf_.records.back(), leafOffset_);
  }

  // Adds a child to the open node of level `lv`, opening the level on first use and moving to a
  // sibling when the node is full. By the formula at the top, 10-byte keys give 498 div 18 = 27
  // entries, so the 28th starts a new node.
  void AddEntry(size_t lv, const uint8_t* key, uint32_t record, uint32_t child) {
    if (levels_.size() <= lv) levels_.emplace_back();
    OpenNode& n = levels_[lv];
    if (!n.used) {
      n.used = true;
      n.offset = out_.Reserve();
      n.image = InteriorImage{};
    } else if (n.image.entries.size() >= BuildCapacity(t_->keyLength)) {
      const uint32_t sibling = out_.Reserve();
      CloseInterior(lv, sibling);
      // CloseInterior may have appended a level and moved the vector's elements, so `n` is no
      // longer usable and the node is looked up again.
      OpenNode& m = levels_[lv];
      const uint32_t previous = m.offset;
      m.used = true;
      m.offset = sibling;
      m.image = InteriorImage{};
      // The closed node already holds `sibling` as its right link; this sets the matching left
      // link and completes the chain in both directions.
      m.image.left = previous;
    }
    OpenNode& m = levels_[lv];
    m.image.entries.push_back({std::vector<uint8_t>(key, key + t_->keyLength), record, child});
  }

  void CloseInterior(size_t lv, uint32_t right) {
    OpenNode& n = levels_[lv];
    n.image.right = right;
    (void)EncodeInterior(n.image, t_->keyLength, out_.At(n.offset));
    // The entry and the offset are copied because AddEntry can grow levels_, which would leave `n`
    // and the key pointer dangling.
    const InteriorEntry last = n.image.entries.back();
    const uint32_t offset = n.offset;
    AddEntry(lv + 1, last.key.data(), last.record, offset);
  }

  CdxTag* t_;
  NodeImage& out_;
  LeafImage leaf_;
  uint32_t leafOffset_ = 0;
  uint32_t used_ = 0;
  std::vector<OpenNode> levels_;  // interior levels from the one above the leaves
};

// Counts down to the next call of the progress block and answers false when the build should stop:
// the evaluation failed, or the block returned a logical false. A result of another type lets the
// build go on. Without a block the countdown is not touched.
bool Progress(int32_t* countdown) {
  auto& p = cdxState.pending;
  if (!p.progressBlock) return true;
  if (--*countdown > 0) return true;
  *countdown = p.interval > 0 ? p.interval : 1;
  if (EvalBlock(*p.progressBlock, nullptr)) return false;
  const Item& v = ReturnSlot();
  return !(v.type == TY_LOGICAL && !v.v.i);
}

}  // namespace

bool BuildTag(DbfArea* d, CdxTag* t, uint32_t* next, uint32_t* root, uint16_t* status) {
  WorkArea* a = &d->base;
  *status = 0;
  uint32_t records = 0;
  (void)a->methods->RecCount(a, &records);
  // The widths are chosen from the table's record count, so they are fixed before a single key is
  // read.
  const LeafWidths widths = BuildWidths(t->keyLength, records);
  const uint16_t kl = t->keyLength;
  // Items: the key, then the record number in machine order; equal keys
  // come back in record order.
  const SortKey sortKeys[2] = {
      {0, kl, static_cast<uint16_t>(t->pad == ' ' ? kSortAscending : kSortAscending | kSortBytes)},
      {kl, 4, static_cast<uint16_t>(kSortInt32 | kSortAscending)}};
  Sorter sorter;
  bool stopped = false;
  int32_t countdown = cdxState.pending.interval > 0 ? cdxState.pending.interval : 1;
  // A custom tag, like an empty table, gathers no items and ends up as one empty leaf.
  if (!t->custom && records) {
    if (!sorter.Start(records, static_cast<uint16_t>(kl + 4), sortKeys)) FatalError(4110);
    std::vector<uint8_t> item(kl + 4u);
    // The run-wise path skips record moves, so it is allowed only when nothing needs one: no
    // condition, no progress block, exclusive use and a key that is a plain character field.
    const bool bulk = t->keyField >= 0 && !t->conditionBlock && !cdxState.pending.progressBlock && !d->shared &&
                      !d->events[5];
    if (bulk) {
      // A key that is one character field's bytes: taken from the records
      // read in runs, with no move, record event or expression per record.
      if ((*status = a->methods->GoCold(a))) return false;
      const uint32_t length = d->recordLength, offset = d->fieldOffsets[t->keyField];
      const uint16_t take = std::min<uint16_t>(a->fields[t->keyField].length, kl);
      // About 256 KB per read: records of 100 bytes give 2621 per run. A record longer than that
      // still gives a run of one.
      const uint32_t perRun = std::max<uint32_t>(1, (256u * 1024) / length);
      std::vector<uint8_t> run(size_t{perRun} * length);
      // The bytes after the field's part are padded once; the loop below rewrites only the first
      // `take` bytes and the record number.
      std::memset(item.data() + take, t->pad, kl - take);
      for (uint32_t first = 1; first <= records; first += perRun) {
        // The last run may be short. With 5000 records and 2621 per run, the second starts at 2622
        // and reads 2379.
        const uint32_t count = std::min(perRun, records - first + 1);
        if ((*status = DbfReadRecords(d, first, count, run.data()))) return false;
        for (uint32_t i = 0; i < count; ++i) {
          std::memcpy(item.data(), run.data() + size_t{i} * length + offset, take);
          const uint32_t n = first + i;
          std::memcpy(item.data() + kl, &n, 4);
          if (!sorter.Add(item.data())) SortOutOfMemory();
        }
        if (areas.poll) areas.poll();
      }
    }
    // The record-by-record path moves the table for each record, so that condition, key expression
    // and progress block all see it as current.
    for (uint32_t n = 1; !bulk && n <= records && !stopped; ++n) {
      if ((*status = cdxSuper.GoTo(a, n))) return false;
      if (ConditionHolds(t)) {
        if (!RecordKey(t, item.data())) FatalError(1240);
        std::memcpy(item.data() + kl, &n, 4);
        if (!sorter.Add(item.data())) SortOutOfMemory();
      }
      if (!Progress(&countdown)) stopped = true;
      // Polls once every 1024 records, not on each one.
      if (areas.poll && (n & 1023) == 0) areas.poll();
    }
  }
  if (cdxState.pending.progressBlock) {
    (void)cdxSuper.GoTo(a, 0);
    // A countdown of 1 forces one last call of the progress block, made after the move to record
    // 0. Its answer no longer affects the build.
    countdown = 1;
    (void)Progress(&countdown);
  }
  NodeImage out{*next, *next, {}};
  TreeWriter writer(t, out, widths);
  // A stopped build adds none of the items it gathered, so Finish lays down an empty root leaf and
  // the tag still has a tree that can be read.
  if (!stopped && sorter.Count()) {
    const uint8_t pad = t->pad;
    const uint8_t* previous = nullptr;
    (void)sorter.Walk([&](const uint8_t* k) -> int {
      // Equal keys arrive in record order, so a unique tag keeps the lowest record number. If
      // records 3, 7 and 9 share a key, only 3 is written.
      if (t->unique && previous && CompareKeys(pad, previous, k, kl) == 0) return 0;
      uint32_t record;
      std::memcpy(&record, k + kl, 4);
      writer.Add(k, record);
      previous = k;
      return 0;
    });
  }
  *root = writer.Finish();
  if (!out.bytes.empty() && !CdxWriteAt(t->file, out.start, out.bytes.data(), static_cast<uint32_t>(out.bytes.size())))
    return false;
  *next = out.next;
  return !stopped;
}

// The options set by CdxOrderCondition serve one order creation. The held blocks are released
// before the reset, which would otherwise lose the only pointers to them.
void ReleasePending() {
  auto& p = cdxState.pending;
  ReleaseHeld(p.conditionBlock);
  ReleaseHeld(p.progressBlock);
  p = CdxDriverState::Pending{};
}

// Stores the options for the next order. Whatever was pending is dropped first, so a call without
// parameters just clears them. A parameter of the wrong type is passed over and leaves its
// default.
uint16_t CdxOrderCondition(WorkArea*) {
  ReleasePending();
  auto& p = cdxState.pending;
  if (vm.pcount == 0) return 0;
  p.set = true;
  // Answers a held copy of block parameter `n`, or null if it is not a block. The copy belongs to
  // the pending state and is released by ReleasePending; the parameter handle is given back here.
  auto block = [](int n) -> Item* {
    if (!(ParamInfo(n) & PT_BLOCK)) return nullptr;
    ItemHandle h = ParamItem(n);
    Item* held = HoldCopy(h);
    (void)ItemRelease(h);
    return held;
  };
  if (ParamInfo(1) & PT_CHARACTER) p.conditionText.assign(ParamString(1), ParamLength(1));
  p.conditionBlock = block(2);
  p.progressBlock = block(5);
  // A negative interval becomes 0, which Progress and BuildTag both treat as 1: the block runs for
  // each record.
  if (ParamInfo(6) & PT_NUMERIC) p.interval = ParamLong(6) < 0 ? 0 : ParamLong(6);
  if (ParamInfo(11) & PT_LOGICAL) p.descending = ParamLogical(11);
  if (ParamInfo(13) & PT_LOGICAL) p.additive = ParamLogical(13);
  if (ParamInfo(15) & PT_LOGICAL) p.custom = ParamLogical(15);
  return 0;
}

bool WriteEmptyDirectory(CdxFile* f) {
  // Three nodes: the directory's header takes bytes 0 to 1023 and its empty root leaf starts at
  // 1024. The first tag header can therefore go at 1536.
  uint8_t block[3 * kNodeSize] = {};
  TagHeader h;
  h.root = 1024;
  // The directory is itself a tag whose keys are tag names, blank-padded to 10 bytes, and whose
  // record numbers are the file offsets of the tag headers.
  h.keyLength = 10;
  h.options = kOptDirectory | kOptCompound | kOptWritten;
  if (!EncodeTagHeader(h, block)) return false;
  EmptyLeaf(block + 2 * kNodeSize, kAttrRoot | kAttrLeaf, LeafWidths{});
  InitDirectory(f);
  return CdxWriteAt(f, 0, block, sizeof block);
}

namespace {

// Pads the file to a whole number of 1024-byte pairs, the spare node free.
void PadFile(CdxFile* f, uint32_t* end) {
  // If the trees end at 3584, one free node is written there and the end moves to 4096. An end
  // already on a 1024 boundary is left alone.
  if (*end % 1024 == 0) return;
  uint8_t zero[kNodeSize] = {};
  uint8_t head[4];
  if (!CdxReadAt(f, 4, head, 4)) return;
  // The spare node goes to the front of the free list: it takes over the old head as its
  // successor, in the layout FreeNode uses.
  PutU32(zero + 4, GetU32(head));
  PutU32(zero + 8, kNoNode);
  // The node is written before the head points to it, so a failed write leaves the old free list
  // intact.
  if (!CdxWriteAt(f, *end, zero, kNodeSize)) return;
  PutU32(head, *end);
  (void)CdxWriteAt(f, 4, head, 4);
  *end += kNodeSize;
}

bool InsertName(DbfArea* d, CdxFile* f, const CdxTag* t) {
  CdxTag& dir = f->directory;
  CdxSpan span(d, f);
  if (!span.ok()) return false;
  // The key area is blanked first so that a short name leaves nothing of the previous key behind
  // it. Names made by CdxOrderCreate are at most 10 bytes and fit.
  std::memset(dir.insertKey.data(), ' ', 10);
  std::memcpy(dir.insertKey.data(), t->name, std::strlen(t->name));
  return InsertCdxKey(&dir, t->headerOffset);
}

// Called after BuildTag, because the root offset stored here is known only once the tree is
// finished.
bool WriteHeader(CdxFile* f, const CdxTag* t) {
  TagHeader h;
  h.root = t->root;
  h.keyLength = t->keyLength;
  h.options = kOptWritten | kOptCompound | (t->unique ? kOptUnique : 0) | (t->custom ? kOptCustom : 0) |
              (t->conditionBlock && !t->conditionText.empty() ? kOptCondition : 0);
  h.descending = t->descending;
  h.keyText = t->keyText;
  h.conditionText = t->conditionText;
  uint8_t block[2 * kNodeSize];
  return EncodeTagHeader(h, block) && CdxWriteAt(f, t->headerOffset, block, sizeof block);
}

// The table's directory and name without its extension. The production index takes its file name
// from this.
std::string TableBaseName(DbfArea* d) {
  std::string name = d->fileName ? d->fileName : "";
  char dir[kFilePartSize] = "", part[kFilePartSize] = "";
  SplitFileName(name, nullptr, dir, part, nullptr);
  return std::string(dir) + part;
}

// Byte 28 of the table header tells CdxOpen to open the production index. In exclusive use the
// header is only marked dirty; in shared use the byte is also written to the file at once.
void SetProductionFlag(DbfArea* d) {
  if (d->header[28] == 1) return;
  d->header[28] = 1;
  d->base.methods == nullptr ? (void)0 : (void)0;
  d->headerDirty = 1;
  if (d->shared && d->tableFile != kNoFile) {
    const uint8_t one = 1;
    if (FileSeek(d->tableFile, 28, 0) != kFileFailed32 && FileWrite(d->tableFile, &one, 1) == 1)
      (void)FileFlush(d->tableFile);
  }
}

// The handler's answer to an error raised here: a BREAK (or any other
// answer) goes back to the caller as it came; default (0) still fails.
uint16_t Answered(uint16_t status) { return status ? status : 2; }

// Each early exit of CdxOrderCreate passes through here, so options set for a failed order cannot
// leak into the next one.
uint16_t Stop(uint16_t status) {
  ReleasePending();
  return status;
}

}  // namespace

// Creates a tag in three stages: the definition is checked by evaluating key and condition, the
// file is found or created, then tree, directory entry and header are written. The tag joins the
// file's list only after all of that has succeeded.
uint16_t CdxOrderCreate(WorkArea* a, void* raw) {
  DbfArea* d = Dbf(a);
  auto* args = static_cast<OrderCreateArgs*>(raw);
  if (uint16_t status = a->methods->GoCold(a)) return Stop(status);
  const std::string table = TableBaseName(d);
  bool production = !args->bagName || !args->bagName[0];
  if (!production) {
    char ext[kFilePartSize] = "";
    SplitFileName(args->bagName, nullptr, nullptr, nullptr, ext);
    std::string e(ext);
    UpperCopy(e.data(), e.data(), e.size());
    // Naming the table's own bag, with no extension or with .CDX in any case, means the same as
    // naming none: the production index is used.
    production = BagNameOf(args->bagName) == BagNameOf(table.c_str()) && (e.empty() || e == ".CDX");
  }
  if (!args->orderName || !args->orderName[0]) {
    const char* text = "Indices IDX no soportados.";
    platform::ShowNotice("szMsg", text, std::strlen(text), platform::kStyleTaskModal);
    return Stop(1);
  }
  auto& p = cdxState.pending;
  // Unless the order is additive, the orders already open are closed before the new one is made.
  if (!p.additive)
    if (uint16_t status = a->methods->OrderListClear(a)) return Stop(status);
  CdxTag* t = new CdxTag;
  // Failure exit for the stage before a file is involved: releases the unfinished tag and the
  // pending options. `drop` below adds the file to this.
  auto fail = [&](uint16_t status) {
    ReleaseTag(t);
    return Stop(status);
  };
  if (args->keyText && (args->keyText->type & TY_STRING))
    t->keyText.assign(StringBytes(*args->keyText), args->keyText->StringLength());
  if (uint16_t status = RefuseMacroKey(a, "DBFCDX", args->bagName, t->keyText)) return fail(status);
  t->keyBlock = args->keyBlock && args->keyBlock->type == TY_BLOCK ? HoldCopy(args->keyBlock) : CompileHeld(d, t->keyText);
  if (!t->keyBlock) return fail(2);
  // The key is evaluated once at record 0, just to learn the type and length of its result.
  if (uint16_t status = cdxSuper.GoTo(a, 0)) return fail(status);
  if (!EvalInArea(d, t->keyBlock)) return fail(2);
  const Item value = ReturnSlot();
  t->keyLength = KeyLengthOf(value);
  t->keyType = (value.type & TY_STRING) ? uint16_t{TY_STRING} : value.type;
  // Numbers and dates pad with zero, other types with blanks. BuildTag also picks the sort from
  // this: a pad other than a blank adds kSortBytes.
  t->pad = (value.type == TY_INTEGER || value.type == TY_DOUBLE || value.type == TY_DATE) ? uint8_t{0} : uint8_t{' '};
  if (t->keyLength == 0) {
    const std::string bag = BagNameOf(production ? table.c_str() : args->bagName);
    return fail(Answered(CdxRaise(d, 34, 1026, bag.c_str())));
  }
  t->keyField = -1;
  // Looks for a character field whose name is the whole key text, ignoring case and trailing
  // blanks. "name " finds NAME, while "UPPER(NAME)" leaves keyField at -1 and rules out the
  // run-wise build.
  for (uint16_t i = 0; i < d->base.fieldCount; ++i) {
    std::string name = t->keyText;
    UpperCopy(name.data(), name.data(), name.size());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const FieldDef& fd = d->base.fields[i];
    if (fd.type == TY_STRING && name == fd.Name()->Name()) t->keyField = i;
  }
  // A condition counts only when its text is given; a block without text is ignored. It must yield
  // a logical value at record 0.
  if (!p.conditionText.empty()) {
    t->conditionText = p.conditionText;
    t->conditionBlock = p.conditionBlock ? HoldCopy(p.conditionBlock) : CompileHeld(d, t->conditionText);
    if (!t->conditionBlock || !EvalInArea(d, t->conditionBlock) || ReturnSlot().type != TY_LOGICAL) return fail(2);
  }
  // Both texts, each with one extra byte, must fit one 512-byte node: 300 and 210 characters just
  // do, 300 and 211 do not.
  if (t->keyText.size() + 1 + t->conditionText.size() + 1 > kNodeSize) return fail(Answered(CdxRaise(d, 34, 1026, args->orderName)));
  std::string fileName = production ? table : std::string(args->bagName);
  {
    char ext[kFilePartSize] = "";
    SplitFileName(fileName, nullptr, nullptr, nullptr, ext);
    if (!ext[0]) fileName += ".cdx";
  }
  const std::string bag = BagNameOf(fileName.c_str());
  std::string tagName(args->orderName);
  if (tagName.size() > 10) tagName.resize(10);
  UpperCopy(tagName.data(), tagName.data(), tagName.size());
  std::snprintf(t->name, sizeof t->name, "%s", tagName.c_str());
  t->unique = args->unique;
  t->descending = p.descending;
  t->custom = p.custom;
  t->currentKey.assign(t->keyLength, t->pad);
  // All key buffers start at full key length filled with the pad, so later code can copy into them
  // without resizing.
  t->workKey = t->insertKey = t->hotKey = t->currentKey;

  // The file: open already, opened now, or created.
  int listed = -1;
  for (unsigned i = 0; i < d->orderCount; ++i)
    if (bag == FileAt(d, i)->bagName) listed = static_cast<int>(i);
  CdxFile* f = listed >= 0 ? FileAt(d, static_cast<unsigned>(listed)) : nullptr;
  bool fresh = false;
  if (!f) {
    CdxFile* opened = nullptr;
    ErrorInfo probe;
    // The file is not open in this area. This open only tests whether it exists; OpenCdxFile then
    // opens it properly.
    FileHandle h = OpenWithSearch(fileName.c_str(), ".cdx", kOpenUseSettings, nullptr, &probe);
    if (h != kNoFile) {
      (void)FileClose(h);
      if (OpenCdxFile(d, fileName, bag.c_str(), false, &opened) == 0) f = opened;
    }
  }
  int replaced = -1;
  if (f)
    for (size_t i = 0; i < f->tags.size(); ++i)
      if (tagName == f->tags[i]->name) replaced = static_cast<int>(i);
  // Replacing the only tag of a file leaves nothing worth keeping, so the file is let go and
  // created anew below instead of growing by another tree.
  if (f && replaced >= 0 && f->tags.size() == 1) {
    if (listed >= 0) {
      for (unsigned i = static_cast<unsigned>(listed); i + 1 < d->orderCount; ++i) d->orders[i] = d->orders[i + 1];
      d->orders[--d->orderCount] = nullptr;
      if (d->controllingOrder > d->orderCount) d->controllingOrder = d->orderCount;
      // The file has left the order list, so the new one is appended to it later like any other.
      listed = -1;
    }
    ReleaseCdxFile(f);
    f = nullptr;
    replaced = -1;
  }
  uint32_t next;
  if (!f) {
    FileHandle h = kNoFile;
    // Status 1 from the error handler means try again, with the attempt number passed along. Any
    // other answer ends the creation, 0 becoming 2.
    for (uint16_t tries = 1;; ++tries) {
      ErrorInfo info;
      h = OpenWithSearch(fileName.c_str(), ".cdx", 0x1182, nullptr, &info);
      if (h != kNoFile) break;
      const uint16_t status = CdxRaise(d, 20, 1006, fileName.c_str(), EF_RETRY | EF_DEFAULT, info.osCode, tries);
      if (status != 1) return fail(status ? status : 2);
    }
    f = new CdxFile;
    f->area = d;
    f->handle = h;
    f->shared = d->shared;
    f->fullName = fileName.substr(0, 259);
    std::snprintf(f->bagName, sizeof f->bagName, "%s", bag.c_str());
    TrackFile(d, f->handle, f->fullName);
    fresh = true;
    if (!WriteEmptyDirectory(f)) {
      ReleaseCdxFile(f);
      return fail(Answered(CdxRaise(d, 24, 1011, fileName.c_str())));
    }
    if (production) SetProductionFlag(d);
    // The directory fills bytes 0 to 1535, the tag header takes the next 1024, and the tree starts
    // at 2560.
    t->headerOffset = 1536;
    next = 2560;
  } else if (replaced >= 0) {
    // A replaced tag keeps its header offset, so its directory entry stays valid and no name is
    // inserted. The new tree goes at the end of the file, rounded up to a node: a size of 5000
    // gives 5120.
    t->headerOffset = f->tags[static_cast<size_t>(replaced)]->headerOffset;
    next = static_cast<uint32_t>((f->size + kNodeSize - 1) / kNodeSize * kNodeSize);
  } else {
    t->headerOffset = static_cast<uint32_t>((f->size + kNodeSize - 1) / kNodeSize * kNodeSize);
    next = t->headerOffset + 1024;
  }
  t->file = f;
  // Failure exit once a file is involved. A file in the order list is kept because the area still
  // owns it; one opened or created here is released.
  auto drop = [&](uint16_t status) {
    if (listed < 0 && f) ReleaseCdxFile(f);
    return fail(status);
  };
  {
    // Writing an empty header first makes the file reach up to the tree's start. The real header
    // replaces it when the root is known.
    uint8_t zero[2 * kNodeSize] = {};
    if (!CdxWriteAt(f, t->headerOffset, zero, sizeof zero)) return drop(Answered(CdxRaise(d, 24, 1011, fileName.c_str())));
  }
  uint16_t status = 0;
  const bool built = BuildTag(d, t, &next, &t->root, &status);
  if (status) return drop(status);
  (void)built;
  // Padding must come before InsertName, which can allocate nodes from the free list or at the end
  // of the file.
  PadFile(f, &next);
  if (replaced < 0 && !InsertName(d, f, t)) return drop(Answered(ReportFault(d, f)));
  if (!WriteHeader(f, t)) return drop(Answered(CdxRaise(d, 24, 1011, fileName.c_str())));
  if (f->shared) (void)FileFlush(f->handle);
  if (listed < 0) {
    if (d->orderCount >= kMaxFiles) {
      const uint16_t s = CdxRaise(d, 31, 1027, bag.c_str());
      return drop(s ? s : 2);
    }
    d->orders[d->orderCount++] = f;
    // The first file opened becomes the controlling one. The number counts from 1, and 0 means
    // natural order.
    if (d->controllingOrder == 0) d->controllingOrder = 1;
  }
  if (replaced >= 0) {
    // The old tag object goes only now, when the new tree and header are written and nothing more
    // can fail in building them.
    ReleaseTag(f->tags[static_cast<size_t>(replaced)]);
    f->tags[static_cast<size_t>(replaced)] = t;
    f->current = static_cast<uint16_t>(replaced);
  } else {
    f->tags.push_back(t);
    f->current = static_cast<uint16_t>(f->tags.size() - 1);
  }
  (void)fresh;
  NoteIndexCreated(f->fullName);
  ReleasePending();
  return a->methods->GoTop(a);
}

uint16_t CdxOrderDestroy(WorkArea* a, void* raw) {
  DbfArea* d = Dbf(a);
  auto* info = static_cast<OrderInfoArgs*>(raw);
  if (!ControllingTag(d) || !info) return 0;
  unsigned fi = 0, ti = 0;
  if (!ResolveOrder(d, info->bagName, info->orderSpec, &fi, &ti)) return 0;
  CdxFile* f = FileAt(d, fi);
  CdxTag* t = f->tags[ti];
  // Removing the last tag removes the whole file. Its name is copied first because `f` is gone
  // after the release.
  if (f->tags.size() == 1) {
    const std::string name = f->fullName;
    ReleaseCdxFile(f);
    (void)FileDelete(name.c_str());
    for (unsigned i = fi; i + 1 < d->orderCount; ++i) d->orders[i] = d->orders[i + 1];
    d->orders[--d->orderCount] = nullptr;
    const unsigned removed = fi + 1;
    // controllingOrder counts from 1. With file 2 removed, 3 becomes 2 and 2 becomes 1; removing
    // file 1 while it controls leaves 0, no order.
    if (d->controllingOrder > removed) --d->controllingOrder;
    else if (d->controllingOrder == removed) d->controllingOrder = static_cast<uint16_t>(removed - 1);
    return 0;
  }
  {
    // The inner block ends the span, and so writes the changed directory nodes, before the tag
    // object is released.
    CdxSpan span(d, f);
    if (!span.ok()) return 0;
    CdxTag& dir = f->directory;
    uint32_t r = Descend(&dir, nullptr, 0, kFirst, 0);
    // Bounds the walk, so that a damaged chain of leaves linked in a circle cannot loop forever. A
    // 5120-byte file allows 10 * 64 + 16 = 656 steps.
    const uint64_t limit = f->size / kNodeSize * 64 + 16;
    for (uint64_t n = 0; r && n < limit; ++n) {
      // Directory entries carry the tag's header offset as their record number, which identifies
      // the entry without comparing names.
      if (r == t->headerOffset) {
        // Re-descend to the entry itself so that the stack is complete.
        std::vector<uint8_t> key = dir.currentKey;
        if (Descend(&dir, key.data(), 10, kKeyRecord, r) == r) (void)DeleteCdxKey(&dir);
        break;
      }
      r = Step(&dir, 1);
    }
  }
  f->tags.erase(f->tags.begin() + ti);
  ReleaseTag(t);
  // Keeps `current` within the shortened list and on the same tag when an earlier one was removed:
  // of three tags with 2 current, removing 0 makes it 1.
  if (f->current >= f->tags.size()) f->current = static_cast<uint16_t>(f->tags.size() - 1);
  else if (f->current > ti) --f->current;
  return ReportFault(d, f);
}

// Writes each open file again from the start: empty directory, then header and tree of each tag
// one after another, then the names. Old nodes are overwritten, not reused.
uint16_t CdxOrderListRebuild(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return Stop(status);
  for (unsigned i = 0; i < d->orderCount; ++i) {
    CdxFile* f = FileAt(d, i);
    if (!WriteEmptyDirectory(f)) return Stop(Answered(CdxRaise(d, 24, 1011, f->fullName.c_str())));
    uint32_t at = 1536;
    for (CdxTag* t : f->tags) {
      // The remembered position refers to nodes that are about to be overwritten.
      ForgetPosition(t);
      t->headerOffset = at;
      uint8_t zero[2 * kNodeSize] = {};
      if (!CdxWriteAt(f, at, zero, sizeof zero)) return Stop(Answered(CdxRaise(d, 24, 1011, f->fullName.c_str())));
      uint32_t next = at + 1024;
      uint16_t status = 0;
      (void)BuildTag(d, t, &next, &t->root, &status);
      if (status) return Stop(status);
      if (!WriteHeader(f, t)) return Stop(Answered(CdxRaise(d, 24, 1011, f->fullName.c_str())));
      // The next header follows directly after this tag's last node, so no gap is left between
      // tags.
      at = next;
    }
    PadFile(f, &at);
    if (FileSeek(f->handle, at, 0) == kFileFailed32 || FileWrite(f->handle, "", 0) != 0)
      return Stop(Answered(CdxRaise(d, 24, 1011, f->fullName.c_str())));
    // Set by hand because CdxWriteAt only ever raises the size, and a rebuilt file can be shorter
    // than before.
    f->size = at;
    f->written = true;
    // Names go in after the size is settled, since an insertion that splits a node may allocate at
    // f->size and must not land inside a tree.
    for (CdxTag* t : f->tags)
      if (!InsertName(d, f, t)) return Stop(Answered(ReportFault(d, f)));
  }
  ReleasePending();
  return a->methods->GoTop(a);
}

// --- Table methods ------------------------------------------------------------------

uint16_t CdxOpen(WorkArea* a, OpenInfo* info) {
  if (uint16_t status = cdxSuper.Open(a, info)) return status;
  DbfArea* d = Dbf(a);
  // Without the production mark in the header there is no index to open along with the table.
  if (d->header[28] != 1) return 0;
  const std::string name = TableBaseName(d) + ".cdx";
  Item item{};
  MakeString(item, name.data(), static_cast<uint32_t>(name.size()));
  HeldItem hold(&item);
  // A production file that failed and whose error was defaulted leaves the
  // table open without orders; any other failure closes the table.
  const uint16_t status = a->methods->OrderListAdd(a, hold.get());
  if (status == 0 || status == 2) return 0;
  (void)a->methods->Close(a);
  return status;
}

uint16_t CdxClose(WorkArea* a) {
  // The orders are closed before the table they belong to. Both steps run even if the first fails,
  // and the first error is the one reported.
  const uint16_t status = a->methods->OrderListClear(a);
  const uint16_t s = cdxSuper.Close(a);
  return status ? status : s;
}

uint16_t CdxFlush(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = cdxSuper.Flush(a)) return status;
  for (unsigned i = 0; i < d->orderCount; ++i) {
    CdxFile* f = FileAt(d, i);
    // Only files written since their last flush are flushed; CdxWriteAt sets the mark again on the
    // next write.
    if (f->written) {
      (void)FileFlush(f->handle);
      f->written = false;
    }
  }
  return 0;
}

uint16_t CdxPack(WorkArea* a) {
  if (uint16_t status = cdxSuper.Pack(a)) return status;
  // Packing renumbers records, which makes the record numbers in every tag stale, so all tags are
  // built again.
  return a->methods->OrderListRebuild(a);
}

uint16_t CdxZap(WorkArea* a) {
  if (uint16_t status = cdxSuper.Zap(a)) return status;
  // With no records left, each rebuilt tag comes out as a single empty leaf.
  return a->methods->OrderListRebuild(a);
}

uint16_t CdxSort(WorkArea* a, void* info) {
  DbfArea* d = Dbf(a);
  const uint16_t saved = d->controllingOrder;
  // The inherited sort runs without a controlling order; the number is put back afterwards,
  // whatever the result.
  d->controllingOrder = 0;
  const uint16_t status = cdxSuper.Sort(a, info);
  d->controllingOrder = saved;
  // The sort may have moved the table, so the tag's remembered position can no longer be relied
  // on.
  if (CdxTag* t = ControllingTag(d)) ForgetPosition(t);
  return status;
}

}  // namespace xrt
