// The class-record section: the driver classes linked into the runtime,
// in link order. The database framework finds drivers by name in it.
#include "cdx/cdx.h"
#include "dbf/dbf.h"
#include "host/host.h"
#include "ntx/ntx.h"

namespace xrt {

std::span<const ClassRecord* const> DriverClassSection() {
  static const ClassRecord* const kSection[] = {&kDbfClass, &kFxdbfClass, &kDbfntxClass, &kDbfcdxClass};
  return kSection;
}

}  // namespace xrt
