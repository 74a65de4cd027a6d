#pragma once
// The case maps of Windows-1252 text: symbol names, UPPER/LOWER and the
// collation all use these.
#include <cstdint>

namespace xrt {

// Upper-case form of a byte: a-z, the accented small letters and ñ; any other
// byte (240, 247 and 255 among them) answers itself.
uint8_t UpperChar(uint8_t c);

// Lower-case form of a byte, the inverse of UpperChar on the bytes it changes;
// any other byte (208 and 215 among them) answers itself.
uint8_t LowerChar(uint8_t c);

}  // namespace xrt
