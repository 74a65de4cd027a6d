// Tables combined: TOTAL ON (__DBTOTAL), UPDATE ON ... FROM (__DBUPDATE)
// and JOIN WITH (__DBJOIN).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/collate.h"
#include "rtl/extend.h"

namespace xrt {
namespace {

using Held = std::unique_ptr<HeldItem>;

std::string TextParam(int n) {
  const Item* it = ParamRef(n);
  std::string s = it->IsString() ? std::string(StringBytes(*it), it->StringLength()) : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  UpperCopy(s.data(), s.data(), s.size());
  return s;
}

// The area an alias names, or null.
WorkArea* AreaNamed(const std::string& alias) {
  const DynSymbol* s = FindSymbolTrimmed(alias.c_str());
  return s && s->area ? AreaAt(s->area) : nullptr;
}

// Evaluates a block with area a selected; the value is copied to out.
uint16_t EvalIn(WorkArea* a, const Item& block, Item& out) {
  const uint16_t home = SelectArea(a->areaNumber);
  const uint16_t status = EvalItem(block, nullptr, 0);
  (void)SelectArea(home);
  out = ReturnSlot();
  return status;
}

bool IsTrue(const Item& v) { return v.type == TY_LOGICAL && v.v.i; }

// Keys are equal when they are of one kind with one value (strings byte
// for byte, of one length).
bool SameKey(const Item& a, const Item& b) {
  if (a.IsString() && b.IsString())
    return a.StringLength() == b.StringLength() && std::memcmp(StringBytes(a), StringBytes(b), a.StringLength()) == 0;
  const bool an = a.type == TY_INTEGER || a.type == TY_DOUBLE, bn = b.type == TY_INTEGER || b.type == TY_DOUBLE;
  if (an && bn) return (a.type == TY_INTEGER ? a.v.i : a.v.d) == (b.type == TY_INTEGER ? b.v.i : b.v.d);
  if (a.type != b.type) return false;
  return a.type == TY_NIL || a.v.i == b.v.i;
}

uint16_t FieldValue(WorkArea* a, uint16_t i, Item& out) {
  Item* base = stack.top;
  const uint16_t status = PushFieldValue(a, &a->fields[i]);
  if (!status) out = *stack.top;
  stack.top = base;
  return status;
}

int FieldNamed(const WorkArea* a, const std::string& name) {
  for (uint16_t i = 0; i < a->fieldCount; ++i)
    if (name == a->fields[i].Name()->Name()) return i;
  return -1;
}

std::string DriverOf(WorkArea* a) {
  char name[64] = {};
  (void)a->methods->SysName(a, name);
  return name;
}

FieldSpec SpecOf(const FieldDef& f) { return {f.Name()->Name(), f.type, f.typeLetter, f.length, f.decimals}; }

// True when area a has a controlling order (INDEXORD() is not 0).
bool HasOrder(WorkArea* a) {
  HeldItem name(nullptr);
  MakeString(*name.get(), "INDEXORD", 8);
  const uint16_t home = SelectArea(a->areaNumber);
  const bool ok = EvalItem(*name.get(), nullptr, 0) == 0 && IntOf(ReturnSlot()) != 0;
  (void)SelectArea(home);
  return ok;
}

bool AtEnd(WorkArea* a) {
  int16_t eof = 1;
  return a->methods->Eof(a, &eof) != 0 || eof != 0;
}

// __DBTOTAL(cFile, bKey, aFields, bFor, bWhile, nNext, nRecord, lRest):
// one record in the new table per run of records of the scope with one key
// (the table is to be ordered by it): the first record's values, with the
// numeric fields named in aFields summed over the run. Memo fields are left
// out of the new table.
uint16_t DBTOTAL() {
  WITH_AREA(a);
  if (!(ParamInfo(1) & PT_CHARACTER) || !IsBlockParam(2)) return Done(ArgumentError("DBCMD", 1005, 0));
  std::vector<uint16_t> kept;  // fields of a in the new table
  std::vector<FieldSpec> specs;
  for (uint16_t i = 0; i < a->fieldCount; ++i) {
    if (a->fields[i].type == TY_MEMO) continue;
    kept.push_back(i);
    specs.push_back(SpecOf(a->fields[i]));
  }
  std::vector<bool> summed(kept.size(), false);
  const Item* list = ParamRef(3);
  for (uint32_t k = 1; list->type == TY_ARRAY && k <= ArrayLength(*list); ++k) {
    const Item* e = ArrayAt(*list, k);
    std::string name = e->IsString() ? std::string(StringBytes(*e), e->StringLength()) : "";
    UpperCopy(name.data(), name.data(), name.size());
    const int f = FieldNamed(a, name);
    bool found = false;
    for (size_t j = 0; j < kept.size(); ++j) {
      if (kept[j] == f && (a->fields[f].type == TY_DOUBLE || a->fields[f].type == TY_INTEGER)) summed[j] = found = true;
    }
    if (!found) return Done(ArgumentError("DBCMD", 1005, 0));
  }
  const std::string file = TextParam(1);
  const std::string driver = DriverOf(a);
  WorkArea* dest = CreateTableArea(driver.c_str(), file.c_str(), specs, status);
  if (!dest) return Done(status);
  const Item keyBlock = *ParamRef(2);
  HeldItem key(nullptr);
  std::vector<Held> values;
  std::vector<double> sums(kept.size(), 0);
  bool open = false;
  auto flush = [&]() -> uint16_t {
    if (!open) return 0;
    if (uint16_t s = dest->methods->Append(dest, true)) return s;
    for (size_t j = 0; j < kept.size(); ++j) {
      Item v = *values[j]->get();
      if (summed[j]) {
        v.type = TY_DOUBLE;
        v.v.d = sums[j];
      }
      if (uint16_t s = dest->methods->PutValue(dest, static_cast<uint16_t>(j), &v)) return s;
    }
    return 0;
  };
  EvalScope s{};
  s.forBlock = OptionalParam(4);
  s.whileBlock = OptionalParam(5);
  s.next = OptionalParam(6);
  s.record = OptionalParam(7);
  s.rest = OptionalParam(8);
  status = ForEachInScope(a, s, [&]() -> uint16_t {
    HeldItem k(nullptr);
    if (uint16_t st = EvalIn(a, keyBlock, *k.get())) return st;
    if (!open || !SameKey(*k.get(), *key.get())) {
      if (uint16_t st = flush()) return st;
      *key.get() = *k.get();
      values.clear();
      for (size_t j = 0; j < kept.size(); ++j) {
        values.push_back(std::make_unique<HeldItem>(nullptr));
        if (uint16_t st = FieldValue(a, kept[j], *values.back()->get())) return st;
        const Item& v = *values.back()->get();
        sums[j] = v.type == TY_INTEGER ? v.v.i : v.type == TY_DOUBLE ? v.v.d : 0;
      }
      open = true;
      return 0;
    }
    for (size_t j = 0; j < kept.size(); ++j) {
      if (!summed[j]) continue;
      Item v{};
      if (uint16_t st = FieldValue(a, kept[j], v)) return st;
      sums[j] += v.type == TY_INTEGER ? v.v.i : v.type == TY_DOUBLE ? v.v.d : 0;
    }
    return 0;
  });
  if (!status) status = flush();
  const uint16_t closed = CloseTableArea(dest);
  return Done(status ? status : closed);
}

// __DBUPDATE(cAlias, bKey, lRandom, bReplace): for each record of the
// alias's area, the first record of the current area with the same key
// (found by the current order when it has one, else from the top) gets the
// replacements of bReplace, evaluated in the current area.
uint16_t DBUPDATE() {
  WITH_AREA(a);
  WorkArea* from = AreaNamed(TextParam(1));
  if (!from || from == a) return Done(ArgumentError("DBCMD", 1005, 0));
  if (!IsBlockParam(2) || !IsBlockParam(4)) return Done(ArgumentError("DBCMD", 1005, 0));
  const Item keyBlock = *ParamRef(2), replace = *ParamRef(4);
  if ((status = from->methods->GoTop(from))) return Done(status);
  while (!AtEnd(from)) {
    HeldItem key(nullptr);
    if ((status = EvalIn(from, keyBlock, *key.get()))) return Done(status);
    bool found = false;
    if (HasOrder(a)) {
      if ((status = a->methods->Seek(a, 0, key.get(), 0))) return Done(status);
      found = a->found != 0;
    } else {
      if ((status = a->methods->GoTop(a))) return Done(status);
      while (!AtEnd(a)) {
        HeldItem mine(nullptr);
        if ((status = EvalIn(a, keyBlock, *mine.get()))) return Done(status);
        if (SameKey(*mine.get(), *key.get())) {
          found = true;
          break;
        }
        if ((status = a->methods->Skip(a, 1))) return Done(status);
      }
    }
    if (found) {
      Item ignored{};
      if ((status = EvalIn(a, replace, ignored))) return Done(status);
    }
    if ((status = from->methods->Skip(from, 1))) return Done(status);
  }
  return 0;
}

// __DBJOIN(cAlias, cFile, aFields, bFor): a new table with a record for
// every pair of records (current area, alias's area) for which bFor holds
// (every pair without it). aFields names its fields ("NAME" from the
// current area, else from the other; "ALIAS->NAME" from that one); without
// it, every field of the current area and those of the other whose names
// it does not have. Memo fields are left out.
uint16_t DBJOIN() {
  WITH_AREA(a);
  WorkArea* b = AreaNamed(TextParam(1));
  if (!b || b == a || !(ParamInfo(2) & PT_CHARACTER)) return Done(ArgumentError("DBCMD", 1005, 0));
  struct Source {
    WorkArea* area;
    uint16_t field;
  };
  std::vector<Source> sources;
  std::vector<FieldSpec> specs;
  auto add = [&](WorkArea* w, int f) {
    if (f < 0 || w->fields[f].type == TY_MEMO) return false;
    for (const FieldSpec& s : specs)
      if (std::strcmp(s.name, w->fields[f].Name()->Name()) == 0) return true;  // a name once
    sources.push_back({w, static_cast<uint16_t>(f)});
    specs.push_back(SpecOf(w->fields[f]));
    return true;
  };
  const Item* list = ParamRef(3);
  if (list->type == TY_ARRAY && ArrayLength(*list) > 0) {
    for (uint32_t k = 1; k <= ArrayLength(*list); ++k) {
      const Item* e = ArrayAt(*list, k);
      std::string name = e->IsString() ? std::string(StringBytes(*e), e->StringLength()) : "";
      UpperCopy(name.data(), name.data(), name.size());
      bool ok;
      if (const size_t arrow = name.find("->"); arrow != std::string::npos) {
        WorkArea* w = AreaNamed(name.substr(0, arrow));
        ok = w && add(w, FieldNamed(w, name.substr(arrow + 2)));
      } else {
        ok = add(a, FieldNamed(a, name)) || add(b, FieldNamed(b, name));
      }
      if (!ok) return Done(ArgumentError("DBCMD", 1005, 0));
    }
  } else {
    for (uint16_t i = 0; i < a->fieldCount; ++i) (void)add(a, i);
    for (uint16_t i = 0; i < b->fieldCount; ++i) (void)add(b, i);
  }
  const std::string file = TextParam(2);
  const std::string driver = DriverOf(a);
  WorkArea* dest = CreateTableArea(driver.c_str(), file.c_str(), specs, status);
  if (!dest) return Done(status);
  const Item* cond = OptionalParam(4);
  const Item condition = cond ? *cond : Item{};
  auto run = [&]() -> uint16_t {
    if (uint16_t s = a->methods->GoTop(a)) return s;
    while (!AtEnd(a)) {
      if (uint16_t s = b->methods->GoTop(b)) return s;
      while (!AtEnd(b)) {
        bool take = true;
        if (condition.type == TY_BLOCK) {
          Item v{};
          if (uint16_t s = EvalIn(a, condition, v)) return s;
          take = IsTrue(v);
        }
        if (take) {
          if (uint16_t s = dest->methods->Append(dest, true)) return s;
          for (size_t j = 0; j < sources.size(); ++j) {
            HeldItem v(nullptr);
            if (uint16_t s = FieldValue(sources[j].area, sources[j].field, *v.get())) return s;
            if (uint16_t s = dest->methods->PutValue(dest, static_cast<uint16_t>(j), v.get())) return s;
          }
        }
        if (uint16_t s = b->methods->Skip(b, 1)) return s;
      }
      if (uint16_t s = a->methods->Skip(a, 1)) return s;
    }
    return 0;
  };
  status = run();
  const uint16_t closed = CloseTableArea(dest);
  return Done(status ? status : closed);
}

constexpr NativeDef kNatives[] = {
    {"__DBTOTAL", DBTOTAL},
    {"__DBUPDATE", DBUPDATE},
    {"__DBJOIN", DBJOIN},
};

}  // namespace

std::span<const NativeDef> RddJoinNatives() { return kNatives; }

}  // namespace xrt
