// The compound files of a work area: opening a file and its directory,
// closing, choosing the controlling tag and the order information codes.
#include <algorithm>
#include <cstring>

#include "cdx/internal.h"
#include "core/stack.h"
#include "rdd/rdd.h"
#include "rtl/collate.h"

namespace xrt {

// Opens compound index files into CdxFile records, keeps them in the area's orders array, and
// selects and describes their tags. CdxOrderListAdd calls OpenCdxFile, where ReadDirectory walks
// the directory as if it were a tag and LoadTag fills one CdxTag per entry. The choice of order is
// split in two: controllingOrder is a 1-based file number with 0 for none, and each file's current
// is a 0-based tag index. ResolveOrder turns a caller's bag and order into those indexes. Methods
// that change the order or the keys call GoCold first, and stop if it fails, except that clearing
// the list goes on.
uint16_t CdxRaise(DbfArea* d, uint16_t genCode, uint16_t subCode, const char* filename, uint16_t flags,
                  uint16_t osCode, uint16_t tries) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.flags = flags;
  info.osCode = osCode;
  info.filename = filename;
  info.tries = tries;
  info.subSystem = "DBFCDX";
  return AreaError(&d->base, info);
}

std::string BagNameOf(const char* fileName) {
  char name[kFilePartSize] = "";
  SplitFileName(fileName ? fileName : "", nullptr, nullptr, name, nullptr);
  std::string bag(name);
  // bagName has room for ten characters and a terminator, so CUSTOMERINDEX.CDX becomes CUSTOMERIN.
  // Lookups compare this shortened form, so names that share their first ten characters count as
  // the same bag.
  if (bag.size() > 10) bag.resize(10);
  UpperCopy(bag.data(), bag.data(), bag.size());
  return bag;
}

// Compile leaves its block in the area's result item, which the next evaluation may replace, so a
// held copy is returned. The caller owns it and must give it to ReleaseHeld.
Item* CompileHeld(DbfArea* d, const std::string& text) {
  if (text.size() > 256) return nullptr;
  if (d->base.methods->Compile(&d->base, text.c_str())) return nullptr;
  if (d->base.result->type != TY_BLOCK) return nullptr;
  return HoldCopy(d->base.result);
}

// A key or condition read from the file: restricted unless this process
// made the file; a refusal is kept in the file for the open to report.
Item* CompileStoredHeld(DbfArea* d, CdxFile* f, const std::string& text) {
  if (text.size() > 256) return nullptr;
  std::string refused;
  if (CompileStored(&d->base, text, f->fullName, &refused)) {
    // Just the first refusal is kept. OpenCdxFile uses it to raise the refused-key error instead
    // of the corruption error.
    if (!refused.empty() && f->refused.empty()) f->refused = refused;
    return nullptr;
  }
  if (d->base.result->type != TY_BLOCK) return nullptr;
  return HoldCopy(d->base.result);
}

void ReleaseTag(CdxTag* t) {
  ReleaseHeld(t->keyBlock);
  ReleaseHeld(t->conditionBlock);
  ReleaseHeld(t->topScope);
  ReleaseHeld(t->bottomScope);
  delete t;
}

// Sets the directory up as an ordinary tag with ten-byte blank-padded keys, so Descend and Step
// can walk it. The root at 1024 is the third node, right after the two-node header; ReadDirectory
// replaces it with the root stored in the file.
void InitDirectory(CdxFile* f) {
  CdxTag& dir = f->directory;
  dir.file = f;
  dir.keyLength = 10;
  dir.pad = ' ';
  dir.root = 1024;
  dir.keyType = TY_STRING;
  dir.currentKey.assign(10, ' ');
  dir.workKey = dir.insertKey = dir.hotKey = dir.currentKey;
}

// Frees the file with its tags, but hands the cached node records to the driver-wide pool for
// reuse. The orders slot is not touched, so a caller releasing a listed file must clear that slot
// itself, as CdxOrderListClear does.
void ReleaseCdxFile(CdxFile* f) {
  if (!f) return;
  if (f->handle != kNoFile) {
    if (f->written) (void)FileFlush(f->handle);
    (void)FileClose(f->handle);
  }
  for (CdxTag* t : f->tags) ReleaseTag(t);
  for (CdxCachedNode* n : f->cacheList) cdxState.pool.push_back(n);
  delete f;
}

namespace {

// The field index of a bare character-field name, else -1.
int KeyFieldOf(DbfArea* d, const std::string& text) {
  // Blanks around the name are ignored, but the rest must be a field name and nothing more: an
  // expression such as UPPER(NAME) matches no field and gives -1.
  std::string name = text;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty() || name.size() > 10) return -1;
  UpperCopy(name.data(), name.data(), name.size());
  for (uint16_t i = 0; i < d->base.fieldCount; ++i) {
    const FieldDef& f = d->base.fields[i];
    if (f.type == TY_STRING && std::strcmp(f.Name()->Name(), name.c_str()) == 0) return i;
  }
  return -1;
}

// Fills a tag record from its header block; false when it is unusable.
bool LoadTag(DbfArea* d, CdxFile* f, CdxTag* t, uint32_t headerOffset, const uint8_t* key) {
  uint8_t block[2 * kNodeSize];
  TagHeader h;
  // A tag header takes two nodes and cannot lie below 1536, where the file header and the initial
  // directory root end. The sum is made in 64 bits because an offset of 0xFFFFFE00 plus 1024 would
  // wrap to 512 in 32 bits and pass the size check.
  if (headerOffset % kNodeSize || headerOffset < 3 * kNodeSize || uint64_t{headerOffset} + 2 * kNodeSize > f->size ||
      !CdxReadAt(f, headerOffset, block, sizeof block) || !DecodeTagHeader(block, h))
    return false;
  if (h.root % kNodeSize || uint64_t{h.root} + kNodeSize > f->size) return false;
  t->file = f;
  t->headerOffset = headerOffset;
  t->root = h.root;
  t->keyLength = h.keyLength;
  t->options = h.options;
  t->unique = h.options & kOptUnique;
  t->custom = h.options & kOptCustom;
  t->descending = h.descending;
  t->keyText = h.keyText;
  t->conditionText = h.conditionText;
  // Directory keys are blank-padded to ten bytes; the padding is cut so that names compare equal
  // to what ResolveOrder is given.
  size_t n = 10;
  while (n && key[n - 1] == ' ') --n;
  std::memcpy(t->name, key, n);
  t->name[n] = 0;
  UpperCopy(t->name, t->name, n);
  t->keyBlock = CompileStoredHeld(d, f, t->keyText);
  // The header does not give the key's type, so the key is evaluated once on the current record to
  // learn it.
  if (!t->keyBlock || !EvalInArea(d, t->keyBlock)) return false;
  // This refers to the return slot, which evaluating the condition below overwrites; everything
  // needed from the key's value must be taken before that.
  const Item& v = ReturnSlot();
  t->keyType = (v.type & TY_STRING) ? uint16_t{TY_STRING} : v.type;
  // The pad byte also selects the ordering: CompareKeys uses collation for blank-padded tags and
  // plain byte order for the others.
  t->pad = (v.type == TY_INTEGER || v.type == TY_DOUBLE || v.type == TY_DATE) ? uint8_t{0} : uint8_t{' '};
  // A character key may be shorter or longer than the stored length on a given record, so its
  // length is not compared. For other types the length follows from the type and must match the
  // header.
  if (!(v.type & TY_STRING) && KeyLengthOf(v) != t->keyLength) return false;
  if (KeyLengthOf(v) == 0 && !(v.type & TY_STRING)) return false;
  t->keyField = KeyFieldOf(d, t->keyText);
  if (!t->conditionText.empty()) {
    t->conditionBlock = CompileStoredHeld(d, f, t->conditionText);
    if (!t->conditionBlock || !EvalInArea(d, t->conditionBlock) || ReturnSlot().type != TY_LOGICAL) return false;
  }
  // The key buffers are sized once here, because later code writes keyLength bytes straight
  // through their data pointers.
  t->currentKey.assign(t->keyLength, t->pad);
  t->workKey = t->insertKey = t->hotKey = t->currentKey;
  return true;
}

// Reads the directory into tag records; false when it is unusable.
bool ReadDirectory(DbfArea* d, CdxFile* f) {
  uint8_t header[kNodeSize];
  if (f->size < 3 * kNodeSize || !CdxReadAt(f, 0, header, kNodeSize)) return false;
  InitDirectory(f);
  f->directory.root = GetU32(header);
  // The directory must have ten-byte keys, the length InitDirectory assumed when sizing its
  // buffers.
  if (GetU16(header + 12) != 10 || f->directory.root % kNodeSize || f->directory.root == 0) return false;
  CdxTag& dir = f->directory;
  // The record number of a directory entry is the offset of that tag's header, and its key is the
  // tag name.
  uint32_t r = Descend(&dir, nullptr, 0, kFirst, 0);
  const uint64_t limit = f->size / kNodeSize;
  // Damaged sibling links could make the walk circle for ever. A file cannot hold more tags than
  // nodes, so a 10240-byte file, with 20 nodes, is given up at n = 21.
  for (uint64_t n = 0; r; ++n) {
    if (n > limit) return false;
    CdxTag* t = new CdxTag;
    // The tag joins the list before it is loaded, so that ReleaseCdxFile also frees one whose
    // loading fails halfway.
    f->tags.push_back(t);
    if (!LoadTag(d, f, t, r, dir.currentKey.data())) return false;
    r = Step(&dir, 1);
  }
  // Reaching the end of the walk does not prove the directory was read whole; a damaged node met
  // on the way still refuses the file.
  if (f->fault) return false;
  // The walk delivers tags in name order, but tag numbers follow the header's place in the file.
  // If A has its header at 4096 and B at 1536, B becomes tag 1.
  std::stable_sort(f->tags.begin(), f->tags.end(),
                   [](const CdxTag* x, const CdxTag* y) { return x->headerOffset < y->headerOffset; });
  return true;
}

}  // namespace

uint16_t OpenCdxFile(DbfArea* d, const std::string& fullName, const char* bag, bool retry, CdxFile** out) {
  *out = nullptr;
  uint16_t mode = 0x1080 | (d->shared ? kOpenShared : kOpenDenyRead) | (d->readOnly ? 0 : kOpenReadWrite);
  FileHandle h = kNoFile;
  // With retry set, a failed open raises an error, and an answer of 1 tries again with a higher
  // count. An answer of 0 is turned into 2, since the file is still not open and the caller must
  // not take it for success. Without retry the method fails quietly with 2.
  for (uint16_t tries = 1;; ++tries) {
    ErrorInfo info;
    h = OpenWithSearch(fullName.c_str(), ".cdx", mode, nullptr, &info);
    if (h != kNoFile || !retry) break;
    const uint16_t status = CdxRaise(d, 21, 1003, fullName.c_str(), EF_RETRY | EF_DEFAULT, info.osCode, tries);
    if (status != 1) return status ? status : 2;
  }
  if (h == kNoFile) return 2;
  CdxFile* f = new CdxFile;
  f->area = d;
  f->handle = h;
  f->shared = d->shared;
  f->fullName = fullName.substr(0, 259);
  std::snprintf(f->bagName, sizeof f->bagName, "%s", bag);
  const uint32_t size = FileSeek(h, 0, 2);
  // A failed seek is taken as size 0, which is below the three nodes ReadDirectory asks for.
  f->size = size == kFileFailed32 ? 0 : size;
  bool ok;
  {
    CdxSpan span(d, f);
    if (!span.ok()) {
      ReleaseCdxFile(f);
      return 1;
    }
    ok = ReadDirectory(d, f);
  }
  if (!ok) {
    // Both texts are copied because the release deletes f before the error is raised.
    const std::string name = f->fullName;
    const std::string refused = f->refused;
    ReleaseCdxFile(f);
    if (!refused.empty()) {
      const uint16_t status = RaiseRefusedKey(&d->base, "DBFCDX", name, refused);
      return status ? status : 2;
    }
    const uint16_t status = CdxRaise(d, 32, 1012, name.c_str());
    return status ? status : 2;
  }
  f->fault = false;
  TrackFile(d, f->handle, f->fullName);
  *out = f;
  return 0;
}

uint16_t CdxOrderListAdd(WorkArea* a, const Item* name) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (!name || !(name->type & TY_STRING)) return 0;
  std::string full(StringBytes(*name), name->StringLength());
  while (!full.empty() && full.back() == ' ') full.pop_back();
  const std::string bag = BagNameOf(full.c_str());
  // A bag that is already open is not opened again; it just becomes the controlling file. Only the
  // bag name is compared, so the path and extension given play no part.
  for (unsigned i = 0; i < d->orderCount; ++i)
    if (bag == FileAt(d, i)->bagName) {
      d->controllingOrder = static_cast<uint16_t>(i + 1);
      return a->methods->GoTop(a);
    }
  char ext[kFilePartSize] = "";
  SplitFileName(full, nullptr, nullptr, nullptr, ext);
  if (!ext[0]) full += ".cdx";
  if (full.size() > 259) full.resize(259);
  CdxFile* f = nullptr;
  if (uint16_t status = OpenCdxFile(d, full, bag.c_str(), true, &f)) return status;
  if (d->orderCount >= kMaxFiles) {
    ReleaseCdxFile(f);
    return CdxRaise(d, 31, 1027, full.c_str());
  }
  d->orders[d->orderCount++] = f;
  // The first file opened takes control, with its first tag current; later files leave the chosen
  // order as it is.
  if (d->controllingOrder == 0) d->controllingOrder = 1;
  return a->methods->GoTop(a);
}

uint16_t CdxOrderListClear(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (d->orderCount == 0) return 0;
  // The files are closed even when the record cannot be written (a damaged
  // file refusing its key change): dropped unclosed, their handles and
  // memory would stay taken for the life of the process.
  const uint16_t status = a->methods->GoCold(a);
  while (d->orderCount) {
    ReleaseCdxFile(FileAt(d, d->orderCount - 1u));
    d->orders[--d->orderCount] = nullptr;
  }
  d->controllingOrder = 0;
  return status;
}

// Without a bag name the controlling file is meant, and without an order that file's current tag.
// Numbers count from 1 within the one file, so 3 gives index 2, while zero or less keeps the
// current tag. The outputs are written only on success.
bool ResolveOrder(DbfArea* d, const Item* bag, const Item* spec, unsigned* file, unsigned* tag) {
  unsigned fi;
  if (bag && (bag->type & TY_STRING) && bag->StringLength()) {
    const std::string want = BagNameOf(std::string(StringBytes(*bag), bag->StringLength()).c_str());
    fi = d->orderCount;
    for (unsigned i = 0; i < d->orderCount; ++i)
      if (want == FileAt(d, i)->bagName) fi = i;
    if (fi == d->orderCount) return false;
  } else {
    if (d->controllingOrder == 0) return false;
    fi = d->controllingOrder - 1u;
  }
  if (fi >= d->orderCount) return false;
  CdxFile* f = FileAt(d, fi);
  unsigned ti = f->current;
  if (spec && (spec->type & TY_STRING)) {
    std::string want(StringBytes(*spec), spec->StringLength());
    if (want.size() > 10) want.resize(10);
    UpperCopy(want.data(), want.data(), want.size());
    // Starting at the tag count makes an unknown name fail the range check below.
    ti = static_cast<unsigned>(f->tags.size());
    for (unsigned i = 0; i < f->tags.size(); ++i)
      if (want == f->tags[i]->name) ti = i;
  } else if (spec && spec->IsNumeric()) {
    const int32_t n = IntOf(*spec);
    if (n > 0) ti = static_cast<unsigned>(n - 1);
  }
  if (ti >= f->tags.size()) return false;
  *file = fi;
  *tag = ti;
  return true;
}

uint16_t CdxOrderListFocus(WorkArea* a, void* raw) {
  DbfArea* d = Dbf(a);
  auto* info = static_cast<OrderInfoArgs*>(raw);
  if (d->orderCount == 0) {
    if (info && info->value) MakeString(*info->value, "", 0);
    return 0;
  }
  CdxTag* old = ControllingTag(d);
  // The old tag's name is answered before anything changes, so the caller gets it even when the
  // request finds no order.
  if (info && info->value) MakeString(*info->value, old ? old->name : "", old ? std::strlen(old->name) : 0);
  if (!info) return 0;
  const Item* spec = info->orderSpec;
  // Order number 0 returns to the table's natural order; the files stay open.
  if (spec && spec->IsNumeric() && IntOf(*spec) == 0) {
    if (uint16_t status = a->methods->GoCold(a)) return status;
    d->controllingOrder = 0;
    return 0;
  }
  unsigned fi = 0, ti = 0;
  const bool hasBag = info->bagName && (info->bagName->type & TY_STRING) && info->bagName->StringLength();
  bool found = ResolveOrder(d, info->bagName, spec, &fi, &ti);
  // With no controlling order ResolveOrder would refuse a request without a bag name. File 1 is
  // made controlling just for the lookup, then the old value is put back, so that a failure
  // further down leaves the focus unchanged.
  if (!found && !hasBag && d->controllingOrder == 0 && spec) {
    const uint16_t saved = d->controllingOrder;
    d->controllingOrder = 1;
    found = ResolveOrder(d, nullptr, spec, &fi, &ti);
    d->controllingOrder = saved;
  }
  if (!found) return 0;
  CdxFile* f = FileAt(d, fi);
  if (f->tags[ti] == old) return 0;
  if (uint16_t status = a->methods->GoCold(a)) return status;
  // Any position the tag kept from earlier use may no longer match the table's record, so it is
  // dropped and has to be found again. The table itself does not move.
  ForgetPosition(f->tags[ti]);
  d->controllingOrder = static_cast<uint16_t>(fi + 1);
  f->current = static_cast<uint16_t>(ti);
  return 0;
}

namespace {

void PutText(Item* out, const std::string& s) { MakeString(*out, s.data(), static_cast<uint32_t>(s.size())); }
void PutNumber(Item* out, int32_t n) {
  *out = Item{};
  out->type = TY_INTEGER;
  out->width = 10;
  out->v.i = n;
}
void PutLogical(Item* out, bool b) {
  *out = Item{};
  out->type = TY_LOGICAL;
  out->v.i = b;
}

}  // namespace

uint16_t CdxOrderInfo(WorkArea* a, uint16_t code, void* raw) {
  DbfArea* d = Dbf(a);
  auto* info = static_cast<OrderInfoArgs*>(raw);
  if (!info || !info->value) return 0;
  Item* out = info->value;
  // The value item carries the new setting in and the answer out. It is copied and held here
  // because it is cleared before the codes are handled.
  const Item newValue = *out;
  HeldItem holdNew(&newValue);
  const bool hasNew = newValue.type != TY_NIL;
  unsigned fi = 0, ti = 0;
  const bool resolved = ResolveOrder(d, info->bagName, info->orderSpec, &fi, &ti);
  CdxFile* f = resolved ? FileAt(d, fi) : nullptr;
  CdxTag* t = resolved ? f->tags[ti] : nullptr;
  *out = Item{};
  switch (code) {
    case 1: PutText(out, t ? t->conditionText : ""); break;
    case 2: PutText(out, t ? t->keyText : ""); break;
    // Given a number, moves to that key of the controlling tag, even if another tag was named.
    // GoTop gives the first key in scope and n - 1 steps follow, backwards in a descending tag: n
    // = 5 steps by -4. A key outside the scope, or none, gives record 0. Without a number, the key
    // position is answered.
    case 3: {
      if (hasNew && newValue.IsNumeric()) {
        if (uint16_t status = a->methods->GoCold(a)) return status;
        const int32_t n = IntOf(newValue);
        CdxTag* c = ControllingTag(d);
        uint32_t r = 0;
        if (c && n > 0 && !c->emptyRange) {
          if (uint16_t status = a->methods->GoTop(a)) return status;
          CdxSpan span(d, c->file);
          if (span.ok() && d->positioned) {
            r = Reestablish(c, d->recordNumber);
            if (r && n > 1) r = Step(c, c->descending ? -(n - 1) : n - 1);
            if (r && !InScope(c, c->currentKey.data())) r = 0;
          }
        }
        // The move goes straight to FXDBF's GoTo, after the inner block has closed the span.
        const uint16_t status = cdxSuper.GoTo(a, r);
        const uint16_t fault = c ? ReportFault(d, c->file) : 0;
        return status ? status : fault;
      }
      uint32_t count = 0;
      (void)a->methods->RecCount(a, &count);
      if (!t || !ControllingTag(d)) {
        PutNumber(out, static_cast<int32_t>(count));
        break;
      }
      if (uint16_t status = a->methods->GoCold(a)) return status;
      PutNumber(out, static_cast<int32_t>(KeyPosition(d, t)));
      return ReportFault(d, f);
    }
    case 4: {
      uint32_t r = d->positioned ? d->recordNumber : 0;
      if (t && d->positioned) {
        CdxSpan span(d, f, t);
        // Reestablish may stand on another record than the one asked for, and that record is the
        // answer.
        if (span.ok()) r = Reestablish(t, d->recordNumber);
      }
      PutNumber(out, static_cast<int32_t>(r));
      return f ? ReportFault(d, f) : 0;
    }
    case 5: PutText(out, t ? t->name : ""); break;
    // Numbers the tag across all open files: with three tags in the first file, the second tag of
    // the second file is 3 + 2 = 5. ResolveOrder, in contrast, counts within one file.
    case 6: {
      int32_t n = 0;
      if (t && ControllingTag(d)) {
        for (unsigned i = 0; i < fi; ++i) n += static_cast<int32_t>(FileAt(d, i)->tags.size());
        n += static_cast<int32_t>(ti + 1);
      }
      PutNumber(out, n);
      break;
    }
    case 7: PutText(out, f ? f->bagName : ""); break;
    case 8: PutText(out, ".CDX"); break;
    case 9: PutNumber(out, f ? static_cast<int32_t>(f->tags.size()) : 0); break;
    case 10: PutNumber(out, f ? static_cast<int32_t>(f->handle) : -1); break;
    case 11: PutLogical(out, t && t->conditionBlock); break;
    case 12:
    case DBOI_ISDESC: PutLogical(out, t && t->descending); break;
    case 13:
    case DBOI_UNIQUE: PutLogical(out, t && t->unique); break;
    case 26: {
      if (!t) {
        uint32_t count = 0;
        (void)a->methods->RecCount(a, &count);
        PutNumber(out, static_cast<int32_t>(count));
        break;
      }
      if (uint16_t status = a->methods->GoCold(a)) return status;
      PutNumber(out, static_cast<int32_t>(KeyCount(d, t)));
      return ReportFault(d, f);
    }
    case 36:
    case 37: {
      if (!t) break;
      if (uint16_t status = a->methods->GoCold(a)) return status;
      {
        CdxSpan span(d, f, t);
        if (!span.ok()) return 0;
        // Code 36 adds a key for the current record, from the given value or else from the key
        // expression; code 37 removes the record's key.
        if (code == 36) {
          if (hasNew) {
            if (EncodeKey(newValue, t->insertKey.data(), t->keyLength, t->pad) < 0) FatalError(1242);
          } else if (!RecordKey(t, t->insertKey.data())) {
            // This leaves the whole switch, so a key that cannot be evaluated gives an empty
            // answer and no insertion.
            break;
          }
          if (d->positioned) (void)InsertCdxKey(t, d->recordNumber);
        } else if (d->positioned && t->depth >= 0 && t->currentRecord == d->recordNumber) {
          // The key is copied because the descent may rewrite currentKey while searching. The
          // descent is needed since DeleteCdxKey removes whatever entry is at the stack's top.
          std::vector<uint8_t> key = t->currentKey;
          if (Descend(t, key.data(), t->keyLength, kKeyRecord, d->recordNumber) == d->recordNumber)
            (void)DeleteCdxKey(t);
        } else if (d->positioned) {
          // Without a position, the entry of the current record is looked for.
          if (Reestablish(t, d->recordNumber) == d->recordNumber) (void)DeleteCdxKey(t);
        }
        // The insertion or deletion may have changed the leaf, so the tag's stack and decoded leaf
        // are not relied on afterwards.
        ForgetPosition(t);
      }
      PutLogical(out, true);
      return ReportFault(d, f);
    }
    case 38: {
      if (t && EvalInArea(d, t->keyBlock)) *out = ReturnSlot();
      break;
    }
    case 39:
    case 40: {
      if (!t) break;
      Item* old = code == 39 ? t->topScope : t->bottomScope;
      if (old) *out = *old;
      // Keeps the old scope's value alive while SetScope replaces the item it was copied from; it
      // is then put back as the answer.
      HeldItem holdOld(out);
      if (hasNew) SetScope(t, code == 39, &newValue);
      *out = *holdOld.get();
      break;
    }
    case 41:
    case 42: {
      if (!t) break;
      Item* old = code == 41 ? t->topScope : t->bottomScope;
      if (old) *out = *old;
      HeldItem holdOld(out);
      ClearScope(t, code == 41);
      *out = *holdOld.get();
      break;
    }
    // Steps the tag alone, by one key unless a number is given; the table's record stays where it
    // is. The tag is first brought to the current record when it has no position or stands
    // elsewhere.
    case 46: {
      if (!t) break;
      const int32_t n = hasNew && newValue.IsNumeric() ? IntOf(newValue) : 1;
      CdxSpan span(d, f);
      if (span.ok()) {
        if ((t->depth < 0 || t->currentRecord != d->recordNumber) && d->positioned) (void)Reestablish(t, d->recordNumber);
        (void)Step(t, n);
      }
      PutLogical(out, true);
      break;
    }
    default: break;
  }
  return 0;
}

}  // namespace xrt
