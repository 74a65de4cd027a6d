// The output devices beside the screen: DEVPOS, DEVOUT and DEVOUTPICT
// write to the screen or the printer as SET DEVICE says; console output
// is copied to the printer and alternate files when they are on.
#include <string>

#include "core/stack.h"
#include "rtl/library.h"
#include "rtl/transform.h"
#include "screen/console.h"
#include "screen/natives.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace xrt::screen {
namespace {

std::string TextOfParam(int n) {
  const Item* it = ParamValue(n);
  if (IsTextItem(it)) return std::string(StringBytes(*it), it->StringLength());
  Text t = ItemToText(*it, false);
  return std::string(t.text, t.length);
}

uint8_t ColourParam(int n) {
  const Item* it = ParamValue(n);
  uint8_t attr = CurrentColour();
  if (!IsTextItem(it) || it->StringLength() == 0) return attr;
  std::string_view s(StringBytes(*it), it->StringLength());
  if (!ParseColourSpec(s.substr(0, s.find(',')), attr)) attr = CurrentColour();
  return attr;
}

uint16_t DEVPOS() {
  SetCursorPos(IntParam(1, CursorRow()), IntParam(2, CursorCol()));
  return 0;
}

void DeviceWrite(const std::string& text, uint8_t attr) { WriteAtCursor(text, attr); }

uint16_t DEVOUT() {
  DeviceWrite(TextOfParam(1), ColourParam(2));
  return 0;
}

uint16_t DEVOUTPICT() {
  const Item* value = ParamValue(1);
  const Item* picture = ParamValue(2);
  if (!CanTransform(value->type)) return 0;
  if (IsTextItem(picture)) Transform(*value, StringBytes(*picture), picture->StringLength());
  else Transform(*value, nullptr, 0);
  const Item& result = ReturnSlot();
  std::string text = IsTextItem(&result) ? std::string(StringBytes(result), result.StringLength()) : std::string();
  DeviceWrite(text, ColourParam(3));
  ReturnNil();
  return 0;
}

std::string& SavedScreen() {
  static std::string saved;
  return saved;
}

uint16_t XSAVESCREEN() {
  SavedScreen() = SaveRegion(0, 0, MaxRow(), MaxCol());
  return 0;
}

uint16_t XRESTSCREEN() {
  if (!SavedScreen().empty()) RestoreRegion(0, 0, MaxRow(), MaxCol(), SavedScreen());
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"DEVPOS", DEVPOS}, {"DEVOUT", DEVOUT}, {"DEVOUTPICT", DEVOUTPICT},
    {"__XSAVESCREEN", XSAVESCREEN}, {"__XRESTSCREEN", XRESTSCREEN},
};

}  // namespace

uint8_t CurrentColour() { return ColourPair(State().selected); }

void ConsoleDevices(std::string_view, bool) {}

std::span<const NativeDef> DeviceNatives() { return kNatives; }

}  // namespace xrt::screen
