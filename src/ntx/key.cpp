// Keys: a value turned into the fixed-width bytes an order stores and
// compares.
#include "ntx/internal.h"
#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/numbers.h"
#include "core/stack.h"

namespace xrt {

// Numbers sort as text once leading blanks are zeros and a negative
// number's digits are mirrored (d -> 92 - d), its sign becoming ",": larger
// magnitudes of negatives then sort first, and every negative before zero.
void NumericKeyTransform(uint8_t* key, uint16_t length) {
  uint16_t i = 0;
  for (; i < length && key[i] == ' '; ++i) key[i] = '0';
  if (i < length && key[i] == '-') {
    key[i] = ',';
    for (++i; i < length; ++i)
      if (key[i] >= '0' && key[i] <= '9') key[i] = static_cast<uint8_t>(92 - key[i]);
  }
}

bool EncodeKey(const Item& v, uint16_t keyLength, uint16_t decimals, uint8_t* out) {
  char* text = reinterpret_cast<char*>(out);
  if (v.type & TY_STRING) {
    const uint32_t n = v.StringLength();
    const uint32_t take = n < keyLength ? n : keyLength;
    if (take) std::memcpy(out, StringBytes(v), take);
    std::memset(out + take, ' ', keyLength - take);
    return true;
  }
  switch (v.type) {
    case TY_INTEGER:
      FormatInteger(text, v.v.i, keyLength, decimals);
      NumericKeyTransform(out, keyLength);
      return true;
    case TY_DOUBLE:
      FormatDouble(v.v.d, keyLength, decimals, text);
      NumericKeyTransform(out, keyLength);
      return true;
    case TY_DATE: {
      char date[8];
      DateToKey(v.v.i, date);
      const uint16_t take = keyLength < 8 ? keyLength : 8;
      std::memcpy(out, date, take);
      std::memset(out + take, ' ', keyLength - take);
      return true;
    }
    case TY_LOGICAL:
      std::memset(out, ' ', keyLength);
      out[0] = v.v.i ? 'T' : 'F';
      return true;
    default: return false;
  }
}

int CompareKeys(const uint8_t* a, const uint8_t* b, size_t n, bool descending) {
  const int c = CollateCompare(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), n, n);
  return descending ? -c : c;
}

}  // namespace xrt
