// LOCATE, CONTINUE and the record listings: __DBLOCATE keeps its scope in
// the area's locate Items and stops at the first record that passes it,
// __DBCONTINUE goes on from the next record with the same condition, and
// __DBLIST shows one line per record of a scope (LIST and DISPLAY).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/notice.h"
#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/extend.h"
#include "rtl/files.h"
#include "core/raise.h"
#include "core/sets.h"
#include "core/array.h"
#include "core/registers.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

namespace {

// The locate Items of an area: the condition first, its text second.
enum LocateItem { kLocFor, kLocForText, kLocWhile, kLocWhileText, kLocNext, kLocRecord, kLocRest };

bool IsTrue(const Item& it) { return it.type == TY_LOGICAL && it.v.i; }

// Walks the scope and stops at the first record it passes; FOUND() tells.
uint16_t Find(WorkArea* a, const EvalScope& s) {
  bool hit = false;
  uint16_t status = ForEachInScope(a, s, [&]() -> uint16_t {
    hit = true;
    return kScopeStop;
  });
  a->found = hit ? 1 : 0;
  return status;
}

// __DBLOCATE(for, while, next, record, rest)
uint16_t DBLOCATE() {
  WITH_AREA(a);
  const Item* items[7] = {OptionalParam(1), nullptr, OptionalParam(2), nullptr,
                          OptionalParam(3), OptionalParam(4), OptionalParam(5)};
  if ((status = a->methods->SetLocate(a, items))) return Done(status);
  EvalScope s{};
  s.forBlock = items[kLocFor];
  s.whileBlock = items[kLocWhile];
  s.next = items[kLocNext];
  s.record = items[kLocRecord];
  s.rest = items[kLocRest];
  return Done(Find(a, s));
}

// __DBCONTINUE(): the next record after this one that meets the condition
// and the WHILE of the last LOCATE in this area.
uint16_t DBCONTINUE() {
  WITH_AREA(a);
  if (!a->locate[kLocFor] && !a->locate[kLocWhile]) {
    a->found = 0;
    return 0;
  }
  if (a->eof) {
    a->found = 0;
    return 0;
  }
  if ((status = a->methods->Skip(a, 1))) return Done(status);
  Item rest{};
  rest.type = TY_LOGICAL;
  rest.v.i = 1;
  EvalScope s{};
  s.forBlock = a->locate[kLocFor];
  s.whileBlock = a->locate[kLocWhile];
  s.rest = &rest;
  return Done(Find(a, s));
}

void Append(std::string& line, const Item& value, bool first) {
  if (!first) line += ' ';
  if (value.IsString()) {
    const char* s = StringBytes(value);
    line.append(s, strnlen(s, value.StringLength()));
  } else {
    const Text t = ItemToText(value, true);
    line.append(t.text, t.length);
  }
}

// Where listing lines go instead of the console (LIST ... TO FILE), or null.
std::string* listSink = nullptr;

// One listing line: the record number unless `off`, then the values of the
// blocks (of every field when there are none), a blank between them.
uint16_t ListLine(WorkArea* a, bool off, const Item& blocks) {
  std::string line;
  if (!off) {
    Item id{};
    if (uint16_t status = a->methods->RecNo(a, &id)) return status;
    char number[16];
    std::snprintf(number, sizeof number, "%7ld", static_cast<long>(IntOf(id)));
    line = number;
  }
  const uint32_t n = blocks.type == TY_ARRAY ? ArrayLength(blocks) : 0;
  for (uint32_t i = 1; i <= n; ++i) {
    const Item block = *ArrayAt(blocks, i);
    if (block.type != TY_BLOCK) continue;
    if (uint16_t status = a->methods->EvalInArea(a, &block)) return status;
    Append(line, *a->result, line.empty() && i == 1);
  }
  for (uint16_t f = 0; n == 0 && f < a->fieldCount; ++f) {
    Item* base = stack.top;
    if (uint16_t status = PushFieldValue(a, &a->fields[f])) {
      stack.top = base;
      return status;
    }
    Append(line, *stack.top, line.empty() && f == 0);
    stack.top = base;
  }
  if (listSink) {
    *listSink += line;
    *listSink += "\r\n";
    return 0;
  }
  if (listLine) listLine(line.data(), line.size());
  else platform::ShowNotice("QOUT", line.data(), line.size(), platform::kStyleOk);
  return 0;
}

uint16_t ListRecords();

// __DBLIST(off, blocks, all, for, while, next, record, rest [, file [,
// printer]]): without ALL and without a scope only the current record is
// shown; without blocks, every field. With a file name the lines go to that
// file (created anew, lines ending in CR LF) instead of the console; with
// printer, to the printer as ? would send them there (SET PRINTER ON for
// the listing).
uint16_t DBLIST() {
  if (ParamInfo(9) & PT_CHARACTER) {
    std::string name(ParamString(9), ParamLength(9));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string path = SearchNames(name.c_str(), ".txt", kOpenUseSettings, nullptr).front();
    std::string text;
    listSink = &text;
    const uint16_t status = ListRecords();
    listSink = nullptr;
    if (status) return status;
    for (uint16_t tries = 1;; ++tries) {
      const FileHandle f = FileCreate(path.c_str(), 0);
      if (f != kNoFile) {
        const bool ok = FileWrite32(f, text.data(), static_cast<uint32_t>(text.size())) == text.size();
        if (FileClose(f) && ok) return 0;
      }
      ErrorInfo info;
      info.genCode = f == kNoFile ? 20 : 24;
      info.subCode = 2013;
      info.osCode = FileErrorCode();
      info.tries = tries;
      info.flags = EF_RETRY | EF_DEFAULT;
      info.subSystem = "DBCMD";
      info.operation = "LIST";
      info.filename = path.c_str();
      const uint16_t st = RaiseForAction(info);
      if (st != 1) return Done(st);
    }
  }
  if ((ParamInfo(10) & PT_LOGICAL) && ParamLogical(10)) {
    const bool was = sets.logical[SET_PRINTER];
    sets.logical[SET_PRINTER] = true;
    const uint16_t status = ListRecords();
    sets.logical[SET_PRINTER] = was;
    return status;
  }
  return ListRecords();
}

uint16_t ListRecords() {
  WITH_AREA(a);
  const bool off = (ParamInfo(1) & PT_LOGICAL) && ParamLogical(1);
  const Item blocks = *ParamRef(2);
  HeldItem holdBlocks(&blocks);
  const bool all = (ParamInfo(3) & PT_LOGICAL) && ParamLogical(3);
  EvalScope s{};
  s.forBlock = OptionalParam(4);
  s.whileBlock = OptionalParam(5);
  s.next = OptionalParam(6);
  s.record = OptionalParam(7);
  s.rest = OptionalParam(8);
  const bool scoped = s.forBlock || s.whileBlock || s.next || s.record || (s.rest && IsTrue(*s.rest));
  if (!all && !scoped) {
    if (a->eof) return 0;
    return Done(ListLine(a, off, blocks));
  }
  return Done(ForEachInScope(a, s, [&] { return ListLine(a, off, *holdBlocks.get()); }));
}

constexpr NativeDef kLocateNatives[] = {
    {"__DBLOCATE", DBLOCATE},
    {"__DBCONTINUE", DBCONTINUE},
    {"__DBLIST", DBLIST},
};

}  // namespace

std::span<const NativeDef> RddLocateNatives() { return kLocateNatives; }

}  // namespace xrt
