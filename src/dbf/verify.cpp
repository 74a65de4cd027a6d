// The file check of a table and its memo file: decodes the header with the
// driver's own decoders and checks every byte the format bounds, reading
// only. The layouts are drawn in format.cpp, memo_dbt.cpp and memo_fpt.cpp.
//
// What counts as a problem (damage a reader can trip over or a writer can
// make worse):
//  1. a header or descriptor the driver refuses, a record length that is not
//     the sum of the widths, a header length short of the descriptors;
//  2. fewer bytes than the header's record count needs;
//  3. a deletion mark other than " " and "*", field bytes that are not a
//     value of the field's type;
//  4. a memo reference outside the memo file or at or past its next free
//     block, a memo header or text running past the end of the file, two
//     records sharing memo blocks.
// Notes, not problems: whole or partial records after the counted ones (an
// append that was cut short; the next append writes over them) and memo
// blocks no record refers to.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "dbf/internal.h"
#include "platform/file.h"
#include "rtl/dates.h"

namespace xrt {

namespace {

using platform::FileClose;
using platform::FileHandle;
using platform::FileOpen;
using platform::FileRead;
using platform::FileRegularSize;
using platform::FileSeek;
using platform::kNoFile;

// A read-only handle that closes itself.
struct ReadFile {
  FileHandle f;
  // A failed open throws nothing: f is then kNoFile, and the owner must test for it before
  // reading, as Header and OpenMemo do.
  explicit ReadFile(const char* path) : f(FileOpen(path, false, platform::ShareMode::DenyNone)) {}
  ~ReadFile() {
    if (f != kNoFile) FileClose(f);
  }
  // Two copies would hold the same handle and each close it, so copying is barred.
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  // Reads up to n bytes at offset; answers the bytes read.
  uint32_t At(uint64_t offset, void* out, uint32_t n) const {
    // A failed seek or read answers 0, just as the end of the file does, so callers compare the
    // answer with the count they asked for.
    if (FileSeek(f, static_cast<int64_t>(offset), 0) < 0) return 0;
    const int64_t got = FileRead(f, out, n);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
  }
};

// The top byte is widened before its shift because 0x80 or more shifted left by 24 does not fit a
// signed int. The bytes 2C 01 00 00 give 300.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Messages are cut at 299 characters plus the NUL, so a very long memo path loses its tail instead
// of overrunning the buffer.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char text[300];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Turns raw file bytes into text that can stand between quotes in a message. The limit is tested
// before each byte, so a four-character escape started at length 39 ends at 43.
std::string Printable(const uint8_t* p, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n && s.size() < 40; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') s += static_cast<char>(p[i]);
    else s += Format("\\x%02X", p[i]);
  }
  return s;
}

bool Blank(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

// A number as the driver writes it: right-aligned, optional minus, digits
// and at most one point; or filled with asterisks (a value too wide).
bool NumberBytes(const uint8_t* p, uint32_t n) {
  // After the leading spaces the rest must be nothing, all asterisks, or one number up to the
  // field's last byte. "  -12.5" passes; "12 " fails on the trailing space, "1.2.3" on the second
  // point, and "-" because no digit was seen. A leading plus passes too.
  uint32_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  if (i == n) return true;
  if (std::all_of(p + i, p + n, [](uint8_t c) { return c == '*'; })) return true;
  if (p[i] == '-' || p[i] == '+') ++i;
  bool digit = false, point = false;
  for (; i < n; ++i) {
    if (p[i] >= '0' && p[i] <= '9') digit = true;
    else if (p[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

// An empty date, of spaces or NULs, is a valid value. Otherwise exactly eight digits are needed,
// read as year, month, day: "20240229" gives 2024, 2, 29.
bool DateBytes(const uint8_t* p, uint32_t n) {
  if (Blank(p, n)) return true;
  if (n != 8 || !std::all_of(p, p + 8, [](uint8_t c) { return c >= '0' && c <= '9'; })) return false;
  auto num = [&](int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) v = v * 10 + (p[i] - '0');
    return v;
  };
  const int year = num(0, 4), month = num(4, 2), day = num(6, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  // The range tests above let a day such as 31 through for every month. Converting to a day number
  // and back settles it: the date stands if the same day and month return.
  const CalendarDate parts = DateParts(DayNumber(day, month, year));
  return parts.day == day && parts.month == month;
}

// strchr also matches the string's closing NUL, so a zero byte has to be ruled out here. Record
// accepts it separately as an unset value.
bool LogicalByte(uint8_t c) { return std::strchr(" ?TtFfYyNn", c) != nullptr && c != 0; }

// Memo references: blanks, or digits after leading blanks.
bool MemoBytes(const uint8_t* p, uint32_t n) {
  // NULs count as leading blanks here, and a field without digits passes as no memo. Blanks after
  // the digits fail: "         7" is good, "7         " is not.
  uint32_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
  for (; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// The memo file's name: the table's with the memo extension (".dbt" or
// ".fpt"), replacing the table's own extension.
std::string MemoPathOf(const std::string& table, char kind) {
  // A dot counts as an extension only when it follows the last slash. "data/cust.dbf" becomes
  // "data/cust.dbt", while "data.old/cust" keeps its folder name and becomes "data.old/cust.dbt".
  const size_t slash = table.find_last_of("/\\");
  const size_t dot = table.find_last_of('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? table.substr(0, dot)
                                                                                                 : table;
  return base + (kind == 'F' ? ".fpt" : ".dbt");
}

struct MemoUse {
  uint32_t first, blocks, record;
  uint16_t field;
  uint32_t fieldOffset;
};

class Checker {
 public:
  Checker(const char* path, TableFacts& facts, VerifyReport& report, void (*sink)(const std::string&))
      : path_(path), table_(path), facts_(facts), report_(report), sink_(sink) {}

  // The order matters: Header fills the lengths and fields that the later steps divide by and
  // index with, and its false answer ends the run. OpenMemo must come before Records, which
  // follows the references into the memo file, and Overlaps needs the uses that Records collected.
  void Run(bool records, void (*progress)(uint64_t, uint64_t)) {
    if (!Header()) return;
    OpenMemo();
    if (records) Records(progress);
    if (!uses_.empty()) Overlaps();
  }

 private:
  // Each problem is counted; it is kept in the report unless a sink takes
  // it (a damaged table of millions of records must not fill the memory).
  void Problem(std::string text) {
    ++report_.problemCount;
    if (sink_) sink_(text);
    else report_.problems.push_back(std::move(text));
  }

  // Answers whether the records can be walked. A bad version byte or update date is reported
  // without stopping the check; a file that cannot be opened or is shorter than 32 bytes is marked
  // unreadable.
  bool Header() {
    if (table_.f == kNoFile) {
      report_.unreadable = true;
      report_.problems.push_back(Format("cannot open the table (DOS Error %u)", platform::LastErrorCode()));
      return false;
    }
    const int64_t size = FileRegularSize(table_.f);
    uint8_t h[32];
    if (size < 32 || table_.At(0, h, 32) != 32) {
      report_.unreadable = true;
      Problem(Format("header: the file holds %lld bytes, not a table header", static_cast<long long>(size)));
      return false;
    }
    facts_.fileSize = static_cast<uint64_t>(size);
    TableLayout layout{};
    const bool flex = h[0] == 0xF5;
    if (!DecodeHeader(h, layout, flex)) {
      Problem(Format("header, byte 0: version 0x%02X is not a table version (0x03, 0x83, 0xF5)", h[0]));
      // The fields are taken raw from their fixed offsets so that the checks can go on after a
      // refused header. Header length bytes 41 01, for example, read as 321: 32 for the header,
      // nine descriptors of 32, and the end mark.
      layout = {h[0], Le32(h + 4), static_cast<uint16_t>(h[8] | h[9] << 8), static_cast<uint16_t>(h[10] | h[11] << 8)};
    }
    facts_.version = layout.version;
    std::memcpy(facts_.updated, h + 1, 3);
    facts_.recordCount = layout.recordCount;
    facts_.headerLength = layout.headerLength;
    facts_.recordLength = layout.recordLength;
    if (h[2] < 1 || h[2] > 12 || h[3] < 1 || h[3] > 31)
      Problem(Format("header, bytes 1-3: last update %u-%02u-%02u is not a date", 1900 + h[1], h[2], h[3]));
    facts_.memoKind = layout.version == 0x83 ? 'D' : layout.version == 0xF5 ? 'F' : 0;
    if (facts_.memoKind) facts_.memoPath = MemoPathOf(path_, facts_.memoKind);
    return Descriptors(flex);
  }

  bool Descriptors(bool flex) {
    const uint32_t hl = facts_.headerLength;
    // 65 is 32 bytes of header, one 32-byte descriptor and the end mark. The test also keeps the
    // subtraction of 32 below from wrapping and the area from outgrowing the file.
    if (hl < 65 || hl > facts_.fileSize) {
      Problem(Format("header, bytes 8-9: header length %u is %s", hl,
                     hl < 65 ? "too small for one field" : "past the end of the file"));
      return false;
    }
    std::vector<uint8_t> area(hl - 32);
    if (table_.At(32, area.data(), static_cast<uint32_t>(area.size())) != area.size()) {
      Problem("descriptors: cannot be read");
      return false;
    }
    const uint32_t max = static_cast<uint32_t>(area.size() / 32);
    std::vector<char[11]> names(max);
    std::vector<FieldSpec> specs(max);
    const int n = DecodeDescriptors(area.data(), static_cast<uint32_t>(area.size()), names.data(), specs.data(), max,
                                    true);
    // The driver's decoder only says "damaged"; find the descriptor and say why.
    uint32_t count = 0, sum = 1;
    // The sum starts at 1 for the deletion mark, so fields of 10 and 8 bytes make a record of 19.
    // The walk stops at the end mark or when fewer than 32 bytes are left, and keeps each
    // descriptor, faulty or not, in the facts.
    for (uint32_t at = 0; at + 32 <= area.size() && area[at] != 0x0D; at += 32, ++count) {
      const uint8_t* p = &area[at];
      TableFacts::Field f{};
      std::memcpy(f.name, p, 10);
      f.type = static_cast<char>(p[11]);
      // Character fields use bytes 16 and 17 together as a 16-bit width, so 2C 01 means 300. For
      // the other types byte 16 is the width and byte 17 the decimals.
      f.length = f.type == 'C' ? static_cast<uint16_t>(p[16] | p[17] << 8) : p[16];
      f.decimals = f.type == 'C' ? 0 : p[17];
      const std::string place = Format("descriptor %u (offset %u)", count + 1, 32 + at);
      if (!std::memchr(p, 0, 11) || p[0] == 0) Problem(place + ": the name is empty or not NUL-ended");
      // A zero type byte needs its own test because strchr finds it at the end of the list. Type F
      // is accepted only in tables of version 0xF5.
      if (!std::strchr("CDLMNF", f.type) || f.type == 0 || (f.type == 'F' && !flex))
        Problem(place + Format(": field type '%s' is unknown", Printable(p + 11, 1).c_str()));
      if (f.length == 0) Problem(place + ": the field length is 0");
      const uint16_t fixed = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.type == 'M' ? 10 : 0;
      if (fixed && f.length != fixed) Problem(place + Format(": a %c field is %u bytes wide, not %u", f.type, f.length, fixed));
      if (f.type == 'M' && !facts_.memoKind) Problem(place + ": a memo field, but the version byte says no memo file");
      sum += f.length;
      facts_.fields.push_back(f);
    }
    const uint32_t end = 32 + 32 * count;
    // The first test guards the second: with a header length of 96 and two descriptors, end is 96
    // and the mark would lie just outside the area.
    if (end >= hl || area[end - 32] != 0x0D)
      Problem(Format("descriptors: no 0x0D end mark before the header length %u", hl));
    if (count == 0) Problem("descriptors: the table has no fields");
    if (sum != facts_.recordLength)
      Problem(Format("header, bytes 10-11: record length %u, but the fields add up to %u", facts_.recordLength, sum));
    // The record walk relies on this: the matching sum keeps every field inside its record and the
    // record length above zero, so it can be divided by.
    const bool ok = n >= 0 && static_cast<uint32_t>(n) == count && sum == facts_.recordLength && count > 0;
    if (ok) {
      // Computed in 64 bits, as count times length can pass 4 GB. With a header of 321 and 10
      // records of 50, 821 bytes are needed; 822 also passes without a note, leaving room for an
      // end-of-file byte, and 871 is noted as 50 extra bytes.
      const uint64_t need = hl + uint64_t{facts_.recordCount} * facts_.recordLength;
      if (need > facts_.fileSize) {
        Problem(Format("header, bytes 4-7: %u records need %llu bytes, the file holds %llu (%llu whole records)",
                       facts_.recordCount, static_cast<unsigned long long>(need),
                       static_cast<unsigned long long>(facts_.fileSize),
                       static_cast<unsigned long long>((facts_.fileSize - hl) / facts_.recordLength)));
      } else if (facts_.fileSize > need + 1) {
        report_.notes.push_back(Format("%llu bytes after record %u (an append that did not finish)",
                                       static_cast<unsigned long long>(facts_.fileSize - need), facts_.recordCount));
      }
    }
    return ok;
  }

  // Leaves memo_ set only when the file can be followed; on failure it is reset, and Memo then
  // skips every reference while the other fields are still checked. Without a memo field the file
  // is not looked for.
  void OpenMemo() {
    bool memoField = false;
    for (const auto& f : facts_.fields) memoField |= f.type == 'M';
    if (!facts_.memoKind || !memoField) return;
    memo_ = std::make_unique<ReadFile>(facts_.memoPath.c_str());
    if (memo_->f == kNoFile) {
      Problem(Format("memo file %s: cannot be opened (DOS Error %u)", facts_.memoPath.c_str(), platform::LastErrorCode()));
      memo_.reset();
      return;
    }
    facts_.memoFound = true;
    const int64_t size = FileRegularSize(memo_->f);
    facts_.memoFileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    uint8_t h[8] = {};
    if (memo_->At(0, h, 8) != 8 || facts_.memoFileSize < 512) {
      Problem(Format("memo file %s: %llu bytes, shorter than its 512-byte header", facts_.memoPath.c_str(),
                     static_cast<unsigned long long>(facts_.memoFileSize)));
      memo_.reset();
      return;
    }
    if (facts_.memoKind == 'D') {
      facts_.memoBlockSize = 512;
      facts_.memoNextFree = Le32(h);
    } else {
      facts_.memoNextFree = Be32(h);
      // Only bytes 6-7 hold the block size, so the upper half is masked off. Zero must end the
      // memo check here, since the size is a divisor from now on.
      facts_.memoBlockSize = Be32(h + 4) & 0xFFFF;
      if (facts_.memoBlockSize == 0) {
        Problem(Format("memo file %s, bytes 6-7: block size 0", facts_.memoPath.c_str()));
        memo_.reset();
        return;
      }
    }
    // Rounded up to whole blocks: with 64-byte blocks the header takes 575 / 64 = 8, so block 8 is
    // the first a memo can use. With 512 or 1024 it takes one.
    const uint32_t headerBlocks = (512 + facts_.memoBlockSize - 1) / facts_.memoBlockSize;
    if (facts_.memoNextFree < headerBlocks)
      Problem(Format("memo file %s, bytes 0-3: next free block %u lies inside the file header", facts_.memoPath.c_str(),
                     facts_.memoNextFree));
  }

  void Records(void (*progress)(uint64_t, uint64_t)) {
    const uint32_t rl = facts_.recordLength;
    // Reads about 64 KB at a time: 1310 records of 50 bytes make 65500.
    const uint32_t perRead = std::max<uint32_t>(1, 65536 / rl);
    std::vector<uint8_t> buffer(uint64_t{perRead} * rl);
    const uint64_t whole = (facts_.fileSize - facts_.headerLength) / rl;
    // A short file has already been reported by Descriptors; here the count is lowered to the
    // whole records present, so those are still checked.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(facts_.recordCount, whole));
    for (uint32_t first = 1; first <= count; first += perRead) {
      const uint32_t n = std::min(perRead, count - first + 1);
      const uint64_t offset = facts_.headerLength + uint64_t{first - 1} * rl;
      if (table_.At(offset, buffer.data(), n * rl) != n * rl) {
        Problem(Format("record %u: cannot be read", first));
        return;
      }
      for (uint32_t i = 0; i < n; ++i) Record(first + i, &buffer[uint64_t{i} * rl]);
      report_.recordsChecked += n;
      if (progress) progress(report_.recordsChecked, count);
    }
  }

  void Record(uint32_t number, const uint8_t* r) {
    if (r[0] != ' ' && r[0] != '*')
      Problem(Format("record %u: deletion mark \"%s\" is neither \" \" nor \"*\"", number, Printable(r, 1).c_str()));
    uint32_t at = 1;
    for (uint16_t i = 0; i < facts_.fields.size(); ++i) {
      const TableFacts::Field& f = facts_.fields[i];
      const uint8_t* p = r + at;
      at += f.length;
      bool good = true;
      switch (f.type) {
        case 'N':
        case 'F': good = NumberBytes(p, f.length); break;
        case 'D': good = DateBytes(p, f.length); break;
        case 'L': good = LogicalByte(p[0]) || p[0] == 0; break;
        case 'M': good = MemoBytes(p, f.length); break;
        default: break;
      }
      if (!good) {
        Problem(Format("record %u, field %s: \"%s\" is not a value of type %c", number, f.name,
                       Printable(p, f.length).c_str(), f.type));
      } else if (f.type == 'M') {
        Memo(number, i, MemoBlockOf(p, f.length), at - f.length);
      }
    }
  }

  // A memo reference is checked against the memo file as it is now; one
  // that fails is looked at a second time, with the memo file's size and
  // next free block read again and the reference read again from the
  // record, so that a memo another program is writing meanwhile is not a
  // problem.
  void Memo(uint32_t record, uint16_t field, uint32_t block, uint32_t fieldOffset) {
    if (!block || !memo_) return;
    uint64_t length = 0;
    std::string why = MemoProblem(block, length);
    if (!why.empty()) {
      RefreshMemo();
      const uint32_t again = CurrentBlock(record, field, fieldOffset);
      if (again != block) {
        block = again;
        if (!block) return;
      }
      why = MemoProblem(block, length);
    }
    const TableFacts::Field& f = facts_.fields[field];
    if (!why.empty()) {
      Problem(Format("record %u, field %s, memo block %u", record, f.name, block) + why);
      if (length == 0) return;
    }
    ++report_.memosChecked;
    const uint32_t bs = facts_.memoBlockSize;
    uses_.push_back({block, static_cast<uint32_t>((length + bs - 1) / bs), record, field, fieldOffset});
  }

  void RefreshMemo() {
    const int64_t size = FileRegularSize(memo_->f);
    if (size > 0) facts_.memoFileSize = static_cast<uint64_t>(size);
    uint8_t h[4];
    if (memo_->At(0, h, 4) == 4) facts_.memoNextFree = facts_.memoKind == 'D' ? Le32(h) : Be32(h);
  }

  // The memo block the record's field names in the file now.
  uint32_t CurrentBlock(uint32_t record, uint16_t field, uint32_t fieldOffset) {
    const TableFacts::Field& f = facts_.fields[field];
    std::vector<uint8_t> bytes(f.length);
    const uint64_t at = facts_.headerLength + uint64_t{record - 1} * facts_.recordLength + fieldOffset;
    if (table_.At(at, bytes.data(), f.length) != f.length || !MemoBytes(bytes.data(), f.length)) return 0;
    return MemoBlockOf(bytes.data(), f.length);
  }

  // "" when the memo at `block` holds, else why not (":" first); *length
  // the bytes it takes when they could be told (a problem that still lets
  // the memo be placed, the next free block, keeps it).
  std::string MemoProblem(uint32_t block, uint64_t& length) {
    length = 0;
    const uint32_t bs = facts_.memoBlockSize;
    const uint64_t start = uint64_t{block} * bs;
    if (block < (512 + bs - 1) / bs) return ": inside the memo file's header";
    if (start >= facts_.memoFileSize)
      return Format(": past the end of the memo file (%llu blocks)",
                    static_cast<unsigned long long>((facts_.memoFileSize + bs - 1) / bs));
    std::string why;
    if (block >= facts_.memoNextFree)
      why = Format(": at or past the next free block %u (the next memo written goes over it)", facts_.memoNextFree);
    if (facts_.memoKind == 'F') {
      uint8_t h[8];
      if (memo_->At(start, h, 8) != 8) return ": the memo header runs past the end of the file";
      const uint64_t text = Be32(h + 4);
      if (start + 8 + text > facts_.memoFileSize)
        return Format(": a memo of %llu bytes runs past the end of the memo file", static_cast<unsigned long long>(text));
      length = text + 8;
    } else {
      uint64_t text = 0;
      if (!EndMark(start, text)) return ": the text has no end mark before the end of the memo file";
      length = text + 1;
    }
    return why;
  }

  // Finds the DBT end mark from `start`; *length is the text's length.
  bool EndMark(uint64_t start, uint64_t& length) {
    // The text is searched in pieces, and the length is measured from start, not from the current
    // piece. A mark at index 10 of the second full piece gives 4106. An empty read ends the
    // search, which would otherwise loop forever.
    uint8_t chunk[4096];
    for (uint64_t at = start; at < facts_.memoFileSize;) {
      const uint32_t got = memo_->At(at, chunk, sizeof chunk);
      if (got == 0) return false;
      if (const void* mark = std::memchr(chunk, 0x1A, got)) {
        length = at + static_cast<uint64_t>(static_cast<const uint8_t*>(mark) - chunk) - start;
        return true;
      }
      at += got;
    }
    return false;
  }

  void Overlaps() {
    std::sort(uses_.begin(), uses_.end(), [](const MemoUse& a, const MemoUse& b) { return a.first < b.first; });
    for (size_t i = 1; i < uses_.size(); ++i) {
      const MemoUse& a = uses_[i - 1];
      const MemoUse& b = uses_[i];
      // A pair that no longer names the same blocks was being rewritten.
      if (uint64_t{a.first} + a.blocks > b.first && CurrentBlock(a.record, a.field, a.fieldOffset) == a.first &&
          CurrentBlock(b.record, b.field, b.fieldOffset) == b.first)
        Problem(Format("memo block %u: record %u field %s and record %u field %s share it", b.first, a.record,
                       facts_.fields[a.field].name, b.record, facts_.fields[b.field].name));
    }
  }

  std::string path_;
  ReadFile table_;
  std::unique_ptr<ReadFile> memo_;
  TableFacts& facts_;
  VerifyReport& report_;
  void (*sink_)(const std::string&);
  std::vector<MemoUse> uses_;
};

}  // namespace

VerifyReport DbfVerifyFiles(const char* path, TableFacts& facts, bool records, void (*progress)(uint64_t, uint64_t),
                            void (*sink)(const std::string&)) {
  VerifyReport report;
  facts = TableFacts{};
  Checker(path, facts, report, sink).Run(records, progress);
  return report;
}

}  // namespace xrt
