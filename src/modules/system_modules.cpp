#include "modules/system_modules.h"

#include <string>

namespace xrt {
namespace {

struct Embedded {
  const unsigned char* bytes;
  unsigned long size;
};

// The system modules in link order (they arrive with the layers they serve).
constexpr Embedded kSystemModules[] = {{nullptr, 0}};

}  // namespace

bool AppendSystemModules(std::vector<ModuleImage>& modules) {
  for (const Embedded& e : kSystemModules) {
    if (!e.bytes) continue;
    ModuleImage image;
    std::string error;
    if (!DecodeImage(e.bytes, e.size, image, error)) return false;
    modules.push_back(std::move(image));
  }
  return true;
}

}  // namespace xrt
