#pragma once
// Shared objects loaded at run time. A library is named by a 32-bit number
// so that xBase code can keep it in a numeric variable: numbers count from 1,
// are never reused within a process, and 0 is "no library".
#include <cstdint>
#include <string>

namespace xrt::platform {

// Loads the shared object at `path` ("\" or "/" separators; a name is found
// as the file lookup finds it, never through the loader's search path) with
// every symbol bound at once. Answers its number, or 0 with the loader's
// message kept for LibraryError(). A null or empty path answers 0.
[[nodiscard]] uint32_t LibraryOpen(const char* path);
// The address of the exported symbol `name`, or null when the number names
// no open library or the library does not export it. Looks in the library
// and the objects it depends on, nothing else.
void* LibrarySymbol(uint32_t library, const char* name);
// Unloads; false when the number names no open library or the loader
// refused (its message is then kept). The number is dead afterwards.
bool LibraryClose(uint32_t library);
// The loader's message of the last failed open or close ("" when none).
const std::string& LibraryError();

}  // namespace xrt::platform
