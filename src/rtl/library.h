#pragma once
// Helpers shared by the standard library's natives (lib_*.cpp): argument
// tests, results and the error subcodes. Each lib_*.cpp lists its natives
// in a table that natives.cpp joins into the library's table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/extend.h"
#include "core/functions.h"
#include "core/item.h"

namespace xrt {

// The natives of each group.
std::span<const NativeDef> StringNatives();
std::span<const NativeDef> ArrayNatives();
std::span<const NativeDef> NumberNatives();
std::span<const NativeDef> FileNatives();

inline bool IsNumberItem(const Item* it) { return it->type == TY_INTEGER || it->type == TY_DOUBLE; }
inline bool IsTextItem(const Item* it) { return (it->type & TY_STRING) != 0; }
inline double NumberOf(const Item* it) { return it->type == TY_INTEGER ? it->v.i : it->v.d; }

// An integer argument: a number truncated towards zero (clamped to the
// 32-bit range), or `absent` for anything else (NIL, a missing argument).
int32_t IntParam(int n, int32_t absent);

// Results in the return slot.
void ReturnItem(const Item& item);
void ReturnLogical(bool v);
void ReturnInteger(int32_t v, uint16_t width = 10);

// Raises the argument error (genCode 1, "BASE") of `subCode`; the answer
// is what the native answers (its result is then whatever the error block
// substituted).
[[nodiscard]] inline uint16_t ArgError(uint16_t subCode) { return BaseError(1, subCode); }
// A result too long for a string (genCode 3).
[[nodiscard]] inline uint16_t TooLongError(uint16_t subCode) { return BaseError(3, subCode); }

// Subcodes of the library's errors, one per function (docs/library.md).
enum LibrarySubcode : uint16_t {
  // Strings
  kSubAlltrim = 3001, kSubPadr, kSubPadl, kSubPadc, kSubRight, kSubRat, kSubStrtran, kSubStuff,
  kSubStrzero, kSubAt, kSubHardcr, kSubMemoline, kSubMlcount, kSubMemotran, kSubDescend, kSubSoundex,
  // Arrays
  kSubAsize = 3101, kSubAclone, kSubAscan, kSubAsort, kSubAeval, kSubAdel, kSubAins, kSubAcopy,
  kSubAfill, kSubAtail,
  // Numbers and dates
  kSubMod = 3201, kSubStod,
  // Files and environment
  kSubFopen = 3301, kSubFcreate, kSubFread, kSubFreadstr, kSubFwrite, kSubFseek, kSubFclose,
  kSubFerase, kSubFrename, kSubMemoread, kSubMemowrit, kSubDirectory, kSubGetenv,
  // Language services (settings, memory files, binary texts, times)
  kSubSetOption = 3401, kSubMemSave, kSubMemRestore, kSubFolder, kSubTime, kSubBinary, kSubMemoPos, kSubRun, kSubCopyFile, kSubCodePage,
};

// Where the lines of a memo laid out by MEMOLINE come from: the source
// offset (0-based) where each line starts and, per column shown, the offset
// of the byte shown there (a tab's columns all name the tab).
struct MemoPlaces {
  std::vector<uint32_t> starts;
  std::vector<std::vector<uint32_t>> columns;
};
// The lines of text t in a window `width` columns wide, as MEMOLINE and
// MLCOUNT lay them out (tabs to multiples of `tab`, hard line ends, soft
// ones dropped, word wrap); `places` (when given) receives their sources.
std::vector<std::string> MemoLayout(std::string_view t, size_t width, size_t tab, bool wrap, MemoPlaces* places);

// The byte that DESCEND gives for c: the collation order of bytes, reversed.
uint8_t DescendChar(uint8_t c);

}  // namespace xrt
