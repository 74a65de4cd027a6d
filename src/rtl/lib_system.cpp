// Library functions of the operating system, of time texts, of binary
// texts and of memo positions: DIRMAKE and friends, DISKSPACE, GETE,
// ISPRINTER, ELAPTIME, AMPM, DAYS, SECS, TSTRING, BIN2I and its kin,
// MLPOS, MLCTOPOS, MPOSTOLC.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/raise.h"
#include "core/stack.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/codepage.h"
#include "rtl/files.h"
#include "rtl/lang.h"
#include "rtl/library.h"

namespace xrt {
namespace {

constexpr int32_t kDaySeconds = 86400;

std::string TextOf(int n) {
  const Item* it = ParamValue(n);
  return IsTextItem(it) ? std::string(StringBytes(*it), it->StringLength()) : std::string();
}

// The text as the result (PushStringCopy leaves it in the return slot).
void ReturnText(const std::string& s) {
  PushStringCopy(s.data(), static_cast<uint32_t>(s.size()));
  Pop();
}

// A folder function's answer: 0, or the operating system's code.
uint16_t FolderAnswer(bool ok) {
  ReturnInteger(ok ? 0 : static_cast<int32_t>(platform::LastErrorCode() ? platform::LastErrorCode() : 31));
  return 0;
}

// DIRMAKE(cFolder) (also MAKEDIR): 0 or the error code.
uint16_t DIRMAKE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubFolder);
  platform::SetLastErrorCode(0);
  return FolderAnswer(MakeDir(TextOf(1).c_str()));
}
uint16_t DIRCHANGE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubFolder);
  platform::SetLastErrorCode(0);
  return FolderAnswer(ChangeDir(TextOf(1).c_str()));
}
uint16_t DIRREMOVE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubFolder);
  platform::SetLastErrorCode(0);
  return FolderAnswer(RemoveDir(TextOf(1).c_str()));
}

// DISKSPACE([nDrive]): bytes free to this user (drive 0 or absent: the
// current folder's file system; 1 = A: ...); -1 when unknown.
uint16_t DISKSPACE() {
  const double free = DiskFree(IntParam(1, 0));
  Item r{};
  r.type = TY_DOUBLE;
  r.width = 15;
  r.v.d = free;
  ReturnItem(r);
  return 0;
}

// GETE(cName): GETENV under its other name.
uint16_t GETE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubGetenv);
  const std::string v = platform::EnvironmentValue(TextOf(1).c_str());
  ReturnText(v);
  return 0;
}

// ISPRINTER(): .T. when the printer device (/dev/lp0) can be written.
uint16_t ISPRINTER() {
  ReturnLogical(platform::PathWritable("/dev/lp0"));
  return 0;
}

// Seconds of an "hh:mm:ss" text (missing parts count 0).
int32_t SecondsOf(const std::string& t) {
  auto part = [&](size_t at) { return at < t.size() ? std::atoi(t.substr(at, 2).c_str()) : 0; };
  return part(0) * 3600 + part(3) * 60 + part(6);
}

std::string TimeText(int32_t secs) {
  secs %= kDaySeconds;
  if (secs < 0) secs += kDaySeconds;
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
  return b;
}

// SECS(cTime): the seconds of an "hh:mm:ss" text.
uint16_t SECS() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubTime);
  ReturnInteger(SecondsOf(TextOf(1)));
  return 0;
}

// TSTRING(nSeconds): "hh:mm:ss" of the seconds past midnight (whole days dropped).
uint16_t TSTRING() {
  if (!IsNumberItem(ParamValue(1))) return ArgError(kSubTime);
  ReturnText(TimeText(static_cast<int32_t>(std::fmod(std::floor(NumberOf(ParamValue(1))), kDaySeconds))));
  return 0;
}

// DAYS(nSeconds): the whole days in a number of seconds.
uint16_t DAYS() {
  if (!IsNumberItem(ParamValue(1))) return ArgError(kSubTime);
  ReturnInteger(static_cast<int32_t>(NumberOf(ParamValue(1)) / kDaySeconds));
  return 0;
}

// ELAPTIME(cStart, cEnd): "hh:mm:ss" from cStart to cEnd, across midnight
// when cEnd is earlier.
uint16_t ELAPTIME() {
  if (!IsTextItem(ParamValue(1)) || !IsTextItem(ParamValue(2))) return ArgError(kSubTime);
  int32_t d = SecondsOf(TextOf(2)) - SecondsOf(TextOf(1));
  if (d < 0) d += kDaySeconds;
  ReturnText(TimeText(d));
  return 0;
}

// AMPM(cTime): the 24-hour text in 12-hour form with " am" or " pm"
// ("00:10:00" is "12:10:00 am", "13:05:00" is " 1:05:00 pm").
uint16_t AMPM() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubTime);
  const std::string t = TextOf(1);
  int h = std::atoi(t.substr(0, 2).c_str());
  const bool pm = h >= 12;
  if (h == 0) h = 12;
  if (h > 12) h -= 12;
  char hh[16];
  std::snprintf(hh, sizeof hh, "%2d", h);
  ReturnText(std::string(hh) + (t.size() > 2 ? t.substr(2) : std::string()) + (pm ? " pm" : " am"));
  return 0;
}

// BIN2I / BIN2W / BIN2L: the first 2 or 4 bytes of a text as a signed or
// unsigned little-endian integer (missing bytes count 0).
uint32_t LittleEndian(int bytes) {
  const std::string t = TextOf(1);
  uint32_t v = 0;
  for (int k = 0; k < bytes && static_cast<size_t>(k) < t.size(); ++k)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(t[static_cast<size_t>(k)])) << (8 * k);
  return v;
}
uint16_t BIN2I() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubBinary);
  ReturnInteger(static_cast<int16_t>(LittleEndian(2)));
  return 0;
}
uint16_t BIN2W() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubBinary);
  ReturnInteger(static_cast<int32_t>(LittleEndian(2)));
  return 0;
}
uint16_t BIN2L() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubBinary);
  ReturnInteger(static_cast<int32_t>(LittleEndian(4)));
  return 0;
}

// I2BIN / W2BIN / L2BIN: a number (truncated; its low 16 or 32 bits) as 2
// or 4 little-endian bytes.
uint16_t ToBinary(int bytes) {
  if (!IsNumberItem(ParamValue(1))) return ArgError(kSubBinary);
  const double d = std::trunc(NumberOf(ParamValue(1)));
  const auto v = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(d, 4294967296.0)));
  std::string out;
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  ReturnText(out);
  return 0;
}
uint16_t I2BIN() { return ToBinary(2); }
uint16_t W2BIN() { return ToBinary(2); }
uint16_t L2BIN() { return ToBinary(4); }

// The layout of parameter 1 as MEMOLINE makes it: width from parameter w
// (79; 4-254), tab from t (4), wrap from r (.T.).
struct Layout {
  std::string text;
  MemoPlaces places;
  size_t lines = 0;
};
bool LayoutOf(int w, int t, int r, Layout& out) {
  if (!IsTextItem(ParamValue(1))) return false;
  out.text = TextOf(1);
  const size_t width = static_cast<size_t>(std::clamp<int32_t>(IntParam(w, 79), 4, 254));
  const size_t tab = static_cast<size_t>(std::clamp<int32_t>(IntParam(t, 4), 1, static_cast<int32_t>(width) - 1));
  const Item* wrap = ParamValue(r);
  out.lines = MemoLayout(out.text, width, tab, wrap->type != TY_LOGICAL || wrap->v.i != 0, &out.places).size();
  return true;
}

// MLPOS(cText, nWidth, nLine [, nTab [, lWrap]]): the position (from 1) in
// the text where line nLine starts; past the last line, the length + 1.
uint16_t MLPOS() {
  Layout l;
  if (!LayoutOf(2, 4, 5, l)) return ArgError(kSubMemoPos);
  const int32_t n = IntParam(3, 1);
  const size_t pos = n >= 1 && static_cast<size_t>(n) <= l.lines ? l.places.starts[static_cast<size_t>(n - 1)] + 1
                                                                  : l.text.size() + 1;
  ReturnInteger(static_cast<int32_t>(pos));
  return 0;
}

// MLCTOPOS(cText, nWidth, nLine, nCol [, nTab [, lWrap]]): the position
// (from 1) of line nLine (from 1), column nCol (from 0); a column past the
// line's end gives the position after its last byte; past the last line,
// the length + 1.
uint16_t MLCTOPOS() {
  Layout l;
  if (!LayoutOf(2, 5, 6, l)) return ArgError(kSubMemoPos);
  const int32_t n = IntParam(3, 1);
  const int32_t col = std::max<int32_t>(IntParam(4, 0), 0);
  size_t pos = l.text.size() + 1;
  if (n >= 1 && static_cast<size_t>(n) <= l.lines) {
    const std::vector<uint32_t>& c = l.places.columns[static_cast<size_t>(n - 1)];
    if (static_cast<size_t>(col) < c.size()) pos = c[static_cast<size_t>(col)] + 1;
    else pos = c.empty() ? l.places.starts[static_cast<size_t>(n - 1)] + 1 : c.back() + 2;
  }
  ReturnInteger(static_cast<int32_t>(pos));
  return 0;
}

// MPOSTOLC(cText, nWidth, nPos [, nTab [, lWrap]]): { nLine, nCol } (line
// from 1, column from 0) where the byte at position nPos shows; a byte that
// no line shows (a line end, a blank dropped at a wrap) gives the place
// right after the text before it.
uint16_t MPOSTOLC() {
  Layout l;
  if (!LayoutOf(2, 4, 5, l)) return ArgError(kSubMemoPos);
  const uint32_t at = static_cast<uint32_t>(std::max<int32_t>(IntParam(3, 1), 1) - 1);
  int32_t line = l.lines ? static_cast<int32_t>(l.lines) : 1, col = 0;
  for (size_t k = 0; k < l.lines; ++k) {
    const bool last = k + 1 == l.lines;
    if (!last && at >= l.places.starts[k + 1]) continue;
    const std::vector<uint32_t>& c = l.places.columns[k];
    line = static_cast<int32_t>(k + 1);
    col = static_cast<int32_t>(c.size());
    for (size_t j = 0; j < c.size(); ++j) {
      if (c[j] >= at) {
        col = static_cast<int32_t>(j);
        break;
      }
    }
    break;
  }
  NewArray(2);
  Item* a = &ReturnSlot();
  ArrayAt(*a, 1)->type = TY_INTEGER;
  ArrayAt(*a, 1)->width = 10;
  ArrayAt(*a, 1)->v.i = line;
  ArrayAt(*a, 2)->type = TY_INTEGER;
  ArrayAt(*a, 2)->width = 10;
  ArrayAt(*a, 2)->v.i = col;
  return 0;
}

// __RUN(cCommand): the command through /bin/sh -c, the terminal given to
// it and the program's screen restored after. Its text is in the
// program's code page and reaches the shell as UTF-8. Answers the exit code.
uint16_t __RUN() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubRun);
  std::string command = TextOf(1);
  std::string utf8;
  platform::ProgramToUtf8(command, utf8);
  if (shellHooks.beforeCommand) shellHooks.beforeCommand();
  const int code = platform::RunShellCommand(utf8);
  if (shellHooks.afterCommand) shellHooks.afterCommand();
  ReturnInteger(code);
  return 0;
}

// __COPYFILE(cFrom, cTo): a copy of the file; a source that cannot be read
// or a target that cannot be written raises the open, create or write
// error (retry offered).
uint16_t __COPYFILE() {
  if (!IsTextItem(ParamValue(1)) || !IsTextItem(ParamValue(2))) return ArgError(kSubCopyFile);
  const std::string from = TextOf(1), to = TextOf(2);
  for (uint16_t tries = 1;; ++tries) {
    uint16_t gen = 0;
    std::string failed;
    const FileHandle in = OpenWithSearch(from.c_str(), nullptr, kOpenUseSettings, nullptr, nullptr);
    if (in == kNoFile) {
      gen = 21;
      failed = from;
    } else {
      const std::string target = SearchNames(to.c_str(), nullptr, kOpenUseSettings, nullptr).front();
      const FileHandle out = FileCreate(target.c_str(), 0);
      if (out == kNoFile) {
        gen = 20;
        failed = target;
      } else {
        std::vector<char> chunk(1u << 16);
        for (;;) {
          const uint32_t n = FileRead32(in, chunk.data(), static_cast<uint32_t>(chunk.size()));
          if (n == kFileFailed32) {
            gen = 23;
            failed = from;
            break;
          }
          if (n == 0) break;
          if (FileWrite32(out, chunk.data(), n) != n) {
            gen = 24;
            failed = target;
            break;
          }
        }
        if (!FileClose(out) && !gen) {
          gen = 24;
          failed = target;
        }
      }
      (void)FileClose(in);
    }
    if (!gen) return 0;
    ErrorInfo info;
    info.genCode = gen;
    info.subCode = kSubCopyFile;
    info.osCode = FileErrorCode();
    info.tries = tries;
    info.flags = EF_RETRY | EF_DEFAULT;
    info.subSystem = "BASE";
    info.operation = "COPY FILE";
    info.filename = failed.c_str();
    const uint16_t st = RaiseForAction(info);
    if (st != 1) return st;
  }
}

// LENNUM(n): the length of the number's text without leading blanks.
uint16_t LENNUM() {
  if (!IsNumberItem(ParamValue(1))) {
    ReturnInteger(0);
    return 0;
  }
  const Text t = ItemToText(*ParamValue(1), false);
  std::string text(t.text, t.length);
  ReturnInteger(static_cast<int32_t>(text.size() - std::min(text.size(), text.find_first_not_of(' '))));
  return 0;
}

// MEMORY([n]): free memory in KiB as DOS programs asked for it; this
// system has no such limit and answers 65535 for every n.
uint16_t MEMORY() {
  ReturnInteger(65535);
  return 0;
}

// DISKNAME(): the current drive letter; every drive names the one file system.
uint16_t DISKNAME() {
  const char drive = CurrentDrive();
  const char c = drive >= 'A' && drive <= 'Z' ? drive : 'C';  // a folder without a drive letter is on C:
  ReturnText(std::string(1, c));
  return 0;
}

// DISKCHANGE(cDrive): .T. when the drive can be made current (its root
// becomes the current folder).
uint16_t DISKCHANGE() {
  const std::string d = TextOf(1);
  const char letter = d.empty() ? 0 : static_cast<char>(d[0] >= 'a' && d[0] <= 'z' ? d[0] - 32 : d[0]);
  ReturnLogical(letter >= 'A' && letter <= 'Z' && ChangeDrive(letter) == 0);
  return 0;
}

// FKMAX() and FKLABEL(n): the function keys a program may label (40) and
// their names ("F1" ... "F40"; "" for any other n).
uint16_t FKMAX() {
  ReturnInteger(40);
  return 0;
}
uint16_t FKLABEL() {
  const int32_t n = IntParam(1, 0);
  std::string name;
  if (n >= 1 && n <= 40) {
    name.assign(1, 'F');
    name += std::to_string(n);
  }
  ReturnText(name);
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"LENNUM", LENNUM},
    {"MEMORY", MEMORY},
    {"DISKNAME", DISKNAME},
    {"DISKCHANGE", DISKCHANGE},
    {"FKMAX", FKMAX},
    {"FKLABEL", FKLABEL},
    {"__RUN", __RUN},
    {"__COPYFILE", __COPYFILE},
    {"DIRMAKE", DIRMAKE},     {"MAKEDIR", DIRMAKE},   {"DIRCHANGE", DIRCHANGE}, {"DIRREMOVE", DIRREMOVE},
    {"DISKSPACE", DISKSPACE}, {"GETE", GETE},         {"ISPRINTER", ISPRINTER}, {"SECS", SECS},
    {"TSTRING", TSTRING},     {"DAYS", DAYS},         {"ELAPTIME", ELAPTIME},   {"AMPM", AMPM},
    {"BIN2I", BIN2I},         {"BIN2W", BIN2W},       {"BIN2L", BIN2L},         {"I2BIN", I2BIN},
    {"W2BIN", W2BIN},         {"L2BIN", L2BIN},       {"MLPOS", MLPOS},         {"MLCTOPOS", MLCTOPOS},
    {"MPOSTOLC", MPOSTOLC},
};

}  // namespace

std::span<const NativeDef> SystemNatives() { return kNatives; }

}  // namespace xrt
