#include "platform/library.h"

#include <dlfcn.h>

#include <map>

#include "platform/os.h"

namespace xrt::platform {
namespace {

struct Libraries {
  std::map<uint32_t, void*> open;  // number -> loader handle
  uint32_t next = 1;               // the number the next load gets
  std::string error;               // message of the last failure
};
Libraries libraries;

void KeepLoaderError() {
  const char* text = dlerror();
  libraries.error = text ? text : "";
}

}  // namespace

uint32_t LibraryOpen(const char* path) {
  libraries.error.clear();
  if (!path || !*path) return 0;
  std::string disk;
  if (!ResolvePath(path, false, disk)) {
    disk = path;  // let the loader describe what is missing
    for (char& c : disk) {
      if (c == '\\') c = '/';
    }
  }
  // A name without a folder would send the loader through its search path.
  if (disk.find('/') == std::string::npos) disk = "./" + disk;
  void* handle = dlopen(disk.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    KeepLoaderError();
    return 0;
  }
  if (libraries.next == 0) {  // 2^32 - 1 loads: no number is left
    dlclose(handle);
    libraries.error = "no quedan n\xFAmeros de biblioteca";
    return 0;
  }
  const uint32_t number = libraries.next++;
  libraries.open[number] = handle;
  return number;
}

void* LibrarySymbol(uint32_t library, const char* name) {
  auto it = libraries.open.find(library);
  if (it == libraries.open.end() || !name) return nullptr;
  return dlsym(it->second, name);
}

bool LibraryClose(uint32_t library) {
  libraries.error.clear();
  auto it = libraries.open.find(library);
  if (it == libraries.open.end()) return false;
  void* handle = it->second;
  libraries.open.erase(it);
  if (dlclose(handle) != 0) {
    KeepLoaderError();
    return false;
  }
  return true;
}

const std::string& LibraryError() { return libraries.error; }

}  // namespace xrt::platform
