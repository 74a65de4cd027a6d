// A partner library for the bridge tests: the five entry points over the
// runtime's Item layout and a few functions. It is built against the
// runtime's headers only; loaded into an executable that exports the
// runtime, it binds to that runtime's memory manager, so its symbol handles
// and the records behind its results are cage references. Its results live
// in memory it owns (records that are not collectable objects, overwritten
// by the next call through the same handle).
//
//   ADD(a, b)       a + b for two numbers, else NIL
//   JOIN(...)       the string arguments joined ("" for none)
//   COUNT(...)      the number of arguments
//   LIST(...)       an array of the arguments as passed
//   NEST()          {self, inner, inner} with inner = {7, "hoja"}
//   BLOCK()         a block Item over its own memory
//   BROKEN()        a string whose record lies outside the cage's memory
//   NOFUNC          a name with a symbol record but no function
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/item.h"
#include "core/memory.h"

namespace {

using xrt::GcRecord;
using xrt::Item;
using xrt::RefOf;
using xrt::platform::CagePtr;

// What a handle names: the words of a DynSymbol, then the records this
// function's results are made in. Allocated per lookup; freed with the
// machine's memory.
struct PartnerSymbol {
  uint32_t fields;
  uint16_t memvar, area;
  uint32_t name;
  uint32_t function;  // index into kFunctions + 1; 0 for none
  uint32_t hash;
  GcRecord text;      // string result
  GcRecord list;      // array result
  GcRecord inner;     // NEST's inner array
};
static_assert(offsetof(PartnerSymbol, function) == 12);

struct Call {
  PartnerSymbol* symbol = nullptr;
  std::vector<Item> args;
  Item result{};
  std::string log;      // every entry call since the last PartnerLog()
  std::string lastLog;  // what PartnerLog() answered
};
Call call;

// Grows a record's buffer to hold n bytes; the record's capacity keeps the
// buffer size.
void* Reserve(GcRecord& r, uint32_t n) {
  if (n > r.capacity) {
    r.data = RefOf(xrt::MemRealloc(CagePtr(r.data), n));
    r.capacity = n;
  }
  return CagePtr(r.data);
}

Item StringIn(GcRecord& r, const std::string& bytes) {
  auto n = static_cast<uint32_t>(bytes.size());
  char* p = static_cast<char*>(Reserve(r, n + 1));
  std::memcpy(p, bytes.data(), n);
  p[n] = 0;
  r.count = n;
  Item it{};
  it.type = xrt::TY_STRING;
  it.SetStringLength(n);
  it.v.ref = RefOf(&r);
  return it;
}

Item ArrayIn(GcRecord& r, const std::vector<Item>& elements) {
  auto n = static_cast<uint32_t>(elements.size());
  Item* e = static_cast<Item*>(Reserve(r, (n + 1) * sizeof(Item)));
  if (n) std::memcpy(e, elements.data(), n * sizeof(Item));
  r.count = n;
  Item it{};
  it.type = xrt::TY_ARRAY;
  it.v.ref = RefOf(&r);
  return it;
}

Item Integer(int32_t v) {
  Item it{};
  it.type = xrt::TY_INTEGER;
  it.width = 10;
  it.v.i = v;
  return it;
}

double NumberOf(const Item& it) { return it.type == xrt::TY_INTEGER ? it.v.i : it.v.d; }

Item Add(PartnerSymbol&, const std::vector<Item>& a) {
  if (a.size() != 2 || !a[0].IsNumeric() || !a[1].IsNumeric()) return Item{};
  if (a[0].type == xrt::TY_INTEGER && a[1].type == xrt::TY_INTEGER) {
    const int64_t sum = int64_t{a[0].v.i} + a[1].v.i;
    if (sum == static_cast<int32_t>(sum)) return Integer(static_cast<int32_t>(sum));
  }
  Item it{};
  it.type = xrt::TY_DOUBLE;
  it.decimals = a[0].decimals > a[1].decimals ? a[0].decimals : a[1].decimals;
  it.v.d = NumberOf(a[0]) + NumberOf(a[1]);
  return it;
}

Item Join(PartnerSymbol& s, const std::vector<Item>& a) {
  std::string out;
  for (const Item& it : a) {
    if (it.type != xrt::TY_STRING) continue;
    const GcRecord* r = it.Record();
    out.append(static_cast<const char*>(CagePtr(r->data)), it.StringLength());
  }
  return StringIn(s.text, out);
}

Item Count(PartnerSymbol&, const std::vector<Item>& a) { return Integer(static_cast<int32_t>(a.size())); }

Item List(PartnerSymbol& s, const std::vector<Item>& a) { return ArrayIn(s.list, a); }

Item Nest(PartnerSymbol& s, const std::vector<Item>&) {
  Item inner = ArrayIn(s.inner, {Integer(7), StringIn(s.text, "hoja")});
  Item self{};
  self.type = xrt::TY_ARRAY;
  self.v.ref = RefOf(&s.list);
  return ArrayIn(s.list, {self, inner, inner});
}

Item Block(PartnerSymbol& s, const std::vector<Item>&) {
  Item it = StringIn(s.text, "no soy un bloque");
  it.type = xrt::TY_BLOCK;
  return it;
}

Item Broken(PartnerSymbol&, const std::vector<Item>&) {
  Item it{};
  it.type = xrt::TY_STRING;
  it.SetStringLength(4);
  it.v.ref = 0xFFFFFF00u;
  return it;
}

struct Function {
  const char* name;
  Item (*run)(PartnerSymbol&, const std::vector<Item>&);
};
constexpr Function kFunctions[] = {
    {"ADD", Add},     {"JOIN", Join},   {"COUNT", Count},   {"LIST", List},
    {"NEST", Nest},   {"BLOCK", Block}, {"BROKEN", Broken}, {"NOFUNC", nullptr},
};

char Hex(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace

extern "C" {

uint32_t PartnerGetSymbol(const char* name) {
  call.log += std::string("find ") + name + ";";
  for (uint32_t i = 0; i < std::size(kFunctions); ++i) {
    if (std::strcmp(kFunctions[i].name, name) != 0) continue;
    auto* s = static_cast<PartnerSymbol*>(xrt::MemAllocZero(sizeof(PartnerSymbol)));
    s->function = kFunctions[i].run ? i + 1 : 0;
    return RefOf(s);
  }
  return 0;
}

void PartnerPutSymbol(uint32_t symbol) {
  call.symbol = static_cast<PartnerSymbol*>(CagePtr(symbol));
  if (call.symbol && call.symbol->function == 0) call.symbol = nullptr;
  call.args.clear();
  call.log += std::string("sym ") + (call.symbol ? kFunctions[call.symbol->function - 1].name : "-") + ";";
}

void PartnerPutItem(Item* item) {
  call.args.push_back(*item);
  const uint16_t t = item->type;
  call.log += std::string("item ") + Hex(t >> 12) + Hex(t >> 8) + Hex(t >> 4) + Hex(t) + ";";
}

void PartnerDo(uint32_t count) {
  call.log += "do " + std::to_string(count) + ";";
  call.result = call.symbol ? kFunctions[call.symbol->function - 1].run(*call.symbol, call.args) : Item{};
}

Item* PartnerGetEval() {
  call.log += "eval;";
  return &call.result;
}

// The entry calls since the last call of this function.
const char* PartnerLog() {
  call.lastLog.swap(call.log);
  call.log.clear();
  return call.lastLog.c_str();
}

}  // extern "C"
