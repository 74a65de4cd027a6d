// Field values between the record buffer (laid out as the file drivers lay
// out a record) and the server's text forms.
#include <cstdlib>
#include <cstring>

#include "pg/internal.h"
#include "platform/text.h"
#include "rtl/numbers.h"

namespace xrt::pg {

// Converts records between fixed-width bytes in the code page and the server's UTF-8 text.
// DecodeRow puts each column at its field's offset over a blank record, and EncodeField reads the
// same bytes back, returning true when the value is null. Memo texts stay outside the bytes, in a
// vector indexed by memo number. ColumnList sets the column order that DecodeRow relies on.
void BlankRecord(const State& s, std::string& record, std::vector<std::string>& memos) {
  record.assign(s.recordLength, ' ');
  memos.assign(s.memoCount, std::string());
}

std::string ColumnList(const State& s) {
  // Built once and kept until PgAddField empties it. The two leading columns put the first field
  // at column 2 of a result.
  if (s.columnList.empty()) {
    s.columnList = "_recno, _deleted";
    for (const Field& f : s.fields) s.columnList += ", " + f.column;
  }
  return s.columnList;
}

// The caller sets out.recno beforehand, as the messages quote it. On false, out is partly filled.
bool DecodeRow(const State& s, const PGresult* r, int row, int first, Row& out, std::string& problem) {
  out.bytes.assign(s.recordLength, ' ');
  out.memos.assign(s.memoCount, std::string());
  for (size_t i = 0; i < s.fields.size(); ++i) {
    const Field& f = s.fields[i];
    const int col = first + static_cast<int>(i);
    // A null leaves the field blank.
    if (PQgetisnull(r, row, col)) continue;
    const char* v = PQgetvalue(r, row, col);
    const size_t n = static_cast<size_t>(PQgetlength(r, row, col));
    char* p = out.bytes.data() + f.offset;
    switch (f.type) {
      case 'C':
      case 'M': {
        std::string text;
        size_t bad = 0;
        bool ascii = true;
        for (size_t k = 0; k < n && ascii; ++k) ascii = static_cast<unsigned char>(v[k]) < 0x80;
        if (ascii) {
          text.assign(v, n);  // the same bytes in both
        } else if (!platform::Utf8ToCp1252(std::string_view(v, n), text, bad)) {
          problem = "field " + f.name + " of record " + std::to_string(out.recno) +
                    " holds a character the code page has no form for";
          return false;
        }
        if (f.type == 'M') {
          out.memos[static_cast<size_t>(f.memo)] = std::move(text);
        } else {
          // Measured after conversion, where a character is one byte: "é" is two bytes in UTF-8
          // but counts as one here.
          if (text.size() > f.length) {
            problem = "field " + f.name + " of record " + std::to_string(out.recno) + " holds " +
                      std::to_string(text.size()) + " characters, more than its length " + std::to_string(f.length);
            return false;
          }
          std::memcpy(p, text.data(), text.size());
        }
        break;
      }
      case 'N': {
        // numeric(n,d) text has exactly d decimals: right-aligned it is the
        // field as the file drivers write it.
        if (n <= f.length) {
          // "12.50" in a field of 8 starts at 8 - 5 = 3.
          std::memcpy(p + f.length - n, v, n);
        } else {
          // Precision counts digits alone, so numeric(5,2) admits 999.99, six characters for a
          // field of five.
          FormatDouble(std::strtod(v, nullptr), f.length, f.decimals, p);
        }
        break;
      }
      case 'D':  // YYYY-MM-DD
        // 2024-03-09 becomes 20240309. Text of another length, such as "infinity", leaves the
        // field blank.
        if (n == 10) {
          std::memcpy(p, v, 4);
          std::memcpy(p + 4, v + 5, 2);
          std::memcpy(p + 6, v + 8, 2);
        }
        break;
      case 'L': *p = v[0] == 't' ? 'T' : 'F'; break;
      default: break;
    }
  }
  return true;
}

bool EncodeField(const State&, const Field& f, const std::string& record, const std::vector<std::string>& memos,
                 std::string& text) {
  const char* p = record.data() + f.offset;
  switch (f.type) {
    case 'C': {
      // Trailing blanks are padding. A blank field becomes an empty string, not null.
      size_t n = f.length;
      while (n > 0 && p[n - 1] == ' ') --n;
      text = platform::Cp1252ToUtf8(std::string_view(p, n));
      return false;
    }
    case 'M': text = platform::Cp1252ToUtf8(memos[static_cast<size_t>(f.memo)]); return false;
    case 'N': {
      size_t b = 0, n = f.length;
      while (b < n && p[b] == ' ') ++b;
      while (n > b && p[n - 1] == ' ') --n;
      // Blanks or asterisks, the mark of a number too wide for its field, are stored as null.
      if (b == n || std::memchr(p + b, '*', n - b)) return true;
      text.assign(p + b, n - b);
      return false;
    }
    case 'D':
      if (p[0] == ' ' || p[0] == 0) return true;
      text.assign(p, 8);
      return false;
    case 'L':
      if (p[0] == ' ') return true;
      text.assign(1, (p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y') ? 't' : 'f');
      return false;
    default: return true;
  }
}

}  // namespace xrt::pg
