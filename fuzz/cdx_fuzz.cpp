// Arbitrary bytes as the production compound file of a fixed table: the
// table (200 records of a character, a numeric and a date field, its
// production flag set) is opened read-only with DBFCDX, which opens the
// file, and every tag is walked both ways, counted, positioned by key
// number, sought (exact, soft, last) and skipped by several steps; then
// the file is checked with CdxVerify.
//
// Errors go to an error block that abandons the operation, so a damaged
// file ends the input without ending the process. An endless walk is cut
// after more steps than a file of the longest input can hold keys.
//
// With XRT_CDX_SEEDS=DIR set, the target writes sound compound files of the
// table to DIR and ends (the seeds of fuzz/corpus/cdx).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "cdx/cdx.h"
#include "cdx/internal.h"
#include "core/call.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "core/stack.h"
#include "error/error.h"
#include "host/host.h"
#include "macro/macro.h"
#include "modules/system_modules.h"
#include "rdd/rdd.h"
#include "rtl/extend.h"
#include "vm/vm.h"

namespace {

using namespace xrt;
using namespace xrt::fuzzing;

std::vector<uint8_t> table;  // the table file, restored before every input
constexpr int kRecords = 200;
constexpr int kStepLimit = 40000;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

uint16_t Eof(WorkArea* a, bool back) {
  int16_t flag = 1;
  const uint16_t status = back ? a->methods->Bof(a, &flag) : a->methods->Eof(a, &flag);
  return status ? 1 : flag;
}

// Walks the controlling order from one end to the other.
uint16_t WalkAll(WorkArea* a, bool back) {
  if (uint16_t s = back ? a->methods->GoBottom(a) : a->methods->GoTop(a)) return s;
  for (int n = 0; n < kStepLimit && !Eof(a, back); ++n)
    if (uint16_t s = a->methods->Skip(a, back ? -1 : 1)) return s;
  return 0;
}

uint16_t Info(WorkArea* a, uint16_t code, const Item* value) {
  Item v = value ? *value : Item{};
  HeldItem held(&v);
  OrderInfoArgs args{nullptr, nullptr, held.get()};
  return a->methods->OrderInfo(a, code, &args);
}

// Seeks keys of the tag's type: present, absent, soft and last.
uint16_t Seeks(WorkArea* a, uint16_t keyType) {
  for (int k = 0; k < 6; ++k) {
    Item key{};
    const int n = k * 37 % kRecords;
    if (keyType & TY_STRING) {
      const std::string text = k == 5 ? "zz" : (k == 4 ? "" : "n" + std::to_string(n));
      MakeString(key, text.data(), static_cast<uint32_t>(text.size()));
    } else if (keyType == TY_DATE) {
      key.type = TY_DATE;
      key.v.i = 2459000 + n;
    } else {
      key.type = TY_INTEGER;
      key.v.i = k == 5 ? -1 : n;
    }
    HeldItem hold(&key);
    for (uint16_t soft = 0; soft < 2; ++soft)
      for (uint16_t last = 0; last < 2; ++last) {
        if (uint16_t s = a->methods->Seek(a, soft, hold.get(), last)) return s;
        if (uint16_t s = a->methods->Skip(a, 1)) return s;
      }
  }
  return 0;
}

uint16_t Exercise(WorkArea* a) {
  if (uint16_t s = WalkAll(a, false)) return s;
  if (uint16_t s = WalkAll(a, true)) return s;
  if (uint16_t s = Info(a, 26, nullptr)) return s;
  Item position{};
  position.type = TY_INTEGER;
  position.v.i = 17;
  if (uint16_t s = Info(a, 3, &position)) return s;
  if (uint16_t s = Info(a, 3, nullptr)) return s;
  for (int32_t step : {5, -7, 300, -300, 1})
    if (uint16_t s = a->methods->Skip(a, step)) return s;
  if (uint16_t s = a->methods->GoTo(a, 23)) return s;
  if (uint16_t s = a->methods->Skip(a, 1)) return s;
  return Seeks(a, ControllingTag(Dbf(a)) ? ControllingTag(Dbf(a))->keyType : TY_STRING);
}

// FZWALK(): every tag of the current area's files, then the checker.
uint16_t WalkTags() {
  ReturnNil();
  WorkArea* a = CurrentArea();
  if (!a) return 0;
  DbfArea* d = Dbf(a);
  int32_t tags = 0;
  for (unsigned i = 0; i < d->orderCount; ++i) tags += static_cast<int32_t>(FileAt(d, i)->tags.size());
  for (int32_t n = 1; n <= tags; ++n) {
    Item spec{};
    spec.type = TY_INTEGER;
    spec.v.i = n;
    Item out{};
    HeldItem holdOut(&out);
    OrderInfoArgs args{nullptr, &spec, holdOut.get()};
    if (a->methods->OrderListFocus(a, &args)) return kUnwind;
    if (uint16_t s = Exercise(a)) return s == kUnwind ? kUnwind : 0;
  }
  (void)CdxVerify(a);
  return 0;
}

const char* kScript = "(DBUSEAREA(.T., 'DBFCDX', FZNAME, 'FZ', .F., .T.), FZWALK(), DBCLOSEAREA())";
uint8_t* code = nullptr;

uint16_t CreateTag(const char* name, const char* expr, const char* condition, bool descending, bool unique,
                   bool custom) {
  WorkArea* a = CurrentArea();
  ReleasePending();
  auto& p = cdxState.pending;
  p.set = true;
  if (condition) p.conditionText = condition;
  p.descending = descending;
  p.custom = custom;
  p.additive = true;
  Item text{};
  MakeString(text, expr, static_cast<uint32_t>(std::strlen(expr)));
  HeldItem hold(&text);
  OrderCreateArgs args{nullptr, name, unique, nullptr, hold.get()};
  return a->methods->OrderCreate(a, &args);
}

// The table and, as seeds, sound compound files of it.
bool MakeTable(const char* seeds) {
  std::string fill = "(DBCREATE(FZNAME, {{'NAME','C',10,0},{'N','N',6,0},{'D','D',8,0}}, 'DBFCDX'), "
                     "DBUSEAREA(.T., 'DBFCDX', FZNAME, 'FZ', .F., .F.))";
  if (!RunText(fill)) return false;
  for (int i = 1; i <= kRecords; ++i) {
    const int n = i * 7 % kRecords;
    if (!RunText("(DBAPPEND(), FZ->NAME := 'n" + std::to_string(n) + "', FZ->N := " + std::to_string(n % 50) +
                 ", FZ->D := STOD('20200601') + " + std::to_string(n % 31) + ")"))
      return false;
  }
  if (!RunText("DBCOMMIT()")) return false;
  struct Seed {
    const char* file;
    std::vector<const char*> tags;  // groups of name, expression, condition, flags ("d" descending, "u" unique, "c" custom)
  };
  const Seed list[] = {
      {"plain", {"NAME", "NAME", nullptr, "", "NUM", "N", nullptr, "", "DAY", "D", nullptr, "d"}},
      {"mixed", {"UNAME", "NAME", nullptr, "u", "POS", "UPPER(NAME)", "N > 40", "", "HAND", "NAME", nullptr, "c",
                 "DNUM", "N", "N < 5", "d"}},
      {"single", {"NAME", "NAME", nullptr, ""}},
  };
  const std::string cdx = folder + "t.cdx";
  for (const Seed& s : list) {
    if (!seeds && std::strcmp(s.file, "single") != 0) continue;
    for (size_t i = 0; i + 4 <= s.tags.size(); i += 4) {
      const char* flags = s.tags[i + 3];
      if (CreateTag(s.tags[i], s.tags[i + 1], s.tags[i + 2], std::strchr(flags, 'd'), std::strchr(flags, 'u'),
                    std::strchr(flags, 'c')))
        return false;
    }
    if (!RunText("DBCLOSEAREA()")) return false;
    if (seeds) {
      const std::vector<uint8_t> bytes = ReadFile(cdx);
      WriteFile(std::string(seeds) + "/" + s.file, bytes.data(), bytes.size());
    }
    std::remove(cdx.c_str());
    std::vector<uint8_t> t = ReadFile(folder + "t.dbf");
    t[28] = 0;  // no production file until the next is made
    WriteFile(folder + "t.dbf", t.data(), t.size());
    if (!RunText("DBUSEAREA(.T., 'DBFCDX', FZNAME, 'FZ', .F., .F.)")) return false;
  }
  if (!RunText("DBCLOSEAREA()")) return false;
  table = ReadFile(folder + "t.dbf");
  if (table.size() < 32) return false;
  table[28] = 1;
  return true;
}

bool Start() {
  if (!StartMachine("cdx")) return false;
  FindOrCreateSymbol("FZWALK")->function = AddNativeFunction(WalkTags);
  SetText("FZNAME", folder + "t");
  const char* seeds = std::getenv("XRT_CDX_SEEDS");
  if (!MakeTable(seeds)) return false;
  if (seeds) _exit(0);
  errors.evalErrorBlock = Abandon;
  code = MacroCompile(kScript, static_cast<uint32_t>(std::strlen(kScript)), false, nullptr);
  return code != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Start();
  if (!started) std::abort();
  WriteFile(folder + "t.dbf", table.data(), table.size());
  WriteFile(folder + "t.cdx", data, size);
  (void)RunCode(code);
  CloseAllAreas();
  return 0;
}
