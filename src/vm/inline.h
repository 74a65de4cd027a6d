#pragma once
// Argument tests and result writers shared by the operator units and the
// inline built-in function units. A function's arguments are on the stack in
// order, the last one on top; its result replaces the first argument's Item.
#include <cstdint>

#include "core/stack.h"

namespace xrt {

inline bool IsNumber(const Item* it) { return it->type == TY_INTEGER || it->type == TY_DOUBLE; }
// A string or a memo.
inline bool IsText(const Item* it) { return it->type & TY_STRING; }

// An integer argument (IsNumber checked): a double is first truncated in
// place to an integer.
inline int32_t IntegerArg(Item* it) {
  if (it->type == TY_DOUBLE) {
    it->v.i = IntOf(*it);
    it->type = TY_INTEGER;
    it->decimals = 0;
  }
  return it->v.i;
}

inline void PutInteger(Item* out, int32_t v, uint16_t width) {
  out->type = TY_INTEGER;
  out->width = width;
  out->decimals = 0;
  out->v.i = v;
}

inline void PutDouble(Item* out, double x, uint16_t decimals) {
  out->type = TY_DOUBLE;
  out->width = 0;
  out->decimals = decimals;
  out->v.d = x;
}

inline void PutLogical(Item* out, bool v) {
  out->type = TY_LOGICAL;
  out->v.i = v;
}

// A new string of `length` bytes copied from `bytes` into `out`. The bytes
// may belong to a string on the stack, `out` included: it is overwritten
// only after the copy.
void PutString(Item* out, const char* bytes, uint32_t length);

// The VALTYPE letter of a value ("N" also for a WORD; TYPE answers "U" for
// one).
inline char TypeLetter(const Item& it) {
  switch (it.type) {
    case TY_WORD:
    case TY_INTEGER:
    case TY_DOUBLE: return 'N';
    case TY_DATE: return 'D';
    case TY_LOGICAL: return 'L';
    case TY_STRING: return 'C';
    case TY_MEMO: return 'M';
    case TY_BLOCK: return 'B';
    case TY_ARRAY: return it.Record()->classHandle ? 'O' : 'A';
    default: return 'U';
  }
}

void InstallStringOpcodes();
void InstallDateOpcodes();

}  // namespace xrt
