// Where #include files are found: the including file's folder, the main
// source's folder, the -I folders, the folders of the XRT_INCLUDE and
// INCLUDE environment lists, then the headers shipped with the system.
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/pp.h"
#include "platform/file.h"

#ifndef XRT_SOURCE_INCLUDE_DIR
#define XRT_SOURCE_INCLUDE_DIR ""
#endif

namespace xrt {
namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Splits an environment list at ";" and ":" (DOS lists use ";", POSIX ones
// ":"), dropping empty entries.
void AppendList(const std::string& list, std::vector<std::string>& out) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(";:", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string ShippedIncludeFolder() {
  static const std::string folder = [] {
    const std::string exe = platform::ExecutablePath();
    if (!exe.empty()) {
      const std::string installed = platform::FolderOf(exe) + "../share/xrt/include";
      if (IsFolder(installed)) return std::filesystem::path(installed).lexically_normal().string();
    }
    const std::string source = XRT_SOURCE_INCLUDE_DIR;
    return IsFolder(source) ? source : std::string();
  }();
  return folder;
}

std::vector<std::string> DefaultIncludeFolders() {
  std::vector<std::string> folders;
  AppendList(platform::EnvironmentValue("XRT_INCLUDE"), folders);
  AppendList(platform::EnvironmentValue("INCLUDE"), folders);
  const std::string shipped = ShippedIncludeFolder();
  if (!shipped.empty()) folders.push_back(shipped);
  return folders;
}

namespace pp {

std::string FindIncludeFile(std::string name, const std::vector<std::string>& folders) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // A DOS drive ("C:") means nothing here: the rest of the path is tried
  // as it stands, then its last component in the folders.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) {
    name.erase(0, 2);
  }
  if (name.empty()) return {};
  std::string found;
  if (name[0] == '/') {
    if (platform::FindRegularFile(name.c_str(), found)) return found;
    name = name.substr(name.rfind('/') + 1);
    if (name.empty()) return {};
  }
  for (const std::string& folder : folders) {
    std::string path = folder.empty() ? name : folder + (folder.back() == '/' ? "" : "/") + name;
    if (platform::FindRegularFile(path.c_str(), found)) return found;
  }
  return {};
}

}  // namespace pp
}  // namespace xrt
