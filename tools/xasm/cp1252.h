#pragma once
// UTF-8 <-> Windows-1252 for assembler string literals.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xrt::xasm {

// Appends the Windows-1252 form of UTF-8 `text` to `out`. On bytes that are
// not UTF-8, or a character without a Windows-1252 form, answers false and
// sets `badOffset` to the offset of the offending sequence in `text`.
[[nodiscard]] bool AppendCp1252(std::string_view text, std::string& out, size_t& badOffset);

// Decodes the UTF-8 character at text[at] into `c`; answers its length in
// bytes, or 0 when the bytes there are not UTF-8 (overlong forms, surrogates
// and truncated sequences included).
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& c);

// The Unicode character of a Windows-1252 byte; 0xFFFF for the five bytes
// that have none (0x81, 0x8D, 0x8F, 0x90, 0x9D).
uint16_t Cp1252ToUnicode(uint8_t byte);

// Appends the UTF-8 form of character `c` (below 0x10000) to `out`.
void AppendUtf8(uint16_t c, std::string& out);

}  // namespace xrt::xasm
