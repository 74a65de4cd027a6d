// The output devices beside the screen: DEVPOS, DEVOUT and DEVOUTPICT
// write to the screen or the printer as SET DEVICE says; console output
// is copied to the printer and alternate files when they are on.
#include <algorithm>
#include <string>

#include "core/sets.h"
#include "core/stack.h"
#include "platform/file.h"
#include "rtl/settings.h"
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

// A text file a device writes to: the printer or the alternate file.
// Texts keep the program's code page; lines end in CR LF.
struct DeviceFile {
  platform::FileHandle file = platform::kNoFile;
  void Close() {
    if (file != platform::kNoFile) (void)platform::FileClose(file);
    file = platform::kNoFile;
  }
  void Put(std::string_view bytes) {
    if (file == platform::kNoFile || bytes.empty()) return;
    if (platform::FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size())) != static_cast<int64_t>(bytes.size())) Close();
  }
};
DeviceFile printer, alternate;

// Opens the file a setting names (its extension added when it has none),
// emptied, or at its end when `additive`; an empty name closes the device.
void OpenDevice(DeviceFile& device, uint8_t setting, const char* extension, bool additive) {
  device.Close();
  std::string name = SetTextOf(setting);
  if (name.empty()) return;
  const size_t slash = name.find_last_of("/\\");
  if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += extension;
  if (additive) {
    device.file = platform::FileOpen(name.c_str(), true);
    if (device.file != platform::kNoFile) (void)platform::FileSeek(device.file, 0, 2);
  }
  if (device.file == platform::kNoFile) device.file = platform::FileCreate(name.c_str());
}

void PrinterChanged(uint8_t, bool additive) {
  OpenDevice(printer, SET_PRINTFILE, ".prn", additive);
  printHead = CursorPosition{0, 0, nullptr};
}
void AlternateChanged(uint8_t, bool additive) { OpenDevice(alternate, SET_ALTFILE, ".txt", additive); }
void DeviceChanged(uint8_t, bool) {}

bool PrinterIsDevice() {
  const char* d = SetTextOf(SET_DEVICE);
  return (d[0] == 'P' || d[0] == 'p') && (d[1] == 'R' || d[1] == 'r');
}

void PrinterText(std::string_view text) {
  printer.Put(text);
  printHead.col = static_cast<uint16_t>(printHead.col + text.size());
}

void PrinterNewLine() {
  printer.Put("\r\n");
  ++printHead.row;
  printHead.col = 0;
}

// Moves the print head: a row above it starts a new page; a column left
// of it starts the line again.
void PrinterMove(int row, int col) {
  row = std::max(row, 0);
  col = std::max(col, 0) + sets.number[SET_MARGIN];
  if (row < printHead.row) {
    printer.Put("\f");
    printHead.row = printHead.col = 0;
  }
  while (printHead.row < row) PrinterNewLine();
  if (col < printHead.col) {
    printer.Put("\r");
    printHead.col = 0;
  }
  if (col > printHead.col) PrinterText(std::string(static_cast<size_t>(col - printHead.col), ' '));
}

uint16_t DEVPOS() {
  if (PrinterIsDevice()) PrinterMove(IntParam(1, printHead.row), IntParam(2, printHead.col));
  else SetCursorPos(IntParam(1, CursorRow()), IntParam(2, CursorCol()));
  return 0;
}

void DeviceWrite(const std::string& text, uint8_t attr) {
  if (PrinterIsDevice()) PrinterText(text);
  else WriteAtCursor(text, attr);
}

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

uint16_t EJECT() {
  printer.Put("\f");
  printHead.row = printHead.col = 0;
  return 0;
}

uint16_t SETPRC() {
  printHead.row = static_cast<uint16_t>(std::clamp(IntParam(1, printHead.row), 0, 65535));
  printHead.col = static_cast<uint16_t>(std::clamp(IntParam(2, printHead.col), 0, 65535));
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
    {"__XSAVESCREEN", XSAVESCREEN}, {"__XRESTSCREEN", XRESTSCREEN}, {"__EJECT", EJECT}, {"SETPRC", SETPRC},
};

}  // namespace

uint8_t CurrentColour() { return ColourPair(State().selected); }

void ConsoleDevices(std::string_view text, bool newLine) {
  if (sets.logical[SET_PRINTER]) {
    if (newLine) PrinterNewLine();
    PrinterText(text);
  }
  if (sets.logical[SET_ALTERNATE]) {
    if (newLine) alternate.Put("\r\n");
    alternate.Put(text);
  }
}

void StartDevices() {
  sets.notify[SET_PRINTFILE] = PrinterChanged;
  sets.notify[SET_ALTFILE] = AlternateChanged;
  sets.notify[SET_DEVICE] = DeviceChanged;
  printHead = CursorPosition{0, 0, nullptr};
}

void EndDevices() {
  printer.Close();
  alternate.Close();
}

std::span<const NativeDef> DeviceNatives() { return kNatives; }

}  // namespace xrt::screen
