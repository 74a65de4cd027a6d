#pragma once
// Code pages: the single-byte character sets that programs and their
// tables use (437, 850, 852, 858, 866, 1250, 1251, 1252). Text inside the
// system is bytes of the program's code page, chosen at start-up
// (Windows-1252 unless the program says otherwise); the console, the
// terminal and the tools convert it to and from UTF-8 with these
// functions, and tables recorded in another code page are recoded through
// them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace xrt::platform {

inline constexpr uint16_t kDefaultCodePage = 1252;

// The code pages known here, in ascending order.
std::span<const uint16_t> KnownCodePages();
bool IsKnownCodePage(uint16_t cp);

// The program's code page (kDefaultCodePage until set).
uint16_t ProgramCodePage();
// False, changing nothing, for a code page not known here.
[[nodiscard]] bool SetProgramCodePage(uint16_t cp);

// Whether tables that record another code page than the program's are
// translated on read and write (the default) or used raw, their bytes as
// they are.
bool TableTranslation();
void SetTableTranslation(bool on);

// The character of byte b in code page cp (bytes 00-7F are ASCII; a byte
// the code page leaves undefined is the C1 control or code point of its
// value, so that every byte string converts both ways).
char32_t CharOf(uint16_t cp, uint8_t b);
// The byte of a character in cp, or -1 when it has none.
int ByteIn(uint16_t cp, char32_t c);

// Bytes of cp as UTF-8.
std::string CodePageToUtf8(uint16_t cp, std::string_view bytes);
// UTF-8 to bytes of cp. False at a sequence that is not UTF-8 or a
// character cp cannot hold; badOffset is its offset and out holds what
// came before it.
[[nodiscard]] bool Utf8ToCodePage(uint16_t cp, std::string_view text, std::string& out, size_t& badOffset);
// The same with the program's code page.
void ProgramToUtf8(std::string_view bytes, std::string& out);
std::string ProgramToUtf8(std::string_view bytes);
[[nodiscard]] bool Utf8ToProgram(std::string_view text, std::string& out, size_t& badOffset);

// A byte-for-byte translation between two code pages: entry b is the byte
// of the same character in `to`, or -1 when `to` has none.
using Recoding = std::array<int16_t, 256>;
const Recoding& RecodingOf(uint16_t from, uint16_t to);
// Translates in place; false at the first byte without an equivalent
// (badOffset), the bytes before it translated.
[[nodiscard]] bool Recode(const Recoding& r, char* bytes, size_t n, size_t& badOffset);

// The DBF header's language byte (offset 29) for a code page (0 when the
// code page has none), and the code page a language byte names (0 for 0
// and for bytes not known here).
uint8_t LanguageByteOf(uint16_t cp);
uint16_t CodePageOfLanguageByte(uint8_t b);

}  // namespace xrt::platform
