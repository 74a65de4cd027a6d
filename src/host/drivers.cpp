// The class-record section: the driver classes linked into the runtime,
// in link order. The database framework finds drivers by name in it.
#include <vector>

#include "cdx/cdx.h"
#include "dbf/dbf.h"
#include "host/host.h"
#include "ntx/ntx.h"

namespace xrt {

std::span<const ClassRecord* const> DriverClassSection() {
  static const std::vector<const ClassRecord*> section = [] {
    std::vector<const ClassRecord*> v = {&kDbfClass, &kFxdbfClass, &kDbfntxClass, &kDbfcdxClass};
    for (const DriverExtension& e : DriverExtensions()) v.push_back(e.classRecord);
    return v;
  }();
  return section;
}

}  // namespace xrt
