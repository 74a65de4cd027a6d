// Every native routine of the runtime, linked as its own module of records.
#include <vector>

#include "host/dll.h"
#include "host/host.h"
#include "rdd/rdd.h"

namespace xrt {
namespace {

constexpr NativeDef kHostNatives[] = {
    {"QOUT", QOUT},
    {"QQOUT", QQOUT},
    {"OUTERR", OUTERR},
    {"__ACCEPT", ACCEPT},
    {"__WAIT", WAIT},
    {"ERRORLEVEL", ERRORLEVEL},
    {"__QUIT", Quit},
    {"SETKEY", SETKEY},
    {"DLLSYMBOL", DllSymbol},
    {"DLLCALL", DllCall},
    {"DLLLOAD", DllLoad},
    {"DLLUNLOAD", DllUnload},
    {"DLLERROR", DllError},
};

}  // namespace

std::span<const NativeDef> RuntimeNatives() {
  static const std::vector<NativeDef> all = [] {
    std::vector<NativeDef> v;
    for (std::span<const NativeDef> s : {std::span<const NativeDef>(kHostNatives), VmNatives(), InlineNatives(), RtlNatives(),
                                         ErrorNatives(), ClassNatives(), RddNatives(), RddCopyNatives(), RddLocateNatives(), StoredKeyNatives(), DurabilityNatives(),
                                         OrderNatives()})
      v.insert(v.end(), s.begin(), s.end());
    return v;
  }();
  return all;
}

}  // namespace xrt
