// Native routines of the virtual machine (array functions and the like).
#include "core/array.h"
#include "core/functions.h"

namespace xrt {
namespace {

constexpr NativeDef kNatives[] = {
    {"ARRAY", ARRAY},
    {"AADD", AADD},
    {nullptr, nullptr},  // end marker; entries go above it
};

}  // namespace

std::span<const NativeDef> VmNatives() { return std::span(kNatives).first(std::size(kNatives) - 1); }

}  // namespace xrt
