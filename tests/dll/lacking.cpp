// A library for the bridge tests that lacks one of the five entry points
// (which one is chosen by the linker script it is built with). Every entry
// it has only counts its calls; LackingCalls() answers how many entries
// other than the symbol lookup ran.
#include <cstdint>

#include "core/item.h"

namespace {
uint32_t calls = 0;
xrt::Item result{};  // NIL
}  // namespace

extern "C" {

uint32_t LackingGetSymbol(const char*) { return 64; }
void LackingPutSymbol(uint32_t) { ++calls; }
void LackingPutItem(xrt::Item*) { ++calls; }
void LackingDo(uint32_t) { ++calls; }
xrt::Item* LackingGetEval() {
  ++calls;
  return &result;
}
uint32_t LackingCalls() { return calls; }

}  // extern "C"
