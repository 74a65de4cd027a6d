#pragma once
// TRANSFORM: a value formatted through a picture. A picture is an optional
// function part ("@" and function letters, up to the first blank or tab)
// and a template: its mask characters take characters of the value, its
// other characters (literals) are copied.
#include <cstdint>

#include "core/item.h"

namespace xrt {

// The function letters of a picture.
struct PictureFunctions {
  bool upper = false;             // "!": value characters upper-cased
  bool parentheses = false;       // "(": a negative number as (n), "(" at 0
  bool parenthesesInner = false;  // ")": as "(" but "(" before the number
  bool credit = false;            // "C": " CR" after a positive number
  bool debit = false;             // "X": " DB" after a negative number
  bool left = false;              // "B": left-justified
  bool zeroBlank = false;         // "Z": blanks for a zero (or non-number)
  bool date = false;              // "D": the date template
  bool european = false;          // "E": "." and "," exchanged; dd/mm dates
  bool insert = false;            // "R": literals inserted, not replacing
  bool alpha = false;             // "A": recorded, no effect here
  bool keep = false;              // "K": recorded, no effect here
  uint16_t width = 0;             // "S" and its digits: the least length
};

struct Picture {
  PictureFunctions functions;
  const char* text = nullptr;  // the template
  uint32_t length = 0;
};

// Splits a picture (null or empty: none) into its functions and template.
// The "S" width saturates at 65535.
Picture ParsePicture(const char* picture, uint32_t length);

// Whether values of this type can be formatted: integer, double, date,
// logical, string and memo.
bool CanTransform(uint16_t type);

// Formats value (a type CanTransform accepts) through picture (null or
// empty: none) and leaves the result as a new string in the return slot.
// Reads value and picture before it allocates the result, so both may be
// anywhere. Any other type of value gives "".
void Transform(const Item& value, const char* picture, uint32_t pictureLength);

}  // namespace xrt
