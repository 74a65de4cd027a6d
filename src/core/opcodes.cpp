/*
 * Expands the opcode list into a 256-entry table at compile time, so InfoOf can index it with any
 * byte.
 */
#include "core/opcodes.h"

namespace xrt {
namespace {

struct InfoTable {
  OpcodeInfo e[256];
};

constexpr InfoTable MakeInfo() {
  InfoTable t{};
  using namespace stack_count;
  // Defaults go in first; the list then overwrites the numbers it defines.
  for (auto& e : t.e) e = {nullptr, OperandKind::NONE, 0, 0, nullptr};
#define X(num, name, kind, pops, pushes, meaning) t.e[num] = {#name, OperandKind::kind, pops, pushes, meaning};
#include "core/opcodes.def"
#undef X
  return t;
}

constexpr InfoTable kInfo = MakeInfo();

}  // namespace

const OpcodeInfo& InfoOf(uint8_t opcode) { return kInfo.e[opcode]; }

}  // namespace xrt
