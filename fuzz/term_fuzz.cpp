// The terminal layer over hostile input: key bytes (decoded byte by byte
// they must give the keys the whole input gives, since an unfinished
// sequence waits for more, and nothing may stay pending once the input is
// final), colour texts (a parsed spec formats and parses back to itself),
// and cells drawn from the input and rendered twice (the second render
// must send nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "term/term.h"

namespace {

int ToCodePage(uint32_t cp) { return cp >= 0xA0 && cp <= 0xFF ? static_cast<int>(cp) : 0; }
std::string Latin1(char b) { return std::string(1, b); }

std::vector<int> Decode(const xrt::term::KeyDecoder& d, std::string_view bytes, size_t piece) {
  std::vector<int> keys;
  std::string pending;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    pending.append(bytes.substr(at, piece));
    d.Decode(pending, false, keys);
  }
  d.Decode(pending, true, keys);
  if (!pending.empty()) std::abort();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  xrt::term::KeyDecoder decoder(ToCodePage);
  decoder.AddSequence("\x1b[11;5~", -20);
  const std::vector<int> whole = Decode(decoder, bytes, bytes.size() + 1);
  if (Decode(decoder, bytes, 1) != whole) std::abort();

  uint8_t attr = 0;
  if (xrt::term::ParseColourSpec(bytes.substr(0, 64), attr)) {
    uint8_t back = 0;
    if (!xrt::term::ParseColourSpec(xrt::term::FormatColourSpec(attr), back) || back != attr) std::abort();
  }
  xrt::term::ColourPairs pairs;
  (void)pairs.Apply(bytes.substr(0, 256));

  static const xrt::term::Glyphs glyphs = xrt::term::MakeGlyphs(Latin1);
  xrt::term::CellBuffer cells(6, 12);
  for (size_t i = 0; i + 3 < size; i += 4)
    cells.Write(data[i] % 8 - 1, data[i + 1] % 14 - 1, bytes.substr(i + 2, 1), data[i + 3], data[i] & 1);
  const int row = size ? data[0] % 8 : 0;
  for (const auto& caps : {xrt::term::BuiltInXterm(), xrt::term::BuiltInMonochrome()}) {
    xrt::term::OutputDriver driver(caps, &glyphs);
    std::string out, again;
    driver.Render(cells, row, 3, 1, out);
    driver.Render(cells, row, 3, 1, again);
    if (!again.empty()) std::abort();
  }
  return 0;
}
