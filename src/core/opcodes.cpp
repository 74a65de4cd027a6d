#include "core/opcodes.h"

namespace xrt {
namespace {

struct InfoTable {
  OpcodeInfo e[256];
};

constexpr InfoTable MakeInfo() {
  InfoTable t{};
  for (auto& e : t.e) e = {nullptr, OperandKind::NONE, nullptr};
#define X(num, name, kind, meaning) t.e[num] = {#name, OperandKind::kind, meaning};
#include "core/opcodes.def"
#undef X
  return t;
}

constexpr InfoTable kInfo = MakeInfo();

}  // namespace

const OpcodeInfo& InfoOf(uint8_t opcode) { return kInfo.e[opcode]; }

}  // namespace xrt
