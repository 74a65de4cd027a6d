// File names: the splitter and the search through the default directory and
// the path list.
#include <cstring>

#include "core/raise.h"
#include "platform/error_code.h"
#include "rtl/collate.h"
#include "rtl/files.h"
#include "rtl/settings.h"

namespace xrt {
namespace {

// Turns the file name a program gives into a list of candidate names and opens the first that
// works. SearchNames takes the name apart with SplitFileName, settles its extension and puts
// folders in front; OpenWithSearch hands each candidate to TryName. The two are tied by the global
// fileErrors: the code left by a failed try decides whether the next candidate is tried and is
// later reported, so no other file call may come between.
constexpr size_t kMaxName = 260;
constexpr size_t kMaxPart = kFilePartSize - 1;
constexpr uint16_t kGenCreate = 20, kGenOpen = 21;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `max` leaves out the NUL, so `out` needs max + 1 bytes: 2 for a drive buffer of kDriveSize 3.
void CopyPart(char* out, std::string_view part, size_t max) {
  if (out == nullptr) return;
  part = part.substr(0, max);
  if (!part.empty()) std::memcpy(out, part.data(), part.size());
  out[part.size()] = '\0';
}

std::string_view TrimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// `folder`, a "\" unless it ends with a separator already, then `file`.
std::string InFolder(std::string_view folder, const std::string& file) {
  std::string s(folder);
  // An empty folder gets no "\", which would turn a relative name into one from the root.
  if (!s.empty() && !IsSeparator(s.back())) s += '\\';
  return s + file;
}

// Failures after which the search goes on: nothing there to open.
bool IsMissing(uint16_t code) {
  return code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound;
}

// kOpenCreate wins over kOpenAppend. After kNoFile, fileErrors still describes the failure, which
// the caller depends on.
FileHandle TryName(const std::string& name, uint16_t mode) {
  if (mode & kOpenCreate) return FileCreate(name.c_str(), 0);
  FileHandle f = FileOpen(name.c_str(), mode);
  if (!(mode & kOpenAppend)) return f;
  if (f == kNoFile) {
    // Only a missing file is created: creating empties what it finds.
    if (fileErrors.lastError != platform::kErrorFileNotFound) return kNoFile;
    f = FileCreate(name.c_str(), 0);
    if (f == kNoFile) return kNoFile;
  }
  if (FileSeek(f, 0, 2) == kFileFailed32) {
    // FileClose clears the error state, so the seek's error is saved and put back.
    const FileErrorState failed = fileErrors;
    (void)FileClose(f);
    fileErrors = failed;
    return kNoFile;
  }
  return f;
}

// Holds the ErrorInfo filename of the last failed search; never destroyed,
// so that errors raised during exit still have it.
std::string& FailedName() {
  static auto* name = new std::string;
  return *name;
}

}  // namespace

// "C:\DATA\CUST.DBF" gives "C:", "\DATA\", "CUST" and ".DBF".
void SplitFileName(std::string_view text, char* drive, char* directory, char* name, char* extension) {
  const size_t lead = text.find_first_not_of(' ');
  text = lead == std::string_view::npos ? std::string_view{} : text.substr(lead, kMaxName);
  std::string_view drivepart, file, ext;
  if (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0])) {
    drivepart = text.substr(0, 2);
    text.remove_prefix(2);
  }
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1])) --cut;
  std::string_view dir = text.substr(0, cut);
  file = text.substr(cut);
  if (file == "." || file == "..") {  // a folder reference, not a name
    dir = text;
    file = {};
  } else if (const size_t dot = file.rfind('.'); dot != std::string_view::npos) {
    // "A.B.C" splits into "A.B" and ".C"; "CUST." keeps "." as its extension, so SearchNames adds
    // no default to it.
    ext = file.substr(dot, kMaxPart);
    file = file.substr(0, dot);
    ext = ext.substr(0, TrimRightLength(ext.data(), ext.size()));
  }
  CopyPart(drive, drivepart, 2);
  CopyPart(directory, dir, kMaxPart);
  CopyPart(name, file, kMaxPart);
  CopyPart(extension, ext, kMaxPart);
}

std::vector<std::string> SearchNames(const char* name, const char* defaultExt, uint16_t mode,
                                     const char* pathList) {
  char drive[kDriveSize], dir[kFilePartSize], file[kFilePartSize], ext[kFilePartSize];
  SplitFileName(name != nullptr ? name : "", drive, dir, file, ext);
  const bool bare = drive[0] == '\0' && dir[0] == '\0';
  std::string base = bare ? file : std::string(drive) + dir + file;
  if (ext[0] == '\0' || (mode & kOpenDefaultExt)) {
    // kOpenDefaultExt replaces an extension: "CUST.DBF" with default ".NTX" becomes "CUST.NTX". A
    // lone "." is harmless, as the file layer ignores it at the end.
    base += defaultExt != nullptr && defaultExt[0] != '\0' ? defaultExt : ".";
  } else {
    base += ext;
  }
  std::vector<std::string> names;
  const bool useSettings = (mode & kOpenUseSettings) != 0;
  const std::string_view folder = useSettings ? SetTextOf(SET_DEFAULT) : "";
  // One name is pushed whatever the input, so callers may use front() unchecked.
  names.push_back(bare && !folder.empty() ? InFolder(folder, base) : base);
  if (!bare) return names;
  // With kOpenUseSettings the pathList argument is ignored.
  std::string_view list = useSettings ? SetTextOf(SET_PATH) : pathList != nullptr ? pathList : "";
  while (!list.empty()) {
    const size_t end = list.find_first_of(",;");
    // For "CUST.DBF" the list "C:\A; ;D:\B\" adds "C:\A\CUST.DBF" and "D:\B\CUST.DBF".
    const std::string_view entry = TrimBlanks(list.substr(0, end));
    if (!entry.empty()) names.push_back(InFolder(entry, base));
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
  }
  return names;
}

FileHandle OpenWithSearch(const char* name, const char* defaultExt, uint16_t mode, const char* pathList,
                          ErrorInfo* info) {
  const std::vector<std::string> names = SearchNames(name, defaultExt, mode, pathList);
  for (const std::string& candidate : names) {
    const FileHandle f = TryName(candidate, mode);
    if (f != kNoFile) return f;
    // A sharing conflict (32) in an early folder stops here, so a file of the same name further
    // along is not opened in its place.
    if (!IsMissing(fileErrors.lastError)) break;
  }
  if (info != nullptr) {
    // `names` dies on return, so the text `info` points to must live elsewhere.
    FailedName() = names.front();
    info->filename = FailedName().c_str();
    if (info->flags & EF_RETRY) ++info->tries;
    // The code belongs to the last candidate tried, while filename is the first.
    info->osCode = FileErrorCode();
    info->genCode = (mode & (kOpenCreate | kOpenAppend)) ? kGenCreate : kGenOpen;
  }
  return kNoFile;
}

}  // namespace xrt
