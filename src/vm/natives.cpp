// Native routines of the virtual machine (array functions and the like).
#include "vm/functions.h"

namespace xrt {
namespace {

constexpr NativeDef kNatives[] = {
    {nullptr, nullptr},  // end marker; entries go above it
};

}  // namespace

std::span<const NativeDef> VmNatives() { return std::span(kNatives).first(std::size(kNatives) - 1); }

}  // namespace xrt
