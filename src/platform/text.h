#pragma once
// Windows-1252 inside the system, UTF-8 outside.
#include <cstddef>
#include <string>
#include <string_view>

namespace xrt::platform {

std::string Cp1252ToUtf8(std::string_view text);
// Converts UTF-8 to Windows-1252. On a byte sequence that is not UTF-8 or a
// character without a Windows-1252 form answers false and sets badOffset to
// its byte offset in the input; `out` then holds the characters before it.
[[nodiscard]] bool Utf8ToCp1252(std::string_view text, std::string& out, size_t& badOffset);

}  // namespace xrt::platform
