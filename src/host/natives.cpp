// Every native routine of the runtime, linked as its own module of records.
#include <vector>

#include "host/debugger.h"
#include "host/dll.h"
#include "host/host.h"
#include "rdd/rdd.h"
#include "screen/getsys.h"
#include "screen/screen.h"

namespace xrt {
namespace {

constexpr NativeDef kHostNatives[] = {
    {"ERRORLEVEL", ERRORLEVEL},
    {"__QUIT", Quit},
    {"SETKEY", SETKEY},
    {"DLLSYMBOL", DllSymbol},
    {"DLLCALL", DllCall},
    {"DLLLOAD", DllLoad},
    {"DLLUNLOAD", DllUnload},
    {"DLLERROR", DllError},
    {"ALTD", ALTD},
};

}  // namespace

std::span<const NativeDef> RuntimeNatives() {
  static const std::vector<NativeDef> all = [] {
    std::vector<NativeDef> v;
    for (std::span<const NativeDef> s : {std::span<const NativeDef>(kHostNatives), VmNatives(), InlineNatives(), RtlNatives(),
                                         ErrorNatives(), ClassNatives(), RddNatives(), RddCopyNatives(), RddLocateNatives(), StoredKeyNatives(), DurabilityNatives(),
                                         RddLanguageNatives(),
                                         OrderNatives(), screen::Natives()})
      v.insert(v.end(), s.begin(), s.end());
    for (std::span<const NativeDef> s : {GetNatives(), MenuNatives(), AlertNatives(), PromptNatives()}) v.insert(v.end(), s.begin(), s.end());
    for (const DriverExtension& e : DriverExtensions()) v.insert(v.end(), e.natives.begin(), e.natives.end());
    return v;
  }();
  return all;
}

}  // namespace xrt
