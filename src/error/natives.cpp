// Native routines of the error system.
#include "error/error.h"
#include "core/functions.h"

namespace xrt {
namespace {

constexpr NativeDef kNatives[] = {
    {"ERRORBLOCK", ERRORBLOCK},
    {"NETERR", NETERR},
    {"PROCNAME", PROCNAME},
    {"PROCLINE", PROCLINE},
    {"DOSERROR", DOSERROR},
    {nullptr, nullptr},  // end marker; entries go above it
};

}  // namespace

std::span<const NativeDef> ErrorNatives() { return std::span(kNatives).first(std::size(kNatives) - 1); }

}  // namespace xrt
