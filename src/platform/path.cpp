// Path lookup: separators, case-insensitive retry, wildcards, folders and
// the executable's own path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/os.h"

namespace xrt::platform {
namespace {

// Turns paths written with either separator and in any ASCII letter case into their spelling on
// disk, then runs the file and folder calls on the result. ResolvePath is the hub: it tries the
// exact path and, failing that, walks the components, with ScanFolder picking a match for a name
// that is missing. ListFolder and FileExists resolve the folder part first and match the last
// component with MatchesWildcard. Failures go into the process-wide last error code, which
// FileExists and FindRegularFile save and put back. PathWritable and FileMakeExecutable skip the
// lookup and use the path as given.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  // Both texts must end together, or a prefix would pass: "data" against "data.dbf" stops at i = 4
  // with b[4] = '.', which is no match.
  return i == a.size() && b[i] == '\0';
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The leading "/" is lost here, and
// ResolvePath puts it back itself.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Scans `folder` for entries accepted by `accept`; answers the smallest
// such name in byte order, or "" when there is none.
template <typename Accept>
std::string ScanFolder(const std::string& folder, Accept accept) {
  // An empty folder is the start of a relative path, so the current folder is scanned. One that
  // cannot be opened looks the same as one without a match.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // readdir has no fixed order, so taking the smallest name keeps the choice stable: with
    // "Data.dbf" and "data.DBF" both present, "DATA.DBF" finds "Data.dbf", as 'D' sorts before
    // 'd'.
    if (accept(entry->d_name) && (best.empty() || name < best)) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

bool ResolvePath(const char* path, bool mayCreate, std::string& found) {
  std::string disk(path);
  for (char& c : disk) {
    if (c == '\\') c = '/';
  }
  struct stat st{};
  if (disk.empty()) {
    SetLastErrorCode(kErrorPathNotFound);
    return false;
  }
  // An exact hit wins over names that differ in case and costs no folder scan. stat follows links,
  // so a link whose target is gone does not count as a hit.
  if (stat(disk.c_str(), &st) == 0) {
    found = disk;
    return true;
  }
  const std::vector<std::string> parts = SplitComponents(disk);
  // Through the walk cur is either empty or ends in "/", so a component can be appended directly
  // and ScanFolder can take it as the folder.
  std::string cur = disk[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    std::string next = cur + part;
    int rc = stat(next.c_str(), &st);
    if (rc != 0 && errno == ENOENT && part != "." && part != "..") {
      std::string match = ScanFolder(cur, [&](const char* name) { return EqualsIgnoringCase(part, name); });
      if (!match.empty()) {
        next = cur + match;
        rc = stat(next.c_str(), &st);
      }
    }
    if (rc != 0) {
      const int err = errno;
      // Errors such as a denied search are real failures, not a missing name, so they are reported
      // as they are even when mayCreate is set.
      if (err != ENOENT && err != ENOTDIR) {
        RecordErrno(err);
        return false;
      }
      // Just the last component may be missing; a folder missing on the way fails with 3 even when
      // mayCreate is set.
      if (last && mayCreate) {
        found = next;
        return true;
      }
      SetLastErrorCode(last ? kErrorFileNotFound : kErrorPathNotFound);
      return false;
    }
    // A component in the middle must be a folder: "a.txt/b" with a regular file "a.txt" ends here
    // with 3.
    if (!last && !S_ISDIR(st.st_mode)) {
      SetLastErrorCode(kErrorPathNotFound);
      return false;
    }
    cur = last ? next : next + "/";
  }
  found = cur;
  return true;
}

// Greedy match that backtracks to the latest "*" alone, which is enough because an earlier one
// never needs to take more. For "a*b" against "aXbb", the "*" first takes "X", the pattern then
// runs out at the last "b", and the retry lets "*" take "Xb" so that the final "b" matches.
bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;  // last "*" and where it resumed
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      // Lets the last "*" take one more byte and tries the rest of the pattern again from there.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<FolderEntry> ListFolder(const char* pattern, bool folders) {
  std::string disk(pattern != nullptr ? pattern : "");
  for (char& c : disk) {
    if (c == '\\') c = '/';
  }
  const size_t slash = disk.rfind('/');
  const std::string last = slash == std::string::npos ? disk : disk.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : disk.substr(0, slash + 1);
  const bool all = last.empty() || last == "*.*";
  const std::string name = all ? std::string(1, '*') : last;
  const bool anyExtension = name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0;
  // For "DATA.*" bare is "DATA", so a file "data" is listed beside "data.dbf".
  const std::string bare = anyExtension ? name.substr(0, name.size() - 2) : name;
  std::vector<FolderEntry> entries;
  std::string found;
  if (!ResolvePath(folder.c_str(), false, found)) return entries;
  if (found.back() != '/') found += '/';
  DIR* dir = opendir(found.c_str());
  if (dir == nullptr) {
    RecordErrno(errno);
    return entries;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    if (!MatchesWildcard(name, entryName) && !(anyExtension && MatchesWildcard(bare, entryName))) continue;
    struct stat st{};
    // An entry that vanished since readdir, or a link without a target, is left out without
    // recording a code.
    if (stat((found + entryName).c_str(), &st) != 0) continue;
    const bool isFolder = S_ISDIR(st.st_mode);
    if (isFolder && !folders) continue;
    FolderEntry e;
    e.name = entryName;
    e.size = isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    e.modified = static_cast<int64_t>(st.st_mtime);
    e.folder = isFolder;
    e.readOnly = access((found + entryName).c_str(), W_OK) != 0;
    entries.push_back(std::move(e));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::string EnvironmentValue(const char* name) {
  const char* v = name != nullptr ? std::getenv(name) : nullptr;
  return v != nullptr ? v : "";
}

CalendarTime LocalCalendarTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  return CalendarTime{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                      static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_hour),
                      static_cast<uint16_t>(local.tm_min), static_cast<uint16_t>(local.tm_sec)};
}

bool PathWritable(const char* path) { return access(path, W_OK) == 0; }

bool FindRegularFile(const char* path, std::string& found) {
  const uint32_t saved = LastErrorCode();
  std::string disk;
  struct stat st{};
  const bool ok = ResolvePath(path, false, disk) && stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  SetLastErrorCode(saved);
  // The caller's string changes only on success.
  if (ok) found = disk;
  return ok;
}

bool FileExists(const char* path) {
  const uint32_t saved = LastErrorCode();  // a "no" is an answer, not a failure
  std::string disk(path);
  for (char& c : disk) {
    if (c == '\\') c = '/';
  }
  const size_t slash = disk.rfind('/');
  const std::string name = slash == std::string::npos ? disk : disk.substr(slash + 1);
  bool exists = false;
  std::string found;
  if (!HasWildcard(name)) {
    exists = ResolvePath(disk.c_str(), false, found);
  } else {
    std::string folder = slash == std::string::npos ? "." : disk.substr(0, slash + 1);
    if (ResolvePath(folder.c_str(), false, found)) {
      if (found.back() != '/') found += '/';
      // "X.*" also matches a name without extension, as it always has.
      const bool anyExtension = name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0;
      const std::string bare = anyExtension ? name.substr(0, name.size() - 2) : name;
      // Names alone decide here, with no stat, so a link without a target counts too. Only whether
      // some name came back matters, not which one.
      exists = !ScanFolder(found, [&](const char* entry) {
                  return MatchesWildcard(name, entry) || (anyExtension && MatchesWildcard(bare, entry));
                }).empty();
    }
  }
  SetLastErrorCode(saved);
  return exists;
}

bool FileDelete(const char* path) {
  std::string found;
  if (!ResolvePath(path, false, found)) return false;
  // unlink succeeds on a file that others have open, so the share-mode denial has to be asked for
  // beforehand.
  if (HeldWithDenial(found)) {
    SetLastErrorCode(kErrorSharingViolation);
    return false;
  }
  if (unlink(found.c_str()) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

bool FileRename(const char* from, const char* to) {
  std::string source, target;
  // A target that differs from an existing name only in case resolves to that name and so counts
  // as existing: with "data.dbf" present, renaming to "DATA.DBF" fails with 80.
  if (!ResolvePath(from, false, source) || !ResolvePath(to, true, target)) return false;
  if (HeldWithDenial(source)) {
    SetLastErrorCode(kErrorSharingViolation);
    return false;
  }
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL) {  // the file system cannot refuse atomically: check first
    struct stat st{};
    // lstat does not follow links, so a link without a target still blocks the name.
    if (lstat(target.c_str(), &st) == 0) {
      err = EEXIST;
    } else if (rename(source.c_str(), target.c_str()) == 0) {
      return true;
    } else {
      err = errno;
    }
  }
  RecordErrno(err);
  return false;
}

bool FileReplace(const char* from, const char* to) {
  // Comes before the lookup, so a replace that fails later has been counted as well.
  KillPointForTests();
  std::string source, target;
  if (!ResolvePath(from, false, source)) return false;
  if (!ResolvePath(to, false, target) && !ResolvePath(to, true, target)) return false;
  if (HeldWithDenial(source) || HeldWithDenial(target)) {
    SetLastErrorCode(kErrorSharingViolation);
    return false;
  }
  // rename cannot cross file systems; such a move fails and the target stays as it was.
  if (rename(source.c_str(), target.c_str()) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

bool FileHardLink(const char* existing, const char* name) {
  std::string source, target;
  if (!ResolvePath(existing, false, source) || !ResolvePath(name, true, target)) return false;
  // link never overwrites, so a name that exists, in whatever case, fails with 80.
  if (link(source.c_str(), target.c_str()) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

bool MakeDir(const char* path) {
  std::string found;
  // A missing parent fails here with 3, while a folder that already exists resolves and then makes
  // mkdir fail with 80.
  if (!ResolvePath(path, true, found)) return false;
  if (mkdir(found.c_str(), 0777) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

bool RemoveDir(const char* path) {
  std::string found;
  if (!ResolvePath(path, false, found)) return false;
  if (rmdir(found.c_str()) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

bool ChangeDir(const char* path) {
  std::string found;
  if (!ResolvePath(path, false, found)) return false;
  // The current folder belongs to the whole process, so relative paths in every thread start from
  // the new one.
  if (chdir(found.c_str()) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

std::string CurrentDir() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer is too small and is answered by doubling it; other errors end the
    // loop.
    if (errno != ERANGE) {
      RecordErrno(errno);
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

int64_t DiskFree(const char* path) {
  std::string found;
  if (!ResolvePath(path, false, found)) return -1;
  struct statvfs vfs{};
  if (statvfs(found.c_str(), &vfs) != 0) {
    RecordErrno(errno);
    return -1;
  }
  // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
  // blocks of 4096 give 4096000 bytes.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool FileMakeExecutable(const char* path) {
  struct stat st{};
  if (stat(path, &st) != 0) {
    RecordErrno(errno);
    return false;
  }
  const mode_t readers = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Shifting an r bit right by two gives the x bit of the same class: 0640 has readers 0440, which
  // become 0110, so the mode ends as 0750. The mask strips the file type bits from st_mode.
  if (chmod(path, (st.st_mode & 07777) | (readers >> 2)) != 0) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      RecordErrno(errno);
      return {};
    }
    // readlink neither ends the text with a null nor tells when it cut it, so a completely filled
    // buffer may hold a shortened path and is retried at twice the size.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace xrt::platform
