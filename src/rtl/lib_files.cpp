// The low-level file functions and the environment functions of the
// standard library, over the file layer (files.h).
//
// Handles. A program sees the number of each file it opened with FOPEN or
// FCREATE; any other number (standard input and output among them) is not
// a handle to these functions and fails with code 6. FERROR answers the
// code of the last of these functions: 0 after success, else the file
// layer's osCode (2 not found, 3 path not found, 5 access denied, 32
// sharing violation, 80 file exists, ...).
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/error_code.h"
#include "platform/file.h"
#include "platform/process.h"
#include "rtl/dates.h"
#include "rtl/files.h"
#include "rtl/library.h"
#include "rtl/settings.h"
#include "core/array.h"
#include "core/stack.h"
#include "core/version.h"

namespace xrt {
namespace {

constexpr uint16_t kInvalidHandle = 6;
constexpr uint32_t kReadChunk = 0x10000;

// The low-level file state.
struct LowLevelFiles {
  std::unordered_set<FileHandle> open;  // handles FOPEN and FCREATE gave
  uint16_t lastError = 0;               // FERROR
};
LowLevelFiles& Files() {
  static auto* files = new LowLevelFiles;  // never destroyed: files may close during exit
  return *files;
}

// Records the file layer's code of the call just made.
void Record() { Files().lastError = FileErrorCode(); }

std::string NameParam(int n) {
  const Item* it = ParamValue(n);
  return std::string(StringBytes(*it), it->StringLength());
}

// A bare name goes to the default folder (SET DEFAULT); any other name is
// taken as written.
std::string DefaultName(const std::string& name) {
  return SearchNames(name.c_str(), nullptr, kOpenUseSettings, nullptr).front();
}

// The handle of parameter n, or kNoFile (FERROR 6) when it names no file
// these functions opened.
FileHandle HandleParam(int n) {
  const Item* it = ParamValue(n);
  const FileHandle h = IsNumberItem(it) ? IntParam(n, kNoFile) : kNoFile;
  if (h == kNoFile || !Files().open.count(h)) {
    Files().lastError = kInvalidHandle;
    return kNoFile;
  }
  return h;
}

// FOPEN mode: access in bits 0-1 (0 read, 1 write, 2 both), sharing in
// bits 4-6 (16 exclusive, 32 deny write, 48 deny read, 64 or 0 deny none).
uint16_t OpenMode(int32_t mode) {
  uint16_t m = 0;
  if ((mode & 3) == 1) m |= kOpenWrite;
  if ((mode & 3) == 2) m |= kOpenReadWrite;
  switch (mode & 0x70) {
    case 0x10: m |= kOpenDenyReadWrite; break;
    case 0x20: m |= kOpenDenyWrite; break;
    case 0x30: m |= kOpenDenyRead; break;
    default: break;
  }
  return m;
}

void ReturnHandle(FileHandle f) {
  if (f != kNoFile) Files().open.insert(f);
  ReturnInteger(f == kNoFile ? -1 : f);
}

// FOPEN(name [, mode]): a bare name is looked for in the default folder
// and then along SET PATH. Answers the handle, or -1.
uint16_t FOPEN() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubFopen);
  const std::string name = NameParam(1);
  const FileHandle f = OpenWithSearch(name.c_str(), nullptr, OpenMode(IntParam(2, 0)) | kOpenUseSettings, nullptr, nullptr);
  Record();
  ReturnHandle(f);
  return 0;
}

// FCREATE(name [, attribute]): creates (or empties) the file, open for
// reading and writing; attribute 1 makes it read-only for later opens.
uint16_t FCREATE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubFcreate);
  const FileHandle f = FileCreate(DefaultName(NameParam(1)).c_str(), static_cast<uint32_t>(IntParam(2, 0)) & 7);
  Record();
  ReturnHandle(f);
  return 0;
}

// Reads up to `count` bytes; answers them (fewer at the end of the file).
// False on failure.
bool ReadBytes(FileHandle f, uint32_t count, std::string& out) {
  out.clear();
  while (out.size() < count) {
    const uint32_t want = count - static_cast<uint32_t>(out.size()) < kReadChunk ? count - static_cast<uint32_t>(out.size()) : kReadChunk;
    const size_t at = out.size();
    out.resize(at + want);
    const uint32_t got = FileRead32(f, out.data() + at, want);
    if (got == kFileFailed32) {
      out.resize(at);
      return false;
    }
    out.resize(at + got);
    if (got < want) break;
  }
  return true;
}

// FREAD(handle, @buffer, count): reads up to count bytes (no more than the
// buffer holds) into the start of buffer; answers the bytes read.
uint16_t FREAD() {
  const Item* buffer = ParamValue(2);
  if (!IsTextItem(buffer) || !IsNumberItem(ParamValue(3))) return ArgError(kSubFread);
  const FileHandle f = HandleParam(1);
  if (f == kNoFile) {
    ReturnInteger(0);
    return 0;
  }
  const int32_t n = IntParam(3, 0);
  uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (count > buffer->StringLength()) count = buffer->StringLength();
  std::string bytes;
  ReadBytes(f, count, bytes);
  Record();
  std::string filled(StringBytes(*buffer), buffer->StringLength());
  filled.replace(0, bytes.size(), bytes);
  (void)StoreStringLen(filled.data(), static_cast<uint32_t>(filled.size()), 2);
  ReturnInteger(static_cast<int32_t>(bytes.size()));  // after the store, which may use the return slot
  return 0;
}

// FREADSTR(handle, count): up to count bytes as a string, ending before
// the first NUL byte.
uint16_t FREADSTR() {
  if (!IsNumberItem(ParamValue(2))) return ArgError(kSubFreadstr);
  const FileHandle f = HandleParam(1);
  std::string bytes;
  if (f != kNoFile) {
    const int32_t n = IntParam(2, 0);
    ReadBytes(f, n > 0 ? static_cast<uint32_t>(n) : 0, bytes);
    Record();
  }
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  char* out = NewString(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return 0;
}

// FWRITE(handle, text [, count]): writes the text (its first count bytes);
// answers the bytes written.
uint16_t FWRITE() {
  const Item* text = ParamValue(2);
  const Item* countItem = ParamValue(3);
  if (!IsTextItem(text) || (countItem->type != TY_NIL && !IsNumberItem(countItem))) return ArgError(kSubFwrite);
  const FileHandle f = HandleParam(1);
  if (f == kNoFile) {
    ReturnInteger(0);
    return 0;
  }
  uint32_t count = text->StringLength();
  if (countItem->type != TY_NIL) {
    const int32_t n = IntParam(3, 0);
    count = n <= 0 ? 0 : static_cast<uint32_t>(n) < count ? static_cast<uint32_t>(n) : count;
  }
  uint32_t written = 0;
  if (count) {
    written = FileWrite32(f, StringBytes(*text), count);
    if (written == kFileFailed32) written = 0;
  }
  Record();
  ReturnInteger(static_cast<int32_t>(written));
  return 0;
}

// FSEEK(handle, offset [, origin]): origin 0 start, 1 current, 2 end;
// answers the new position (or the old one after a failure; 0 for a bad
// handle).
uint16_t FSEEK() {
  if (!IsNumberItem(ParamValue(2))) return ArgError(kSubFseek);
  const FileHandle f = HandleParam(1);
  if (f == kNoFile) {
    ReturnInteger(0);
    return 0;
  }
  const int32_t origin = IntParam(3, 0);
  if (origin < 0 || origin > 2) {
    Files().lastError = 1;  // invalid function
    ReturnInteger(0);
    return 0;
  }
  uint32_t pos = FileSeek(f, IntParam(2, 0), origin);
  Record();
  if (pos == kFileFailed32) pos = FileSeek(f, 0, 1);
  Item r{};
  r.type = TY_DOUBLE;
  r.v.d = pos;
  ReturnItem(r);
  return 0;
}

uint16_t FCLOSE() {
  const FileHandle f = HandleParam(1);
  if (f == kNoFile) {
    ReturnLogical(false);
    return 0;
  }
  Files().open.erase(f);
  const bool ok = FileClose(f);
  Record();
  ReturnLogical(ok);
  return 0;
}

// FERASE(name), FRENAME(old, new): 0, or -1 with FERROR set.
uint16_t FERASE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubFerase);
  const bool ok = FileDelete(DefaultName(NameParam(1)).c_str());
  // The file layer says only "failed" for a delete; FERROR wants the cause.
  Files().lastError = ok ? 0 : static_cast<uint16_t>(platform::LastErrorCode());
  ReturnInteger(ok ? 0 : -1);
  return 0;
}

uint16_t FRENAME() {
  if (!IsTextItem(ParamValue(1)) || !IsTextItem(ParamValue(2))) return ArgError(kSubFrename);
  const bool ok = FileRename(DefaultName(NameParam(1)).c_str(), DefaultName(NameParam(2)).c_str());
  Record();
  ReturnInteger(ok ? 0 : -1);
  return 0;
}

uint16_t FERROR() {
  ReturnInteger(Files().lastError);
  return 0;
}

// MEMOREAD(name): the whole file as a string; "" when it cannot be read. A
// file longer than a string may be is a string overflow, raised before
// anything is read.
uint16_t MEMOREAD() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubMemoread);
  const std::string name = NameParam(1);
  std::string bytes;
  const FileHandle f = OpenWithSearch(name.c_str(), nullptr, kOpenUseSettings, nullptr, nullptr);
  if (f != kNoFile) {
    const int64_t size = platform::FileRegularSize(f);
    if (size > int64_t{kMaxStringLength}) {
      (void)FileClose(f);
      return TooLongError(kSubMemoread);
    }
    if (size >= 0 && FileSeek(f, 0, 0) == 0 && !ReadBytes(f, static_cast<uint32_t>(size), bytes)) bytes.clear();
    (void)FileClose(f);
  }
  Record();
  char* out = NewString(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return 0;
}

// MEMOWRIT(name, text): creates (or empties) the file and writes the text;
// .T. when all of it was written.
uint16_t MEMOWRIT() {
  const Item* text = ParamValue(2);
  if (!IsTextItem(ParamValue(1)) || !IsTextItem(text)) return ArgError(kSubMemowrit);
  const FileHandle f = FileCreate(DefaultName(NameParam(1)).c_str(), 0);
  bool ok = f != kNoFile;
  if (ok) {
    const uint32_t n = text->StringLength();
    ok = n == 0 || FileWrite32(f, StringBytes(*text), n) == n;
    ok = FileClose(f) && ok;
  }
  Record();
  ReturnLogical(ok);
  return 0;
}

// Stores a string into element i of the array in the return slot's
// keeper `row`.
void SetText(const Item& row, uint32_t i, const std::string& text) {
  MakeString(*ArrayAt(row, i), text.data(), static_cast<uint32_t>(text.size()));
}

// DIRECTORY([pattern [, attributes]]): one array per file matching the
// pattern (all files of the default folder when absent): name, size, date
// and time of the last change ("hh:mm:ss"), attributes ("A", "R" added for
// read-only, "D" for a folder). Folders are listed when attributes hold "D".
uint16_t DIRECTORY() {
  const Item* pattern = ParamValue(1);
  const Item* attributes = ParamValue(2);
  if ((pattern->type != TY_NIL && !IsTextItem(pattern)) || (attributes->type != TY_NIL && !IsTextItem(attributes)))
    return ArgError(kSubDirectory);
  std::string p = IsTextItem(pattern) ? NameParam(1) : "";
  if (p.empty() || p.back() == '\\' || p.back() == '/' || p.back() == ':') p += "*.*";
  bool folders = false;
  if (IsTextItem(attributes))
    for (uint32_t i = 0; i < attributes->StringLength(); ++i) folders = folders || (StringBytes(*attributes)[i] & ~0x20) == 'D';
  const std::vector<platform::FolderEntry> entries = platform::ListFolder(DefaultName(p).c_str(), folders);
  NewArray(static_cast<uint32_t>(entries.size()));
  HeldItem list(&ReturnSlot());
  for (uint32_t k = 0; k < entries.size(); ++k) {
    const platform::FolderEntry& e = entries[k];
    NewArray(5);
    *ArrayAt(*list.get(), k + 1) = ReturnSlot();
    const Item row = ReturnSlot();  // reachable through the list
    SetText(row, 1, e.name);
    Item* size = ArrayAt(row, 2);
    *size = Item{};
    size->type = TY_DOUBLE;
    size->v.d = static_cast<double>(e.size);
    const platform::CalendarTime t = platform::LocalCalendarTime(e.modified);
    Item* date = ArrayAt(row, 3);
    *date = Item{};
    date->type = TY_DATE;
    date->v.i = DayNumber(t.day, t.month, t.year);
    char clock[9];
    std::snprintf(clock, sizeof clock, "%02u:%02u:%02u", unsigned{t.hour} % 100, unsigned{t.minute} % 100, unsigned{t.second} % 100);
    SetText(row, 4, clock);
    SetText(row, 5, e.folder ? "D" : e.readOnly ? "AR" : "A");
  }
  ReturnItem(*list.get());
  return 0;
}

// CURDIR(): the current folder with "\" separators, without the leading
// one (as a drive's folder is written after "C:\").
uint16_t CURDIR() {
  std::string dir = CurrentDir();
  for (char& c : dir)
    if (c == '/') c = '\\';
  const size_t start = dir.find_first_not_of('\\');
  dir = start == std::string::npos ? "" : dir.substr(start);
  SetReturnString(dir.c_str());
  return 0;
}

uint16_t GETENV() {
  const Item* name = ParamValue(1);
  if (!IsTextItem(name)) return ArgError(kSubGetenv);
  const std::string value = platform::EnvironmentValue(NameParam(1).c_str());
  char* out = NewString(static_cast<uint32_t>(value.size()));
  if (!value.empty()) std::memcpy(out, value.data(), value.size());
  return 0;
}

uint16_t OS() {
  SetReturnString("Linux");
  return 0;
}

// NETNAME(): the machine's name, padded with blanks to 15 characters.
uint16_t NETNAME() {
  std::string name = platform::ComputerName();
  if (name.size() < 15) name.resize(15, ' ');
  ReturnString(name.data(), static_cast<uint32_t>(name.size()));
  return 0;
}

// USERNAME(): the name of the logged-on user (at most 63 characters), or "".
uint16_t USERNAME() {
  std::string name = platform::UserName();
  if (name.size() > 63) name.resize(63);
  ReturnString(name.data(), static_cast<uint32_t>(name.size()));
  return 0;
}

uint16_t VERSION() {
  SetReturnString("xrt " XRT_VERSION);
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"FOPEN", FOPEN},       {"FCREATE", FCREATE},   {"FREAD", FREAD},       {"FREADSTR", FREADSTR},
    {"FWRITE", FWRITE},     {"FSEEK", FSEEK},       {"FCLOSE", FCLOSE},     {"FERASE", FERASE},
    {"FRENAME", FRENAME},   {"FERROR", FERROR},     {"MEMOREAD", MEMOREAD}, {"MEMOWRIT", MEMOWRIT},
    {"DIRECTORY", DIRECTORY}, {"CURDIR", CURDIR},   {"GETENV", GETENV},     {"OS", OS},
    {"VERSION", VERSION},   {"NETNAME", NETNAME},   {"USERNAME", USERNAME},
};

}  // namespace

std::span<const NativeDef> FileNatives() { return kNatives; }

}  // namespace xrt
