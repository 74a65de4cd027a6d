// Memory variables as a whole: SAVE TO and RESTORE FROM a .mem file,
// RELEASE ALL [LIKE | EXCEPT], CLEAR MEMORY.
//
// The variables these see are the memvars visible where the command runs
// (each name's newest private, else its public), publics first in the
// order they were made, then privates from the oldest. GETLIST, the GET
// system's list, is never saved, restored over or released.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/memvar.h"
#include "core/raise.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "platform/notice.h"
#include "rtl/files.h"
#include "rtl/lang.h"
#include "rtl/library.h"
#include "rtl/memfile.h"
#include "rtl/messages.h"

namespace xrt {
namespace {

constexpr uint32_t kReadChunk = 1u << 20;
constexpr uint32_t kMemFileMax = 64u << 20;  // a larger file is refused unread

struct Visible {
  DynSymbol* symbol;
  uint32_t order;  // publics by slot, then privates oldest first
};

std::vector<Visible> VisibleMemvars() {
  std::vector<Visible> out;
  if (!memvars.slots) return out;
  for (uint32_t i = 0; i < registry.count; ++i) {
    auto* rec = static_cast<SymbolRecord*>(platform::CagePtr(registry.names[i]));
    DynSymbol* s = rec->Symbol();
    if (!s || !s->memvar || std::strcmp(s->Name(), "GETLIST") == 0) continue;
    const uint32_t slot = s->memvar;
    const uint32_t order = slot <= memvars.publicCount ? slot : memvars.publicCount + (kMemvarSlots - slot) + 1;
    out.push_back({s, order});
  }
  std::sort(out.begin(), out.end(), [](const Visible& a, const Visible& b) { return a.order < b.order; });
  return out;
}

bool FoldEqual(char a, char b) {
  if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
  if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
  return a == b;
}

// "*" any run, "?" any one character, letters without regard to case.
bool MatchesSkeleton(const std::string& p, const char* name) {
  const size_t n = std::strlen(name);
  size_t i = 0, j = 0, star = std::string::npos, resume = 0;
  while (j < n) {
    if (i < p.size() && (p[i] == '?' || FoldEqual(p[i], name[j]))) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      star = i++;
      resume = j;
    } else if (star != std::string::npos) {
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

std::string TextParam(int n) {
  const Item* it = ParamValue(n);
  if (!IsTextItem(it)) return {};
  std::string s(StringBytes(*it), it->StringLength());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  s.erase(0, std::min(s.size(), s.find_first_not_of(" \t")));
  return s;
}

// Parameters 2 and 3 of SAVE and RELEASE: the skeleton ("*" when absent)
// and whether names must match it (LIKE) or must not (EXCEPT).
bool Selected(const char* name, const std::string& skeleton, bool like) {
  return MatchesSkeleton(skeleton.empty() ? "*" : skeleton, name) == like;
}

// Raises a file error of SAVE or RESTORE; answers the handler's status
// (1 asks for a retry).
uint16_t FileError(uint16_t genCode, uint16_t subCode, const char* operation, const std::string& file,
                   uint16_t osCode, uint16_t tries, const std::string& detail) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.osCode = osCode;
  info.tries = tries;
  info.flags = EF_RETRY | EF_DEFAULT;
  info.subSystem = "BASE";
  info.operation = operation;
  info.filename = file.c_str();
  std::string description;
  if (!detail.empty()) {
    description = std::string(GenCodeText(genCode)) + ": " + detail;
    info.description = description.c_str();
  }
  return RaiseForAction(info);
}

// The value of a memvar as a .mem entry; false for the types a .mem file
// does not hold (arrays, blocks, objects, NIL).
bool EntryOf(DynSymbol* s, MemEntry& e) {
  Item* slot = MemvarOf(s);
  if (!slot) return false;
  const Item* v = Deref(slot);
  e.name = s->Name();
  if (v->IsString()) {
    e.type = 'C';
    e.text.assign(StringBytes(*v), v->StringLength());
  } else if (v->type == TY_INTEGER || v->type == TY_DOUBLE) {
    e.type = 'N';
    e.number = v->type == TY_INTEGER ? v->v.i : v->v.d;
    e.width = static_cast<uint8_t>(std::min<uint16_t>(v->width ? v->width : 10, 255));
    e.decimals = static_cast<uint8_t>(std::min<uint16_t>(v->type == TY_INTEGER ? 0 : v->decimals, 15));
  } else if (v->type == TY_DATE) {
    e.type = 'D';
    e.number = v->v.i;
  } else if (v->type == TY_LOGICAL) {
    e.type = 'L';
    e.logical = v->v.i != 0;
  } else {
    return false;
  }
  return true;
}

// The Item a .mem entry restores to.
void ValueOf(const MemEntry& e, Item& out) {
  out = Item{};
  switch (e.type) {
    case 'C':
      MakeString(out, e.text.data(), static_cast<uint32_t>(e.text.size()));
      break;
    case 'N':
      if (e.decimals == 0 && e.number == std::floor(e.number) && std::fabs(e.number) < 2147483648.0) {
        out.type = TY_INTEGER;
        out.v.i = static_cast<int32_t>(e.number);
        out.width = e.width ? e.width : 10;
      } else {
        out.type = TY_DOUBLE;
        out.v.d = e.number;
        out.decimals = e.decimals;
        out.width = e.width ? e.width : static_cast<uint16_t>(10 + (e.decimals ? e.decimals + 1 : 0));
      }
      break;
    case 'D':
      out.type = TY_DATE;
      out.v.i = static_cast<int32_t>(e.number);
      break;
    default:
      out.type = TY_LOGICAL;
      out.v.i = e.logical;
      break;
  }
}

// A new private of the routine that called the running native (a public at
// the outermost level, where no routine runs).
void CreateCallerPrivate(DynSymbol* s) {
  Item* self = vm.frame;
  Item* caller = CallerOf(self);
  if (caller == stack.base) {
    DeclarePublic(s);
    return;
  }
  const uint16_t flags = vm.flags;
  vm.frame = caller;
  (void)CreatePrivate(s);
  vm.frame = self;
  vm.flags = flags;
  caller[1].width = static_cast<uint16_t>(caller[1].width | VF_PRIVATES);  // the caller's saved flags
}

// Stores v into the memvar of s, through a reference it holds.
void Assign(DynSymbol* s, const Item& v) {
  Item* slot = Deref(MemvarOf(s));
  *slot = v;
}

// Reads a whole file; false with FileErrorCode() when it cannot.
bool ReadWhole(FileHandle f, std::string& out) {
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    const uint32_t n = FileRead32(f, chunk.data(), kReadChunk);
    if (n == kFileFailed32) return false;
    out.append(chunk.data(), n);
    if (n < kReadChunk) return true;
    if (out.size() > kMemFileMax) return true;  // the decoder refuses what follows
  }
}

// __MSAVE(cFile, cSkeleton, lLike): writes the selected variables of the
// four kinds; nothing is written when any of them cannot be held.
uint16_t __MSAVE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubMemSave);
  const std::string name = TextParam(1);
  const std::string skeleton = TextParam(2);
  const bool like = ParamValue(3)->type != TY_LOGICAL || ParamValue(3)->v.i != 0;
  std::vector<MemEntry> entries;
  for (const Visible& v : VisibleMemvars()) {
    MemEntry e;
    if (Selected(v.symbol->Name(), skeleton, like) && EntryOf(v.symbol, e)) entries.push_back(std::move(e));
  }
  std::string bytes, why;
  const std::string path = SearchNames(name.c_str(), ".mem", kOpenUseSettings, nullptr).front();
  if (!EncodeMemFile(entries, bytes, why)) {
    const uint16_t st = FileError(31, kSubMemSave, "SAVE", path, 0, 1, why);
    return st == 1 ? 0 : st;
  }
  for (uint16_t tries = 1;; ++tries) {
    const FileHandle f = FileCreate(path.c_str(), 0);
    if (f != kNoFile) {
      const bool written = FileWrite32(f, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
      const uint16_t code = FileErrorCode();
      const bool closed = FileClose(f);
      if (written && closed) return 0;
      const uint16_t st = FileError(24, kSubMemSave, "SAVE", path, code ? code : FileErrorCode(), tries, {});
      if (st != 1) return st;
      continue;
    }
    const uint16_t st = FileError(20, kSubMemSave, "SAVE", path, FileErrorCode(), tries, {});
    if (st != 1) return st;
  }
}

// __MRESTORE(cFile, lAdditive): reads the whole file first; a file that
// cannot be read or breaks the layout raises an error and changes no
// variable. Without lAdditive every visible variable is released (set to
// NIL) first. A restored name that is visible gets the value; any other
// becomes a private of the routine that restores.
uint16_t __MRESTORE() {
  if (!IsTextItem(ParamValue(1))) return ArgError(kSubMemRestore);
  const std::string name = TextParam(1);
  const bool additive = ParamValue(2)->type == TY_LOGICAL && ParamValue(2)->v.i != 0;
  std::string bytes;
  for (uint16_t tries = 1;; ++tries) {
    ErrorInfo info;
    std::string path;
    const FileHandle f = OpenWithSearch(name.c_str(), ".mem", kOpenUseSettings, nullptr, &info);
    if (f == kNoFile) {
      path = info.filename ? info.filename : name;
      const uint16_t st = FileError(21, kSubMemRestore, "RESTORE", path, info.osCode, tries, {});
      if (st != 1) return st;
      continue;
    }
    const bool read = ReadWhole(f, bytes);
    const uint16_t code = FileErrorCode();
    (void)FileClose(f);
    if (read) break;
    bytes.clear();
    const uint16_t st = FileError(23, kSubMemRestore, "RESTORE", name, code, tries, {});
    if (st != 1) return st;
  }
  std::vector<MemEntry> entries;
  std::string why;
  if (bytes.size() > kMemFileMax || !DecodeMemFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), entries, why)) {
    if (why.empty()) why = MessageText(Msg::MemTooLarge);
    const uint16_t st = FileError(32, kSubMemRestore, "RESTORE", name, 0, 1, why);
    return st == 1 ? 0 : st;
  }
  if (!additive) {
    for (const Visible& v : VisibleMemvars()) Assign(v.symbol, Item{});
  }
  for (const MemEntry& e : entries) {
    DynSymbol* s = FindOrCreateSymbol(e.name.c_str());
    if (std::strcmp(s->Name(), "GETLIST") == 0) continue;
    if (!MemvarOf(s)) CreateCallerPrivate(s);
    Item v;
    ValueOf(e, v);
    Assign(s, v);
  }
  ReturnLogical(true);
  return 0;
}

// __MRELEASE(cSkeleton, lLike): the selected visible variables become NIL.
uint16_t __MRELEASE() {
  const std::string skeleton = TextParam(1);
  const bool like = ParamValue(2)->type != TY_LOGICAL || ParamValue(2)->v.i != 0;
  for (const Visible& v : VisibleMemvars())
    if (Selected(v.symbol->Name(), skeleton, like)) Assign(v.symbol, Item{});
  return 0;
}

// __MCLEAR(): every visible variable becomes NIL.
uint16_t __MCLEAR() {
  for (const Visible& v : VisibleMemvars()) Assign(v.symbol, Item{});
  return 0;
}

// __MSHOW(): DISPLAY MEMORY: one line per visible variable (name, public
// or private, type letter, value), then their count.
uint16_t __MSHOW() {
  // Each line goes through QOUT, so that it reaches the console as ? would.
  uint16_t status = 0;
  auto show = [&status](const std::string& line) {
    if (status) return;
    HeldItem callee(nullptr), text(nullptr);
    MakeString(*callee.get(), "QOUT", 4);
    MakeString(*text.get(), line.data(), static_cast<uint32_t>(line.size()));
    status = EvalItem(*callee.get(), text.get(), 1);
  };
  show(MessageText(Msg::MemoryHeading));
  const std::vector<Visible> all = VisibleMemvars();
  for (const Visible& v : all) {
    const Item* value = Deref(MemvarOf(v.symbol));
    const char type = value->IsString() ? 'C' : value->type == TY_INTEGER || value->type == TY_DOUBLE ? 'N'
                      : value->type == TY_DATE ? 'D' : value->type == TY_LOGICAL ? 'L'
                      : value->type == TY_ARRAY ? 'A' : value->type == TY_BLOCK ? 'B' : 'U';
    std::string text;
    if (type == 'C') {
      text.assign(1, '"');
      text.append(StringBytes(*value), value->StringLength());
      text += '"';
    } else if (type == 'A') {
      text = "{...}";
    } else if (type == 'B') {
      text = "{|| ... }";
    } else if (type != 'U') {
      const Text t = ItemToText(*value, true);
      text.assign(t.text, t.length);
    } else {
      text = "NIL";
    }
    char head[128];
    std::snprintf(head, sizeof head, "%-10s  %-7s  %c    ", v.symbol->Name(),
                  MessageText(v.symbol->memvar <= memvars.publicCount ? Msg::MemoryPublic : Msg::MemoryPrivate), type);
    show(head + text);
  }
  show(std::to_string(all.size()));
  ReturnSlot().type = TY_NIL;
  return status == kUnwind ? kUnwind : 0;
}

constexpr NativeDef kNatives[] = {
    {"__MSHOW", __MSHOW},
    {"__MSAVE", __MSAVE},
    {"__MRESTORE", __MRESTORE},
    {"__MRELEASE", __MRELEASE},
    {"__MCLEAR", __MCLEAR},
};

}  // namespace

std::span<const NativeDef> MemvarNatives() { return kNatives; }

}  // namespace xrt
