// The .mem file: a run of variables, each a 32-byte header and its value,
// ending in a Ctrl-Z byte (1A hex).
//
// Header (byte order little-endian):
//   offset  size  meaning
//   0       11    name, upper case, NUL-padded (10 characters at most)
//   11      1     type: 'C', 'N', 'D' or 'L' with bit 7 set (C3, CE, C4, CC)
//   12      4     unused (0)
//   16      1     C: length low byte; N: display width; D: 8; L: 1
//   17      1     C: length high byte; N: decimals; otherwise 0
//   18      14    unused (0)
// Value, right after the header:
//   C  length bytes: the text and a NUL (the length counts the NUL)
//   N  8 bytes: IEEE double
//   D  8 bytes: IEEE double of the Julian day number (0 for the empty date)
//   L  1 byte: 1 true, 0 false
//
// Rules the decoder keeps (anything else refuses the whole file):
//  1. Every header and value lies inside the file.
//  2. A name is 1-10 letters, digits or "_", not starting with a digit,
//     NUL-terminated within its 11 bytes.
//  3. The type byte is one of the four above.
//  4. A string's length is at least 1 (its NUL).
//  5. A number is finite; its decimals are below 16. A date is a whole
//     day number from 0 to 5373484 (the year 9999).
//  6. The file ends at a Ctrl-Z where a header would start, or at its end.
#include "rtl/memfile.h"

#include <cmath>
#include <cstring>

#include "rtl/messages.h"

namespace xrt {
namespace {

constexpr size_t kHeaderSize = 32;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr double kLastDay = 5373484;  // 9999-12-31

bool NameStart(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool NameChar(uint8_t c) { return NameStart(c) || (c >= '0' && c <= '9'); }

void PutDouble(std::string& out, double d) {
  char b[8];
  std::memcpy(b, &d, 8);  // the machine is little-endian, as the file
  out.append(b, 8);
}

double GetDouble(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

std::string At(size_t offset, Msg what) {
  return std::string(MessageText(what)) + MessageText(Msg::AtOffset) + std::to_string(offset);
}

}  // namespace

bool EncodeMemFile(const std::vector<MemEntry>& entries, std::string& out, std::string& why) {
  std::string file;
  for (const MemEntry& e : entries) {
    char header[kHeaderSize] = {};
    const size_t n = std::min(e.name.size(), kMemNameMax);
    for (size_t i = 0; i < n; ++i) {
      const char c = e.name[i];
      header[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    header[11] = static_cast<char>(static_cast<uint8_t>(e.type) | 0x80);
    std::string value;
    switch (e.type) {
      case 'C': {
        if (e.text.size() > kMemTextMax) {
          why = std::string(MessageText(Msg::MemStringTooLong)) + ": " + e.name;
          return false;
        }
        const size_t length = e.text.size() + 1;
        header[16] = static_cast<char>(length & 0xFF);
        header[17] = static_cast<char>(length >> 8);
        value = e.text;
        value.push_back('\0');
        break;
      }
      case 'N':
        header[16] = static_cast<char>(e.width);
        header[17] = static_cast<char>(e.decimals);
        PutDouble(value, e.number);
        break;
      case 'D':
        header[16] = 8;
        PutDouble(value, e.number);
        break;
      case 'L':
        header[16] = 1;
        value.push_back(e.logical ? 1 : 0);
        break;
      default:
        why = std::string(MessageText(Msg::MemBadType)) + ": " + e.name;
        return false;
    }
    file.append(header, kHeaderSize);
    file += value;
  }
  file.push_back(static_cast<char>(kEndOfFile));
  out += file;
  return true;
}

bool DecodeMemFile(const uint8_t* data, size_t size, std::vector<MemEntry>& entries, std::string& why) {
  entries.clear();
  size_t at = 0;
  auto fail = [&](std::string reason) {
    why = std::move(reason);
    entries.clear();
    return false;
  };
  while (at < size && data[at] != kEndOfFile) {
    if (size - at < kHeaderSize) return fail(At(at, Msg::MemTruncatedHeader));
    const uint8_t* h = data + at;
    MemEntry e;
    size_t n = 0;
    while (n < 11 && h[n] != 0) ++n;
    if (n == 0 || n > kMemNameMax || !NameStart(h[0])) return fail(At(at, Msg::MemBadName));
    for (size_t i = 0; i < n; ++i) {
      if (!NameChar(h[i])) return fail(At(at, Msg::MemBadName));
      e.name.push_back(static_cast<char>(h[i] >= 'a' && h[i] <= 'z' ? h[i] - 32 : h[i]));
    }
    const uint8_t type = h[11];
    if (type != 0xC3 && type != 0xCE && type != 0xC4 && type != 0xCC) return fail(At(at + 11, Msg::MemBadType));
    e.type = static_cast<char>(type & 0x7F);
    const size_t valueAt = at + kHeaderSize;
    size_t length = 0;
    switch (e.type) {
      case 'C': length = h[16] | (size_t{h[17]} << 8); break;
      case 'N': case 'D': length = 8; break;
      default: length = 1; break;
    }
    if (e.type == 'C' && length == 0) return fail(At(at + 16, Msg::MemEmptyString));
    if (size - valueAt < length) return fail(At(valueAt, Msg::MemValuePastEnd));
    const uint8_t* v = data + valueAt;
    switch (e.type) {
      case 'C':
        e.text.assign(reinterpret_cast<const char*>(v), length - 1);
        if (v[length - 1] != 0) e.text.push_back(static_cast<char>(v[length - 1]));
        break;
      case 'N':
        e.number = GetDouble(v);
        e.width = h[16];
        e.decimals = h[17];
        if (!std::isfinite(e.number)) return fail(At(valueAt, Msg::MemNotFinite));
        if (e.decimals >= 16) return fail(At(at + 17, Msg::MemBadDecimals));
        break;
      case 'D':
        e.number = GetDouble(v);
        if (!(e.number >= 0 && e.number <= kLastDay) || e.number != std::floor(e.number))
          return fail(At(valueAt, Msg::MemBadDate));
        break;
      default:
        e.logical = v[0] != 0;
        break;
    }
    entries.push_back(std::move(e));
    at = valueAt + length;
  }
  return true;
}

}  // namespace xrt
