// The table of every native routine, linked as the runtime's own module.
#include "host/host.h"
#include "rtl/natives.h"

namespace xrt {
namespace {

constexpr NativeDef kNatives[] = {
    {"QOUT", QOUT},
    {"OUTERR", OUTERR},
    {"ERRORLEVEL", ERRORLEVEL},
    {"__QUIT", Quit},
    {"SETKEY", SETKEY},
    {"SET", SET},
    {"ISLOWER", ISLOWER},
    {"ISUPPER", ISUPPER},
    {"ISDIGIT", ISDIGIT},
    {"ISALPHA", ISALPHA},
};

}  // namespace

std::span<const NativeDef> RuntimeNatives() { return kNatives; }

}  // namespace xrt
