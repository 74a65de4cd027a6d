/*
 * Appends native and pcode routines to one table and answers each entry's index as its id; the
 * blank entry 0 keeps new ids nonzero.
 */
#include "core/functions.h"

namespace xrt {

uint32_t AddNativeFunction(NativeFn fn) {
  functions.entries.push_back(FunctionEntry{fn, nullptr, nullptr});
  return static_cast<uint32_t>(functions.entries.size() - 1);
}

uint32_t AddPcodeFunction(const uint8_t* pcode, SymbolRecord* module) {
  functions.entries.push_back(FunctionEntry{nullptr, pcode, module});
  return static_cast<uint32_t>(functions.entries.size() - 1);
}

void ResetFunctions() { functions = FunctionTable{}; }

}  // namespace xrt
