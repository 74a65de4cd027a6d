// The language's table commands beyond the copy functions, joined once.
#include <vector>

#include "rdd/rdd.h"

namespace xrt {

std::span<const NativeDef> RddLanguageNatives() {
  static const std::vector<NativeDef> all = [] {
    std::vector<NativeDef> v;
    for (std::span<const NativeDef> s : {RddTextNatives(), RddStructNatives(), RddInfoNatives(), RddJoinNatives()}) v.insert(v.end(), s.begin(), s.end());
    return v;
  }();
  return all;
}

}  // namespace xrt
