// Drivers linked from libraries outside the runtime: the list they add
// themselves to before start-up, read by the host and the registry.
#include <vector>

#include "rdd/rdd.h"

namespace xrt {
namespace {

std::vector<DriverExtension>& List() {
  static std::vector<DriverExtension> list;
  return list;
}

}  // namespace

void AddDriverExtension(const DriverExtension& e) { List().push_back(e); }

std::span<const DriverExtension> DriverExtensions() { return List(); }

}  // namespace xrt
