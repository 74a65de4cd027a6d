// The DBF file layout: decoding and encoding the header and the field
// descriptors.
//
// Table file (little-endian):
//   offset  size  meaning
//   0       1     version: 0x03 no memo file, 0x83 with a DBT memo file,
//                 0xF5 with an FPT memo file (FXDBF)
//   1       3     last update: year - 1900, month, day
//   4       4     number of records
//   8       2     header length = offset of record 1
//   10      2     record length, deletion mark included
//   12      16    zero
//   28      2     kept as read (zero in a new file)
//   30      2     zero
//   32      32*n  field descriptors
//   32+32n  1     0x0D, end of the descriptors; a header may be padded
//                 after it up to the header length
//   ...           records from the header length, each a deletion mark
//                 ("*" deleted, " " not) and the fields in descriptor order
//   end     1     0x1A after the last record
//
// Field descriptor (32 bytes):
//   0   11  name, upper case, NUL-terminated (at most 10 characters)
//   11  1   type letter: C D L M N (F with FXDBF)
//   12  4   zero
//   16  1   length (C: low byte of a 16-bit length)
//   17  1   decimals (C: high byte of the length)
//   18  14  zero
#include "dbf/internal.h"
#include "rtl/dates.h"

namespace xrt {

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool DecodeHeader(const uint8_t* h, TableLayout& out, bool flex) {
  out.version = h[0];
  if (!(h[0] == 0x03 || h[0] == (flex ? 0xF5 : 0x83))) return false;
  out.recordCount = U32(h + 4);
  out.headerLength = U16(h + 8);
  out.recordLength = U16(h + 10);
  return true;
}

int DecodeDescriptors(const uint8_t* area, uint32_t size, char (*names)[11], FieldSpec* specs, uint32_t max,
                      bool allowFloat) {
  uint32_t n = 0;
  for (uint32_t at = 0; at + 32 <= size && area[at] != 0x0D; at += 32, ++n) {
    if (n >= max) return -1;
    const uint8_t* p = area + at;
    const void* nul = std::memchr(p, 0, 11);
    if (!nul || nul == p) return -1;
    std::memcpy(names[n], p, 11);
    FieldSpec& s = specs[n];
    s = FieldSpec{};
    s.name = names[n];
    switch (p[11]) {
      case 'C': s.type = TY_STRING; s.length = U16(p + 16); break;
      case 'D': s.type = TY_DATE; s.length = p[16]; break;
      case 'L': s.type = TY_LOGICAL; s.length = p[16]; break;
      case 'M': s.type = TY_MEMO; s.length = p[16]; break;
      case 'N': s.type = TY_DOUBLE; s.length = p[16]; s.decimals = p[17]; break;
      case 'F':
        if (!allowFloat) return -1;
        s.type = TY_DOUBLE; s.typeLetter = 'F'; s.length = p[16]; s.decimals = p[17];
        break;
      default: return -1;
    }
    if (s.length == 0) return -1;
  }
  return static_cast<int>(n);
}

void EncodeDescriptor(uint8_t* out, const FieldDef& f) {
  std::memset(out, 0, 32);
  const char* name = f.Name()->Name();
  std::memcpy(out, name, strnlen(name, 10));
  uint8_t letter = 'U';
  uint32_t length = f.length, decimals = f.decimals;
  switch (f.type) {
    case TY_STRING: letter = 'C'; decimals = length >> 8; length &= 0xFF; break;
    case TY_MEMO: letter = 'M'; length = 10; decimals = 0; break;
    case TY_LOGICAL: letter = 'L'; length = 1; decimals = 0; break;
    case TY_INTEGER:
    case TY_DOUBLE: letter = f.typeLetter == 'F' ? 'F' : 'N'; break;
    case TY_DATE: letter = 'D'; length = 8; decimals = 0; break;
    default: break;
  }
  out[11] = letter;
  out[16] = static_cast<uint8_t>(length);
  out[17] = static_cast<uint8_t>(decimals);
}

void EncodeHeader(DbfArea* d, uint8_t* out) {
  const uint8_t kept28 = d->header[28], kept29 = d->header[29];
  std::memset(out, 0, 32);
  out[0] = !d->hasMemo ? 0x03 : d->flex ? 0xF5 : 0x83;
  CalendarDate today = DateParts(Today());
  out[1] = static_cast<uint8_t>(today.year - 1900);
  out[2] = static_cast<uint8_t>(today.month);
  out[3] = static_cast<uint8_t>(today.day);
  PutU32(out + 4, d->recordCount);
  PutU16(out + 8, d->headerLength);
  PutU16(out + 10, d->recordLength);
  out[28] = kept28;
  out[29] = kept29;
}

bool DbfVerify(DbfArea* d) {
  if (d->tableFile == kNoFile) return true;
  if (FlushAppends(d)) return false;
  uint32_t sum = 1;
  for (uint16_t i = 0; i < d->base.fieldCount; ++i) {
    if (d->fieldOffsets[i] != sum) return false;
    sum += d->base.fields[i].length;
  }
  if (sum != d->recordLength) return false;
  if (d->headerLength < 32u * d->base.fieldCount + 33) return false;
  const uint64_t size = FileSizeOf(d->tableFile);
  return uint64_t{d->headerLength} + uint64_t{d->recordCount} * d->recordLength <= size;
}

}  // namespace xrt
