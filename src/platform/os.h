#pragma once
// Helpers shared by the units of this folder; other folders do not include
// this header.
#include <cstddef>
#include <string>
#include <string_view>

namespace xrt::platform {

// Records the Win32-style code for errno value `err` as the last error.
void RecordErrno(int err);

// Finds `path` ("\" or "/" separators) on disk. Each component that does not
// exist under its exact name is looked up in its folder without regard to
// ASCII case (the first match in byte order wins). When `mayCreate` the last
// component may be missing and keeps its spelling. Answers false with the
// code recorded: 2 the last component is missing, 3 a folder on the way is
// missing or is not a folder.
bool ResolvePath(const char* path, bool mayCreate, std::string& found);

// True when another open handle (of any process) holds the regular file at
// `path` with a share mode that denies reading or writing; such a file may
// be neither deleted nor renamed. A link is never followed.
bool HeldWithDenial(const std::string& path);

// True when `name` matches `pattern` ("*" any run, "?" any one byte),
// comparing ASCII letters without regard to case.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

// UTF-8 helpers of text.cpp: decodes the character at text[i] (answers its
// length, 0 when the bytes there are not well-formed UTF-8) and appends a
// character of the Basic Multilingual Plane.
size_t DecodeUtf8Char(std::string_view text, size_t i, char32_t& cp);
void AppendUtf8Char(std::string& out, char32_t cp);

}  // namespace xrt::platform
