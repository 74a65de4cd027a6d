// Copying records between tables: __DBCOPY (copy a scope to a new table),
// __DBAPP (append the records of another table) and __DBSORT (a sorted copy).
// Fields are matched by name; the scope arguments are those of DBEVAL.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/extend.h"
#include "rtl/collate.h"
#include "core/array.h"
#include "core/registers.h"
#include "core/stack.h"

namespace xrt {

namespace {

// The scope of parameters 3-7: for, while, next, record, rest.
EvalScope ScopeParams() {
  EvalScope s{};
  s.forBlock = OptionalParam(3);
  s.whileBlock = OptionalParam(4);
  s.next = OptionalParam(5);
  s.record = OptionalParam(6);
  s.rest = OptionalParam(7);
  return s;
}

std::string ParamText(int n) { return std::string(ParamString(n), ParamLength(n)); }

std::string Upper(const char* text, size_t length) {
  std::string s(text, length);
  UpperCopy(s.data(), s.data(), s.size());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// The 0-based index of the field named `name` in a, or -1.
int FieldNamed(const WorkArea* a, const std::string& name) {
  for (uint16_t i = 0; i < a->fieldCount; ++i)
    if (name == a->fields[i].Name()->Name()) return i;
  return -1;
}

// The texts of an array parameter (non-strings are refused).
bool TextList(int n, std::vector<std::string>& out) {
  const Item* list = ParamRef(n);
  if (list->type == TY_NIL) return true;
  if (list->type != TY_ARRAY) return false;
  const uint32_t count = ArrayLength(*list);
  for (uint32_t i = 1; i <= count; ++i) {
    const Item* e = ArrayAt(*list, i);
    if (!(e->type & TY_STRING)) return false;
    out.push_back(Upper(StringBytes(*e), e->StringLength()));
  }
  return true;
}

bool Compatible(const FieldDef& from, const FieldDef& to) {
  auto kind = [](uint16_t t) -> uint16_t {
    if (t == TY_INTEGER) return TY_DOUBLE;
    return t == TY_MEMO ? uint16_t{TY_STRING} : t;
  };
  return kind(from.type) == kind(to.type);
}

// Pairs of the fields of `from` that `to` has by name (and kind); sets
// kTransferSameLayout when both have the same fields in the same order.
void MatchFields(const WorkArea* from, const WorkArea* to, std::vector<FieldPair>& pairs, uint16_t& flags) {
  bool same = from->fieldCount == to->fieldCount;
  for (uint16_t i = 0; i < from->fieldCount; ++i) {
    const int j = FieldNamed(to, from->fields[i].Name()->Name());
    if (j < 0 || !Compatible(from->fields[i], to->fields[j])) {
      same = false;
      continue;
    }
    const FieldDef& a = from->fields[i];
    const FieldDef& b = to->fields[j];
    same = same && j == i && a.type == b.type && a.length == b.length && a.decimals == b.decimals;
    pairs.push_back({i, static_cast<uint16_t>(j)});
  }
  flags = same ? kTransferSameLayout : 0;
}

// FieldSpecs of the named fields of a (all when `names` is empty).
bool SpecsOf(const WorkArea* a, const std::vector<std::string>& names, std::vector<FieldSpec>& specs) {
  auto add = [&](uint16_t i) {
    const FieldDef& f = a->fields[i];
    specs.push_back({f.Name()->Name(), f.type, f.typeLetter, f.length, f.decimals});
  };
  if (names.empty()) {
    for (uint16_t i = 0; i < a->fieldCount; ++i) add(i);
    return true;
  }
  for (const std::string& name : names) {
    const int i = FieldNamed(a, name);
    if (i >= 0) add(static_cast<uint16_t>(i));
  }
  return !specs.empty();
}

// The driver of parameter 8, else the driver of area `like`: a copy of a
// table has the driver (and so the memo format) of the table it comes from.
const char* DriverParam(std::string& holder, WorkArea* like) {
  if (ParamInfo(8) & PT_CHARACTER) {
    holder = ParamText(8);
  } else {
    char name[64] = {};
    (void)like->methods->SysName(like, name);
    holder = name;
  }
  return holder.c_str();
}

// A new table `file` with the given fields; the source's current area stays.
WorkArea* NewTable(WorkArea* source, const std::vector<FieldSpec>& specs, uint16_t& status) {
  std::string driver;
  const std::string file = ParamText(1);
  return CreateTableArea(DriverParam(driver, source), file.c_str(), specs, status);
}

uint16_t Finish(WorkArea* dest, uint16_t status) {
  const uint16_t closed = CloseTableArea(dest);
  return Done(status ? status : closed);
}

// __DBCOPY(file, [fields], [for], [while], [next], [record], [rest], [driver]):
// creates `file` with the named fields of the current area (all when none
// are given) and copies the records of the scope into it.
uint16_t DBCOPY() {
  ReturnNil();
  WorkArea* a = CurrentArea();
  if (!a) return Done(NotInUseError("DBCMD", 2001));
  std::vector<std::string> names;
  if (!(ParamInfo(1) & PT_CHARACTER) || !TextList(2, names)) return Done(ArgumentError("DBCMD", 1005, 0));
  std::vector<FieldSpec> specs;
  if (!SpecsOf(a, names, specs)) return Done(ArgumentError("DBCMD", 1005, 0));
  uint16_t status = 0;
  WorkArea* dest = NewTable(a, specs, status);
  if (!dest) return Done(status);
  std::vector<FieldPair> pairs;
  TransferInfo t{};
  t.destination = dest;
  t.scope = ScopeParams();
  MatchFields(a, dest, pairs, t.flags);
  t.pairCount = static_cast<uint16_t>(pairs.size());
  t.pairs = pairs.data();
  return Finish(dest, a->methods->Transfer(a, &t));
}

// __DBAPP(file, [fields], [for], [while], [next], [record], [rest], [driver]):
// appends to the current area the records of the scope of `file` (opened
// shared and read-only, with the current area's driver unless one is
// given), the fields matched by name.
uint16_t DBAPP() {
  ReturnNil();
  WorkArea* a = CurrentArea();
  if (!a) return Done(NotInUseError("DBCMD", 2001));
  std::vector<std::string> names;
  if (!(ParamInfo(1) & PT_CHARACTER) || !TextList(2, names)) return Done(ArgumentError("DBCMD", 1005, 0));
  std::string driver;
  const std::string file = ParamText(1);
  uint16_t status = 0;
  WorkArea* source = OpenTableArea(DriverParam(driver, a), file.c_str(), true, true, status);
  if (!source) return Done(status);
  std::vector<FieldPair> all, pairs;
  TransferInfo t{};
  t.destination = a;
  t.scope = ScopeParams();
  MatchFields(source, a, all, t.flags);
  for (const FieldPair& p : all) {
    const std::string name = source->fields[p.source].Name()->Name();
    if (names.empty() || std::find(names.begin(), names.end(), name) != names.end()) pairs.push_back(p);
  }
  if (pairs.size() != all.size()) t.flags = 0;
  t.pairCount = static_cast<uint16_t>(pairs.size());
  t.pairs = pairs.data();
  return Finish(source, source->methods->Transfer(source, &t));
}

// __DBSORT(file, keys, [for], [while], [next], [record], [rest], [driver]):
// writes the records of the scope, ordered by the keys, to the new table
// `file` with the same fields. A key is a field name with an optional
// "/A" (ascending, the default) or "/D" (descending); records with equal
// keys keep their order.
uint16_t DBSORT() {
  ReturnNil();
  WorkArea* a = CurrentArea();
  if (!a) return Done(NotInUseError("DBCMD", 2001));
  std::vector<std::string> texts;
  if (!(ParamInfo(1) & PT_CHARACTER) || !TextList(2, texts) || texts.empty())
    return Done(ArgumentError("DBCMD", 1005, 0));
  std::vector<SortField> keys;
  for (const std::string& text : texts) {
    std::string name = text;
    uint16_t flags = 0x01;
    if (const size_t slash = text.find('/'); slash != std::string::npos) {
      const std::string option = Upper(text.data() + slash + 1, text.size() - slash - 1);
      name = Upper(text.data(), slash);
      if (option == "D") flags = 0x04;
      else if (option != "A") return Done(ArgumentError("DBCMD", 1005, 0));
    }
    const int i = FieldNamed(a, name);
    if (i < 0 || a->fields[i].type == TY_MEMO) return Done(ArgumentError("DBCMD", 1005, 0));
    keys.push_back({static_cast<uint16_t>(i), flags});
  }
  std::vector<FieldSpec> specs;
  (void)SpecsOf(a, {}, specs);
  uint16_t status = 0;
  WorkArea* dest = NewTable(a, specs, status);
  if (!dest) return Done(status);
  std::vector<FieldPair> pairs;
  SortInfo s{};
  s.transfer.destination = dest;
  s.transfer.scope = ScopeParams();
  MatchFields(a, dest, pairs, s.transfer.flags);
  s.transfer.pairCount = static_cast<uint16_t>(pairs.size());
  s.transfer.pairs = pairs.data();
  s.keyCount = static_cast<uint16_t>(keys.size());
  s.keys = keys.data();
  return Finish(dest, a->methods->Sort(a, &s));
}

constexpr NativeDef kCopyNatives[] = {
    {"__DBCOPY", DBCOPY},
    {"__DBAPP", DBAPP},
    {"__DBSORT", DBSORT},
};

}  // namespace

std::span<const NativeDef> RddCopyNatives() { return kCopyNatives; }

}  // namespace xrt
