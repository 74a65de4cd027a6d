// TRANSFORM(value, picture): the value formatted through the picture.
#include "rtl/transform.h"
#include "vm/vm.h"

namespace xrt {
namespace {

constexpr uint16_t kTransformError = 0x907A;

// Stack: value, picture (top). The result replaces the value; nothing is
// consumed when an argument is refused, so the error can substitute.
uint16_t OpTransform() {
  const Item& value = stack.top[-1];
  const Item& picture = stack.top[0];
  if (!CanTransform(value.type) || (picture.type != TY_NIL && !picture.IsString())) return kTransformError;
  if (picture.type == TY_NIL)
    Transform(value, nullptr, 0);
  else
    Transform(value, StringBytes(picture), picture.StringLength());
  Pop();
  *stack.top = ReturnSlot();
  return 0;
}

}  // namespace

void InstallTransformOpcode() { InstallOpcode(0xC6, OpTransform); }

}  // namespace xrt
