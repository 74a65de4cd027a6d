#pragma once
// The case maps of the program's text: symbol names, UPPER/LOWER and the
// collation all use these. They are Windows-1252's unless the program
// runs in another code page (UseCaseMaps).
#include <cstdint>

namespace xrt {

// Upper-case form of a byte: a-z, the accented small letters and ñ; any other
// byte (240, 247 and 255 among them) answers itself.
uint8_t UpperChar(uint8_t c);

// Lower-case form of a byte, the inverse of UpperChar on the bytes it changes;
// any other byte (208 and 215 among them) answers itself.
uint8_t LowerChar(uint8_t c);

// The Windows-1252 maps whatever the program's code page.
uint8_t UpperChar1252(uint8_t c);
uint8_t LowerChar1252(uint8_t c);
// Makes `upper` and `lower` (256 bytes each, kept by the caller for good)
// the maps UpperChar and LowerChar answer; null restores Windows-1252's.
void UseCaseMaps(const uint8_t* upper, const uint8_t* lower);

}  // namespace xrt
