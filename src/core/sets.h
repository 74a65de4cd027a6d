#pragma once
// The numbered settings' values. The SET function (rtl) reads and changes
// them; the rest of the system reads them directly.
#include <cstdint>

namespace xrt {

enum SetNumber : uint8_t {
  SET_EXACT = 1,
  SET_FIXED = 2,
  SET_DECIMALS = 3,
  SET_DATEFORMAT = 4,
  SET_EPOCH = 5,
  SET_PATH = 6,
  SET_DEFAULT = 7,
  SET_EXCLUSIVE = 8,
  SET_SOFTSEEK = 9,
  SET_DELETED = 11,
  SET_CANCEL = 12,
  SET_TYPEAHEAD = 14,
  SET_COLOR = 15,
  SET_CURSOR = 16,
  SET_CONSOLE = 17,
  SET_ALTERNATE = 18,
  SET_ALTFILE = 19,
  SET_DEVICE = 20,
  SET_PRINTER = 23,
  SET_PRINTFILE = 24,
  SET_MARGIN = 25,
  SET_BELL = 26,
  SET_ESCAPE = 28,
  SET_DELIMCHARS = 34,
  SET_COUNT = 47,  // numbers 1 .. 46
};

enum class SetKind : uint8_t { None, Logical, Number, Text, DateFormat, Pair, Handler };

// A routine installed for a setting: a notification for the text settings
// 19, 20, 22 and 24 (told "changed", with the additive flag), or the whole
// handler of settings 12-16 and 38 (given the new value, answers the result
// in the return slot).
using SetNotify = void (*)(uint8_t number, bool additive);
using SetHandler = void (*)(uint8_t number, const struct Item* value);

struct SetValues {
  bool logical[SET_COUNT] = {};
  uint16_t number[SET_COUNT] = {};
  char* text[SET_COUNT] = {};  // memory-manager copies, NUL-terminated; null = ""
  char pair[2] = {':', ':'};   // setting 34
  SetNotify notify[SET_COUNT] = {};
  SetHandler handler[SET_COUNT] = {};
  bool (*acceptDateFormat)(const char* text) = nullptr;  // the date layer
  void (*epochChanged)() = nullptr;
};
inline SetValues sets;

inline bool SetExact() { return sets.logical[SET_EXACT]; }
inline bool SetFixed() { return sets.logical[SET_FIXED]; }
inline uint16_t SetDecimals() { return sets.number[SET_DECIMALS]; }

}  // namespace xrt
