// Native routines of the class layer.
#include "vm/functions.h"

namespace xrt {
namespace {

constexpr NativeDef kNatives[] = {
    {nullptr, nullptr},  // end marker; entries go above it
};

}  // namespace

std::span<const NativeDef> ClassNatives() { return std::span(kNatives).first(std::size(kNatives) - 1); }

}  // namespace xrt
