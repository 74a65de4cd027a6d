#pragma once
// The system's texts for people, in one table: each text as the system has
// always shown it (the described, default language) and in English. The
// language is chosen once at start-up (the //LANG:EN host switch or the
// XRT_LANG environment variable) and read wherever a text is shown: error
// descriptions, CMONTH and CDOW names, the library's and tools' messages.
#include <cstdint>
#include <string_view>

namespace xrt {

enum class MessageLanguage : uint8_t { Described, English };

// The language in force (Described until changed).
MessageLanguage CurrentMessageLanguage();
void SetMessageLanguage(MessageLanguage language);
// "EN"/"ENGLISH" choose English; "ES", "DEFAULT" and "" the described texts
// (letters in any case). False, changing nothing, for any other name.
[[nodiscard]] bool SelectMessageLanguage(std::string_view name);
// Reads XRT_LANG (when set) as SelectMessageLanguage does; an unknown
// value is ignored.
void MessageLanguageFromEnvironment();

// The standard description of a generic error code; "Error interno" (or
// its English form) for codes without one.
const char* GenCodeText(uint16_t genCode);
// Day names 1 (Sunday) to 7 and month names 1 to 12; "" for any other.
const char* DayText(int index);
const char* MonthText(int index);

// The other texts, by name.
enum class Msg : uint16_t {
  MemTruncatedHeader,   // a .mem header that runs past the end
  MemBadName,
  MemBadType,
  MemEmptyString,
  MemValuePastEnd,
  MemNotFinite,
  MemBadDecimals,
  MemBadDate,
  MemTooLarge,
  MemStringTooLong,     // SAVE: a string longer than a .mem file holds
  AtOffset,             // " at offset "
  SdfLineTooLong,       // APPEND FROM ... SDF: a line longer than the record
  DelimitedQuote,       // APPEND FROM ... DELIMITED: a quote that is not closed
  CodePageNoEquivalent, // a character the table's code page cannot hold
  TypeCharacter,        // DISPLAY STRUCTURE: the field types
  TypeNumeric,
  TypeDate,
  TypeLogical,
  TypeMemo,
  StructureOf,          // "Structure for database: "
  RecordCount,          // "Number of data records: "
  LastUpdate,           // "Date of last update   : "
  StructureHeading,     // the column titles
  StructureTotal,       // "** Total **"
  StatusPath,           // DISPLAY STATUS: "Search path: "
  StatusDefault,        // "Default folder: "
  MemoryHeading,        // DISPLAY MEMORY: the column titles
  MemoryPublic,         // "public"
  MemoryPrivate,        // "private"
  FrameInFile,          // error reports: " in " before a frame's file
  CalledFrom,           // error reports: "- Called from " before each frame
  Count
};
const char* MessageText(Msg id);

}  // namespace xrt
