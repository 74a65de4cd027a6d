// Native routines of the run-time library.
#include "rtl/natives.h"

#include "core/functions.h"

namespace xrt {
namespace {

constexpr NativeDef kNatives[] = {
    {"SET", SET},
    {"ISLOWER", ISLOWER},
    {"ISUPPER", ISUPPER},
    {"ISDIGIT", ISDIGIT},
    {"ISALPHA", ISALPHA},
    {"FILE", FILE},
};

}  // namespace

std::span<const NativeDef> RtlNatives() { return kNatives; }

}  // namespace xrt
