// The Sort slot of the DBF family: the records of a scope are copied into
// the sorter, ordered by their key fields, and appended in that order to the
// destination area.
//
// Sort item (bytes):
//   offset            size          meaning
//   0                 recordLength  the record as in the file
//   recordLength      4             record number (machine order)
//   recordLength + 4  8 per N key   the numeric key as an order-preserving
//                                   big-endian number (negative values sort
//                                   below positive ones, which the field's
//                                   text would not do)
// Text keys compare by collation, dates, logicals and numeric keys by bytes.
#include <vector>

#include "dbf/internal.h"
#include "rtl/numbers.h"

namespace xrt {

namespace {

constexpr uint32_t kBulkBytes = 256 * 1024;

void NumericKey(const uint8_t* field, uint16_t length, uint8_t* out) {
  const double v = TextToNumber(reinterpret_cast<const char*>(field), length) + 0.0;  // -0 as 0
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

// Appends records straight to the end of a DBF table opened exclusively
// with no orders, events or memo file: the sorted copy's fast path.
class BulkAppender {
 public:
  explicit BulkAppender(DbfArea* d) : d_(d) { buffer_.reserve(kBulkBytes); }
  static bool Suits(WorkArea* dest, const DbfArea* source, const TransferInfo& t) {
    if (!(t.flags & kTransferSameLayout) || source->hasMemo || source->tableCodePage) return false;
    const RddMethodTable* m = dest->methods;
    if (m->Append != DbfAppend || m->GoCold != DbfGoCold || m->PutRecord != DbfPutRecord) return false;
    const DbfArea* d = Dbf(dest);
    if (d->shared || d->readOnly || d->orderCount || d->hasMemo || d->tableCodePage ||
        d->recordLength != source->recordLength)
      return false;
    for (const Item* e : d->events)
      if (e) return false;
    return true;
  }
  uint16_t Add(const uint8_t* record) {
    buffer_.insert(buffer_.end(), record, record + d_->recordLength);
    ++pending_;
    return buffer_.size() >= kBulkBytes ? Write() : 0;
  }
  uint16_t Finish() {
    if (uint16_t status = Write()) return status;
    return d_->base.methods->GoTo(&d_->base, d_->recordCount);
  }

 private:
  uint16_t Write() {
    if (!pending_) return 0;
    if (uint16_t status = d_->base.methods->GoCold(&d_->base)) return status;
    if (uint16_t status = FlushAppends(d_)) return status;
    const uint64_t at = uint64_t{d_->headerLength} + uint64_t{d_->recordCount} * d_->recordLength;
    DropWindow(d_);
    if (!FileWriteAt(d_->tableFile, at, buffer_.data(), static_cast<uint32_t>(buffer_.size())))
      return DbfRaise(d_, kGenWrite, 1011, 0, FileErrorCode());
    d_->recordCount += pending_;
    d_->headerDirty = d_->tableDirty = 1;
    buffer_.clear();
    pending_ = 0;
    return 0;
  }
  DbfArea* d_;
  std::vector<uint8_t> buffer_;
  uint32_t pending_ = 0;
};

}  // namespace

uint16_t DbfSort(WorkArea* a, void* argument) {
  auto* info = static_cast<SortInfo*>(argument);
  DbfArea* d = Dbf(a);
  if (uint16_t status = ForcePending(d)) return status;
  if (uint16_t status = a->methods->GoCold(a)) return status;
  const uint32_t recordLength = d->recordLength;
  std::vector<SortKey> keys;
  std::vector<uint16_t> numericFields;
  uint32_t itemSize = recordLength + 4;
  for (uint16_t i = 0; i < info->keyCount; ++i) {
    const SortField& k = info->keys[i];
    if (k.field >= a->fieldCount) return DbfRaise(d, kGenType, 1020);
    const FieldDef& f = a->fields[k.field];
    const uint16_t descending = k.flags & kSortDescending;
    if (f.type == TY_DOUBLE || f.type == TY_INTEGER) {
      keys.push_back({static_cast<uint16_t>(itemSize), 8, static_cast<uint16_t>(descending | kSortBytes)});
      numericFields.push_back(k.field);
      itemSize += 8;
    } else {
      const uint16_t kind = f.type == TY_STRING ? 0 : kSortBytes;
      keys.push_back({d->fieldOffsets[k.field], f.length, static_cast<uint16_t>(descending | kind)});
    }
    if (itemSize > 0xFFFF) return DbfRaise(d, kGenType, 1020);
  }
  if (keys.empty()) return DbfRaise(d, kGenType, 1020);
  Sorter sorter;
  if (!sorter.Start(d->recordCount, static_cast<uint16_t>(itemSize), keys)) SortOutOfMemory();
  std::vector<uint8_t> item(itemSize);
  uint16_t status = ForEachInScope(a, info->transfer.scope, [&]() -> uint16_t {
    if (uint16_t s = CurrentRecord(d)) return s;
    std::memcpy(item.data(), d->recordBuffer, recordLength);
    std::memcpy(item.data() + recordLength, &d->recordNumber, 4);
    uint8_t* numeric = item.data() + recordLength + 4;
    for (uint16_t field : numericFields) {
      NumericKey(d->recordBuffer + d->fieldOffsets[field], a->fields[field].length, numeric);
      numeric += 8;
    }
    if (!sorter.Add(item.data())) SortOutOfMemory();
    return 0;
  });
  if (status) return status;
  WorkArea* dest = info->transfer.destination;
  TransferInfo t = info->transfer;
  t.flags &= static_cast<uint16_t>(~kTransferRaw);
  bool raw = false;
  if ((t.flags & kTransferSameLayout) && !d->hasMemo && !d->tableCodePage) {
    Item answer{};
    raw = !dest->methods->Info(dest, DBI_CanPutRecord, &answer) && answer.type == TY_LOGICAL && answer.v.i;
  }
  if (BulkAppender::Suits(dest, d, t)) {
    BulkAppender bulk(Dbf(dest));
    status = static_cast<uint16_t>(sorter.Walk([&](const uint8_t* p) -> int { return bulk.Add(p); }));
    return status ? status : bulk.Finish();
  }
  return static_cast<uint16_t>(sorter.Walk([&](const uint8_t* p) -> int {
    if (raw) {
      if (uint16_t s = dest->methods->Append(dest, 1)) return s;
      return dest->methods->PutRecord(dest, p);
    }
    uint32_t record;
    std::memcpy(&record, p + recordLength, 4);
    if (uint16_t s = a->methods->GoTo(a, record)) return s;
    return a->methods->TransferRecord(a, &t);
  }));
}

}  // namespace xrt
