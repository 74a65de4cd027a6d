#pragma once
// Native routines of the run-time library.
#include <cstdint>

namespace xrt {

uint16_t SET();  // SET(n [, value [, additive]])
uint16_t ISLOWER();
uint16_t ISUPPER();
uint16_t ISDIGIT();
uint16_t ISALPHA();
uint16_t FILE();  // FILE(name): does a file match

}  // namespace xrt
