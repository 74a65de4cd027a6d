// Keys of orders as the server stores them: bytea values whose byte order
// (the server compares bytea byte by byte) is the order in which the file
// indexes keep their keys. Text keys are stored as the collation weights of
// their characters, so that the order of accented letters, Ñ and capitals
// is the file indexes' order; numbers, dates and logicals are stored as the
// text an index stores, which sorts as they do.
#include <cstring>

#include "core/stack.h"
#include "pg/internal.h"
#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/numbers.h"

namespace xrt::pg {
namespace {

// Leading blanks become zeros; a negative number's sign becomes "," and its
// digits are mirrored (d -> 92 - d), so that larger magnitudes sort first
// and every negative sorts before zero.
void NumericTransform(std::string& k) {
  size_t i = 0;
  for (; i < k.size() && k[i] == ' '; ++i) k[i] = '0';
  if (i < k.size() && k[i] == '-') {
    k[i] = ',';
    for (++i; i < k.size(); ++i)
      if (k[i] >= '0' && k[i] <= '9') k[i] = static_cast<char>(92 - k[i]);
  }
}

}  // namespace

bool EncodeKey(const Item& v, const Order& o, std::string& out, bool forSeek) {
  out.clear();
  if (v.type & TY_STRING) {
    if (o.keyType != 'C') return false;
    const uint32_t n = v.StringLength() < o.keyLength ? v.StringLength() : o.keyLength;
    out.assign(StringBytes(v), n);
    if (!forSeek) out.resize(o.keyLength, ' ');
    for (char& c : out) c = static_cast<char>(SpanishWeight(static_cast<uint8_t>(c)));
    return true;
  }
  switch (v.type) {
    case TY_INTEGER:
    case TY_DOUBLE: {
      if (o.keyType != 'N') return false;
      out.assign(o.keyLength, ' ');
      FormatDouble(v.type == TY_INTEGER ? v.v.i : v.v.d, o.keyLength, o.decimals, out.data());
      NumericTransform(out);
      return true;
    }
    case TY_DATE: {
      if (o.keyType != 'D') return false;
      out.assign(8, ' ');
      DateToKey(v.v.i, out.data());
      return true;
    }
    case TY_LOGICAL:
      if (o.keyType != 'L') return false;
      out.assign(1, v.v.i ? 'T' : 'F');
      return true;
    default: return false;
  }
}

uint16_t RecordKey(WorkArea* a, Order& o, std::string& out) {
  if (uint16_t status = a->methods->EvalInArea(a, o.block)) return status;
  if (!EncodeKey(*a->result, o, out, false))
    return Raise(a, kGenType, 1020, "the key of order " + o.tag + " changed its type");
  return 0;
}

std::string HexBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

uint16_t OrderKeys(WorkArea* a, std::vector<std::string>& keys) {
  State& s = S(a);
  keys.resize(s.orders.size());
  for (size_t i = 0; i < s.orders.size(); ++i) {
    std::string k;
    if (uint16_t status = RecordKey(a, s.orders[i], k)) return status;
    keys[i] = HexBytes(k);
  }
  return 0;
}

}  // namespace xrt::pg
