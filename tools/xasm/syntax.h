#pragma once
// Lexical rules shared by the assembler and the disassembler.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xrt::xasm {

// Joins text pieces (anything a string_view can be made from).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

inline constexpr size_t kMaxNameLength = 58;  // a record name field less its NUL

// Letters, digits, '_' and '$'.
bool IsNameChar(char c);

// A name or label as written: name characters, not starting with a digit,
// at most kMaxNameLength long.
bool IsName(std::string_view text);

std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// Decodes the UTF-8 character at text[at] into `c` for a diagnostic; answers
// its length in bytes, or 0 when the bytes there are not UTF-8 (overlong
// forms, surrogates and cut sequences included).
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& c);

// Opcode of a mnemonic in either case, from the opcode list.
std::optional<uint8_t> OpcodeOf(std::string_view mnemonic);

// Scope of a scope word in either case: public 0, static 1, init 2, exit 4.
std::optional<uint8_t> ScopeOf(std::string_view word);
// The scope word of a scope byte, or null for a byte that is no scope.
const char* ScopeWord(uint8_t scope);

}  // namespace xrt::xasm
