// Field values of the DBF driver: reading a field into its prepared Item
// and writing a value into the record buffer.
#include <cstdio>
#include <string>

#include "dbf/internal.h"
#include "platform/codepage.h"
#include "rtl/messages.h"
#include "rtl/dates.h"
#include "rtl/numbers.h"
#include "core/stack.h"

namespace xrt {

namespace {

// Moves field values between a work area's record buffer and Items. Reads and writes both start
// with CurrentRecord, then find the field at its offset in the buffer; a write also makes the
// record hot before it changes any byte. A memo field holds only a block number as digits, and its
// text goes through the memo file. When tableCodePage is nonzero, string and memo text is recoded
// on the way in and out.
const uint8_t* FieldBytes(DbfArea* d, uint16_t index) { return d->recordBuffer + d->fieldOffsets[index]; }
uint8_t* FieldBytesMut(DbfArea* d, uint16_t index) { return d->recordBuffer + d->fieldOffsets[index]; }

// Text read from a table in another code page, in place: a byte with no
// equivalent in the program's code page reads as "?".
void RecodeRead(const DbfArea* d, char* bytes, uint32_t n) {
  const platform::Recoding& r = platform::RecodingOf(d->tableCodePage, platform::ProgramCodePage());
  for (uint32_t i = 0; i < n; ++i) {
    // The cast keeps bytes above 127 from becoming a negative index where char is signed.
    const int16_t b = r[static_cast<uint8_t>(bytes[i])];
    bytes[i] = b < 0 ? '?' : static_cast<char>(b);
  }
}

// Text to be written to a table in another code page; a character the
// table's code page cannot hold raises the write error and nothing is
// written.
uint16_t RecodeWrite(DbfArea* d, const char* bytes, uint32_t n, std::string& out) {
  // Recoding works on this copy, so a failure leaves the caller's Item and the record buffer as
  // they were.
  out.assign(bytes, n);
  size_t bad = 0;
  if (platform::Recode(platform::RecodingOf(platform::ProgramCodePage(), d->tableCodePage), out.data(), n, bad))
    return 0;
  const std::string description = std::string(GenCodeText(kGenWrite)) + ": " + MessageText(Msg::CodePageNoEquivalent) +
                                  " " + std::to_string(d->tableCodePage);
  ErrorInfo e;
  e.genCode = kGenWrite;
  e.subCode = 1011;
  e.flags = EF_DEFAULT;
  e.description = description.c_str();
  e.filename = d->fileName;
  const uint16_t status = AreaError(&d->base, e);
  // AreaError may answer 0; kFailed takes its place so that callers never go on to store text that
  // was not recoded.
  return status ? status : kFailed;
}

}  // namespace

// Bytes other than digits are skipped, so "       123" gives 123 and a blank field gives 0, which
// callers take as "no memo".
uint32_t MemoBlockOf(const uint8_t* field, uint32_t length) {
  uint32_t block = 0;
  for (uint32_t i = 0; i < length; ++i)
    if (field[i] >= '0' && field[i] <= '9') block = block * 10 + (field[i] - '0');
  return block;
}

uint16_t DbfGetVarLen(WorkArea* a, uint16_t index, int32_t* out) {
  DbfArea* d = Dbf(a);
  *out = 0;
  if (uint16_t status = CurrentRecord(d)) return status;
  if (index >= a->fieldCount || !d->hasMemo || d->memoFile == kNoFile) return 0;
  const FieldDef& f = a->fields[index];
  if (f.type != TY_MEMO) return 0;
  const uint32_t block = MemoBlockOf(FieldBytes(d, index), f.length);
  if (!block) return 0;
  return MemoLength(d, block, out);
}

uint16_t DbfGetValue(WorkArea* a, uint16_t index, Item* out) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = CurrentRecord(d)) return status;
  if (index >= a->fieldCount) return DbfRaise(d, kGenType, 1020);
  const FieldDef& f = a->fields[index];
  const uint8_t* p = FieldBytes(d, index);
  switch (f.type) {
    case TY_DOUBLE: {
      out->v.d = TextToNumber(reinterpret_cast<const char*>(p), f.length);
      return 0;
    }
    case TY_DATE:
      // The key takes eight bytes; a narrower Item gets 0 without parsing.
      out->v.i = out->width >= 8 ? KeyToDate(reinterpret_cast<const char*>(p), 8) : 0;
      return 0;
    case TY_LOGICAL:
      out->v.i = *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y';
      return 0;
    case TY_STRING: {
      // The Item's own length caps the copy: 4 bytes of room for a 10-byte field receive the first
      // 4. Room beyond the field's width is left untouched.
      uint32_t n = out->StringLength();
      if (n > f.length) n = f.length;
      std::memcpy(StringBytes(*out), p, n);
      if (d->tableCodePage) RecodeRead(d, StringBytes(*out), n);
      return 0;
    }
    case TY_MEMO: {
      const uint32_t n = out->StringLength();
      if (!d->hasMemo || d->memoFile == kNoFile || n == 0) return 0;
      const uint32_t block = MemoBlockOf(p, f.length);
      if (!block) return 0;
      const uint16_t status = MemoRead(d, block, StringBytes(*out), n);
      if (!status && d->tableCodePage) RecodeRead(d, StringBytes(*out), n);
      return status;
    }
    default: return DbfRaise(d, kGenType, 1020);
  }
}

uint16_t DbfPutValue(WorkArea* a, uint16_t index, const Item* value) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = CurrentRecord(d)) return status;
  // Without a current record the write is dropped and still reports success.
  if (!d->positioned) return 0;
  if (index >= a->fieldCount) return DbfRaise(d, kGenType, 1020);
  if (!d->hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  const FieldDef& f = a->fields[index];
  uint8_t* p = FieldBytesMut(d, index);
  const uint16_t t = value->type;
  if ((t & TY_STRING) && f.type == TY_MEMO) {
    const uint32_t length = value->StringLength();
    // Stays 0 for empty text, which blanks the field below and so drops its old memo reference.
    uint32_t block = 0;
    if (length && d->hasMemo && d->memoFile != kNoFile) {
      const uint32_t old = MemoBlockOf(p, f.length);
      std::string recoded;
      const char* text = StringBytes(*value);
      // Recoding comes before BeginChange, so a character the table cannot hold leaves the memo
      // file untouched.
      if (d->tableCodePage) {
        if (uint16_t status = RecodeWrite(d, text, length, recoded)) return status;
        text = recoded.data();
      }
      if (uint16_t status = BeginChange(d)) return status;
      // MemoWrite's status is passed through EndChange, so the change is closed even when the
      // write fails.
      if (uint16_t status = EndChange(d, MemoWrite(d, old, text, length, &block))) return status;
    } else if (length && (!d->hasMemo || d->memoFile == kNoFile)) {
      return DbfRaise(d, kGenWrite, 1011);
    }
    if (block) {
      char digits[16];
      const int n = std::snprintf(digits, sizeof digits, "%u", block);
      if (n > f.length) return DbfRaise(d, kGenWidth, 1021);
      // Right-aligns the number: block 1234 in a 10-byte field becomes six blanks and "1234".
      std::memset(p, ' ', f.length);
      std::memcpy(p + f.length - n, digits, static_cast<size_t>(n));
    } else {
      std::memset(p, ' ', f.length);
    }
    return 0;
  }
  if ((t & TY_STRING) && f.type == TY_STRING) {
    const uint32_t length = value->StringLength();
    // Longer text is cut silently and shorter text padded with blanks. Only the part that fits is
    // recoded, so an unmappable character beyond the width raises nothing.
    const uint32_t n = length < f.length ? length : f.length;
    if (d->tableCodePage) {
      std::string recoded;
      if (uint16_t status = RecodeWrite(d, StringBytes(*value), n, recoded)) return status;
      std::memcpy(p, recoded.data(), n);
      std::memset(p + n, ' ', f.length - n);
      return 0;
    }
    std::memcpy(p, StringBytes(*value), n);
    std::memset(p + n, ' ', f.length - n);
    return 0;
  }
  if (t == TY_LOGICAL && f.type == TY_LOGICAL) {
    *p = value->v.i ? 'T' : 'F';
    return 0;
  }
  if ((t == TY_INTEGER || t == TY_DOUBLE) && (f.type == TY_DOUBLE || f.type == TY_INTEGER)) {
    const double v = t == TY_INTEGER ? value->v.i : value->v.d;
    FormatDouble(v, f.length, f.decimals, reinterpret_cast<char*>(p));
    // A leading asterisk means the number did not fit; the asterisks are already in the record
    // when the width error is raised.
    if (p[0] == '*' && f.length > 0) return DbfRaise(d, kGenWidth, 1021, EF_DEFAULT);
    return 0;
  }
  if (t == TY_DATE && f.type == TY_DATE) {
    DateToKey(value->v.i, reinterpret_cast<char*>(p));
    return 0;
  }
  // Reached when the value's type does not suit the field; the field's bytes are unchanged, though
  // the record is already hot.
  return DbfRaise(d, kGenType, 1020);
}

}  // namespace xrt
