// Native routines of the error system.
#include "error/error.h"
#include "core/functions.h"
#include "core/raise.h"
#include "core/stack.h"

namespace xrt {
namespace {

// ERRORNEW(): a new error object with every field at its start value.
uint16_t ERRORNEW() {
  ErrorInfo info;
  info.subSystem = "";
  HeldItem object(nullptr);  // the return slot is overwritten while the object is built
  MakeErrorObject(info, nullptr, 0, *object.get());
  ReturnSlot() = *object.get();
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"ERRORNEW", ERRORNEW},
    {"ERRORBLOCK", ERRORBLOCK},
    {"NETERR", NETERR},
    {"PROCNAME", PROCNAME},
    {"PROCLINE", PROCLINE},
    {"PROCFILE", PROCFILE},
    {"__ERRSTART", __ERRSTART},
    {"__ERRFILE", __ERRFILE},
    {"__ERRCALLED", __ERRCALLED},
    {"DOSERROR", DOSERROR},
    {nullptr, nullptr},  // end marker; entries go above it
};

}  // namespace

std::span<const NativeDef> ErrorNatives() { return std::span(kNatives).first(std::size(kNatives) - 1); }

}  // namespace xrt
