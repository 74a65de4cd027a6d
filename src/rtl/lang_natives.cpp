// The language-level groups of natives, joined once.
#include <vector>

#include "rtl/lang.h"

namespace xrt {

std::span<const NativeDef> LanguageNatives() {
  static const std::vector<NativeDef> all = [] {
    std::vector<NativeDef> v;
    for (std::span<const NativeDef> s : {SettingNatives(), MemvarNatives(), SystemNatives()}) v.insert(v.end(), s.begin(), s.end());
    return v;
  }();
  return all;
}

}  // namespace xrt
