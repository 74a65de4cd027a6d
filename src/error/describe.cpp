// Standard descriptions of the generic codes (from the table of texts).
#include "error/error.h"
#include "rtl/messages.h"

namespace xrt {

const char* StandardDescription(uint16_t genCode) { return GenCodeText(genCode); }

}  // namespace xrt
