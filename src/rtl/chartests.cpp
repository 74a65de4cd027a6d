// Character tests on the first character of a string argument.
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "rtl/natives.h"
#include "core/stack.h"

namespace xrt {
namespace {

// Answers the first byte of string argument 1, or -1 for a non-string.
int FirstChar() {
  const char* s = ParamString(1);
  return s ? static_cast<uint8_t>(s[0]) : -1;
}

bool AsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

uint16_t ISLOWER() {
  int c = FirstChar();
  SetReturnLogical(c >= 0 && UpperChar(static_cast<uint8_t>(c)) != c);
  return 0;
}

uint16_t ISUPPER() {
  int c = FirstChar();
  SetReturnLogical(c >= 0 && LowerChar(static_cast<uint8_t>(c)) != c);
  return 0;
}

uint16_t ISDIGIT() {
  int c = FirstChar();
  SetReturnLogical(c >= '0' && c <= '9');
  return 0;
}

uint16_t ISALPHA() {
  SetReturnLogical(AsciiLetter(FirstChar()));
  return 0;
}

}  // namespace xrt
