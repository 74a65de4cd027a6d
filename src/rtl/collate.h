#pragma once
// The national-language module (Spanish) and the small string helpers shared
// across the runtime. Every table is indexed by a Windows-1252 byte value.
#include <cstddef>
#include <cstdint>

#include "core/charcase.h"

namespace xrt {

// Character class flags answered by CharClass; a byte may carry several.
inline constexpr uint8_t kClassLetter = 1;   // ASCII letter or a DOS accented letter
inline constexpr uint8_t kClassDigit = 2;    // "0" to "9"
inline constexpr uint8_t kClassBlank = 4;    // space or tab
inline constexpr uint8_t kClassYes = 8;      // S, T, Y in either case
inline constexpr uint8_t kClassNo = 16;      // F, N in either case
inline constexpr uint8_t kClassFill = 64;    // "$", the picture fill character

// Longest name CopyIdentifier copies; its output needs one more byte.
inline constexpr size_t kIdentifierMax = 58;

// Collation weight of a byte. Accented vowels weigh as their plain vowel, Ñ
// and ñ sit right after N and n, and every capital sorts before every small.
uint8_t SpanishWeight(uint8_t c);

// Makes the collation and the case maps those of code page cp: Windows-
// 1252's national order for 1252; for any other code page byte order (the
// order DOS programs gave their index keys) and case partners found
// through the letters' Windows-1252 forms.
void UseCodePageCollation(uint16_t cp);

// Class flags (kClass*) of a byte; 0 for a byte in no class.
uint8_t CharClass(uint8_t c);

// Writes len bytes of src mapped through UpperChar (LowerChar) to dst. dst
// may be src itself; other overlaps are not allowed.
void UpperCopy(char* dst, const char* src, size_t len);
void LowerCopy(char* dst, const char* src, size_t len);

// Compares the first min(la, lb) bytes of a and b by collation weight and
// answers -1, 0 or 1. Bytes of equal weight pass; the lengths are not compared.
int CollateCompare(const char* a, const char* b, size_t la, size_t lb);

// Answers how many keys of an NTX page sort at or before key (keyLength
// bytes), i.e. on a sorted page the position of the first greater key;
// descending reverses the comparison. The page image must already be checked:
// its count, offsets and keys lie inside the page.
size_t CollateSearch(const uint8_t* page, const char* key, size_t keyLength, bool descending);

// Index of the first byte c in text[0, length), or length if it is absent.
size_t FindChar(const char* text, size_t length, uint8_t c);

// Length of text without its trailing spaces (tabs are kept).
size_t TrimRightLength(const char* text, size_t length);

// Number of leading spaces and tabs in text[0, length).
size_t SkipBlanks(const char* text, size_t length);

// Pointer to the first byte of a NUL-terminated text that is not a space, tab
// or line feed.
const char* SkipWhite(const char* text);

// Copies length bytes of src to dst, then blanks positions length to width - 1,
// and answers the bytes written, max(width, length); dst must hold that many.
size_t PadCopy(char* dst, const char* src, size_t width, size_t length);

// Copies the name at the start of text (an ASCII letter or "_", then letters,
// digits or "_", cut at kIdentifierMax) to out, NUL-terminated, and answers its
// length; 0 (out is then "") if text does not start a name. out holds
// kIdentifierMax + 1 bytes.
size_t CopyIdentifier(const char* text, size_t length, char* out);

// Fixed texts of the module, static and NUL-terminated.
const char* CollationName();  // " - SPANISH Collation"
const char* NationName();     // "SPANISH"
const char* YesNoLetters();   // "Y/N": the yes letter, "/", the no letter

}  // namespace xrt
