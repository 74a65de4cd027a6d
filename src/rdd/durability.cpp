// DBJOURNALSYNC([sync]): whether the changes of shared tables are flushed
// to disk as they are made (against power loss); answers the setting
// before the call.
#include "core/stack.h"
#include "rdd/rdd.h"
#include "rtl/extend.h"

namespace xrt {
namespace {

uint16_t DBJOURNALSYNC() {
  const bool before = journalSync;
  if (ParamInfo(1) & PT_LOGICAL) journalSync = ParamLogical(1) != 0;
  SetReturnLogical(before);
  return 0;
}

constexpr NativeDef kNatives[] = {{"DBJOURNALSYNC", DBJOURNALSYNC}};

}  // namespace

std::span<const NativeDef> DurabilityNatives() { return kNatives; }

}  // namespace xrt
