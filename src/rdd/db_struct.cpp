// Table structures as commands: COPY STRUCTURE [EXTENDED] TO, CREATE ...
// [FROM ...], and DISPLAY STRUCTURE.
//
// A structure-extended table has one record per field of the table it
// describes, with the fields FIELD_NAME (C 10), FIELD_TYPE (C 1), FIELD_LEN
// (N 3) and FIELD_DEC (N 3). A character field wider than 255 keeps its
// width's low byte in FIELD_LEN and its high byte in FIELD_DEC.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/stack.h"
#include "platform/notice.h"
#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "rtl/messages.h"

namespace xrt {
namespace {

// Column is the common form between an open table and a new one: ColumnsOf fills it from a work
// area, ReadExtended from the records of a structure-extended table. From there the columns go out
// through StructureArray to the DBCREATE function, through WriteExtended as records, or through
// Show as listing lines. Call runs DBCREATE and DBUSEAREA by name and keeps their arguments held
// meanwhile. Functions return a status where 0 means success, and a table opened on the way is
// closed before its file is used again or an error is returned.
struct Column {
  std::string name;
  char type;
  uint16_t length, decimals;
};

// The order matters: WriteExtended stores by position 0 to 3, while ReadExtended looks the fields
// up by name.
const FieldSpec kExtended[] = {
    {"FIELD_NAME", TY_STRING, 0, 10, 0},
    {"FIELD_TYPE", TY_STRING, 0, 1, 0},
    {"FIELD_LEN", TY_DOUBLE, 0, 3, 0},
    {"FIELD_DEC", TY_DOUBLE, 0, 3, 0},
};

// A parameter that is not a string gives an empty string, and so does one of blanks only, so
// callers can test for a missing name with empty().
std::string TextParam(int n) {
  const Item* it = ParamRef(n);
  std::string s = it->IsString() ? std::string(StringBytes(*it), it->StringLength()) : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The columns of area a (as FieldInfo reports them).
uint16_t ColumnsOf(WorkArea* a, std::vector<Column>& out) {
  // FieldInfo counts fields from 1 but a->fields from 0, hence the i - 1 below.
  for (uint16_t i = 1; i <= a->fieldCount; ++i) {
    Column c;
    Item v{};
    if (uint16_t s = a->methods->FieldInfo(a, i, 1, &v)) return s;
    c.name = v.IsString() ? std::string(StringBytes(v), v.StringLength()) : std::string();
    if (uint16_t s = a->methods->FieldInfo(a, i, 2, &v)) return s;
    // An empty or non-string type answer falls back to a character column.
    c.type = v.IsString() && v.StringLength() ? StringBytes(v)[0] : 'C';
    c.length = a->fields[i - 1].length;
    c.decimals = a->fields[i - 1].decimals;
    out.push_back(std::move(c));
  }
  return 0;
}

// The driver name of area a.
std::string DriverOf(WorkArea* a) {
  // Zeroed first, so the name is an empty string if SysName writes nothing.
  char name[64] = {};
  (void)a->methods->SysName(a, name);
  return name;
}

// Calls the function `name` with the arguments, each held while it runs.
class Call {
 public:
  explicit Call(const char* name) {
    // Slot 0 holds the function's name and the arguments follow from slot 1 in the order they are
    // added, so callers must add them in the called function's parameter order.
    held_.push_back(std::make_unique<HeldItem>(nullptr));
    MakeString(*held_.back()->get(), name, static_cast<uint32_t>(std::strlen(name)));
  }
  Item* Arg() {
    held_.push_back(std::make_unique<HeldItem>(nullptr));
    return held_.back()->get();
  }
  void Text(const std::string& s) { MakeString(*Arg(), s.data(), static_cast<uint32_t>(s.size())); }
  void Logical(bool v) {
    Item* it = Arg();
    it->type = TY_LOGICAL;
    it->v.i = v;
  }
  // Takes up a position without a value, so that later arguments keep their places.
  void Nil() { (void)Arg(); }
  [[nodiscard]] uint16_t Run() {
    std::vector<Item> args;
    // The Items are copied into one contiguous array for EvalItem; held_ still holds the originals
    // until the Call goes away.
    for (size_t i = 1; i < held_.size(); ++i) args.push_back(*held_[i]->get());
    return EvalItem(*held_[0]->get(), args.data(), static_cast<uint16_t>(args.size()));
  }

 private:
  // Held through pointers so that a HeldItem stays at its address when the vector grows; the Item
  // pointer Arg returned would otherwise be at risk.
  std::vector<std::unique_ptr<HeldItem>> held_;
};

// A DBCREATE structure array of the columns, made in `out` (held by the caller).
void StructureArray(const std::vector<Column>& columns, Item& out) {
  // NewArray leaves its array in the return slot, so it is copied to `out` at once, before the
  // NewArray for the first row replaces it.
  NewArray(static_cast<uint32_t>(columns.size()));
  out = ReturnSlot();
  for (size_t i = 0; i < columns.size(); ++i) {
    NewArray(4);
    // The row is linked into `out` before its strings are made, so it is reachable through the
    // held array during those allocations. A numeric column PRICE of width 8 with 2 decimals
    // becomes {"PRICE", "N", 8, 2}.
    Item row = ReturnSlot();
    *ArrayAt(out, static_cast<uint32_t>(i + 1)) = row;
    const Column& c = columns[i];
    MakeString(*ArrayAt(row, 1), c.name.data(), static_cast<uint32_t>(c.name.size()));
    MakeString(*ArrayAt(row, 2), &c.type, 1);
    for (uint32_t k : {3u, 4u}) {
      Item* n = ArrayAt(row, k);
      n->type = TY_INTEGER;
      n->width = 10;
      n->v.i = k == 3 ? c.length : c.decimals;
    }
  }
  // The slot still refers to the last array made; clearing it keeps that from becoming the
  // command's return value.
  ReturnSlot().type = TY_NIL;
}

uint16_t CreateWith(const std::string& file, const std::vector<Column>& columns, const std::string& driver) {
  Call c("DBCREATE");
  c.Text(file);
  StructureArray(columns, *c.Arg());
  c.Text(driver);
  return c.Run();
}

// __DBCOPYSTRUCT(cFile [, aFields]): an empty table with the current
// area's fields (those named, in the order named, when given).
uint16_t DBCOPYSTRUCT() {
  WITH_AREA(a);
  if (!(ParamInfo(1) & PT_CHARACTER)) return Done(ArgumentError("DBCMD", 1005, 0));
  std::vector<Column> all, chosen;
  if ((status = ColumnsOf(a, all))) return Done(status);
  const Item* list = ParamRef(2);
  // An empty array counts as no list and copies every field.
  if (list->type == TY_ARRAY && ArrayLength(*list) > 0) {
    for (uint32_t i = 1; i <= ArrayLength(*list); ++i) {
      const Item* e = ArrayAt(*list, i);
      if (!e->IsString()) return Done(ArgumentError("DBCMD", 1005, 0));
      std::string name(StringBytes(*e), e->StringLength());
      UpperCopy(name.data(), name.data(), name.size());
      while (!name.empty() && name.back() == ' ') name.pop_back();
      for (const Column& c : all)
        if (c.name == name) chosen.push_back(c);
    }
    // A name that matches no field is passed over, so {"NAME", "NOSUCH"} still gives a table with
    // NAME alone. Only a list without a single match is an error.
    if (chosen.empty()) return Done(ArgumentError("DBCMD", 1005, 0));
  } else {
    chosen = all;
  }
  return Done(CreateWith(TextParam(1), chosen, DriverOf(a)));
}

// `field` counts from 0, as PutValue expects, unlike the field number of FieldInfo.
uint16_t PutNumber(WorkArea* t, uint16_t field, int32_t v) {
  Item n{};
  n.type = TY_INTEGER;
  n.width = 10;
  n.v.i = v;
  return t->methods->PutValue(t, field, &n);
}

// Writes the columns as records of the structure-extended table t.
uint16_t WriteExtended(WorkArea* t, const std::vector<Column>& columns) {
  for (const Column& c : columns) {
    if (uint16_t s = t->methods->Append(t, true)) return s;
    HeldItem text(nullptr);
    MakeString(*text.get(), c.name.data(), static_cast<uint32_t>(c.name.size()));
    if (uint16_t s = t->methods->PutValue(t, 0, text.get())) return s;
    MakeString(*text.get(), &c.type, 1);
    if (uint16_t s = t->methods->PutValue(t, 1, text.get())) return s;
    // A character width of 300 is stored as 44 in FIELD_LEN and 1 in FIELD_DEC, since 300 = 1 *
    // 256 + 44. Both parts stay within 255 and so fit three digits.
    const bool wide = c.type == 'C' && c.length > 255;
    if (uint16_t s = PutNumber(t, 2, wide ? c.length % 256 : c.length)) return s;
    if (uint16_t s = PutNumber(t, 3, wide ? c.length / 256 : c.decimals)) return s;
  }
  return 0;
}

// __DBCOPYXSTRUCT(cFile): the structure-extended table of the current area.
uint16_t DBCOPYXSTRUCT() {
  WITH_AREA(a);
  if (!(ParamInfo(1) & PT_CHARACTER)) return Done(ArgumentError("DBCMD", 1005, 0));
  std::vector<Column> columns;
  if ((status = ColumnsOf(a, columns))) return Done(status);
  const std::string file = TextParam(1);
  const std::string driver = DriverOf(a);
  WorkArea* t = CreateTableArea(driver.c_str(), file.c_str(), kExtended, status);
  if (!t) return Done(status);
  status = WriteExtended(t, columns);
  // The table is closed even when writing failed, and the write error is then the one reported.
  const uint16_t closed = CloseTableArea(t);
  return Done(status ? status : closed);
}

// The columns a structure-extended table describes.
uint16_t ReadExtended(WorkArea* t, std::vector<Column>& out) {
  int name = -1, type = -1, len = -1, dec = -1;
  for (uint16_t i = 0; i < t->fieldCount; ++i) {
    const std::string n = t->fields[i].Name()->Name();
    if (n == "FIELD_NAME") name = i;
    else if (n == "FIELD_TYPE") type = i;
    else if (n == "FIELD_LEN") len = i;
    else if (n == "FIELD_DEC") dec = i;
  }
  // FIELD_DEC may be absent, which gives 0 decimals below; the other three are required. Extra
  // fields and a different field order do no harm.
  if (name < 0 || type < 0 || len < 0) return ArgumentError("DBCMD", 1014, 0);
  EvalScope s{};
  return ForEachInScope(t, s, [&]() -> uint16_t {
    Column c{};
    auto value = [&](int field, Item& into) -> uint16_t {
      // PushFieldValue leaves the value on the stack, so the top is put back on both paths;
      // otherwise the stack would grow with every field read.
      Item* base = stack.top;
      if (uint16_t st = PushFieldValue(t, &t->fields[field])) {
        stack.top = base;
        return st;
      }
      into = *stack.top;
      stack.top = base;
      return 0;
    };
    Item v{};
    if (uint16_t st = value(name, v)) return st;
    c.name = v.IsString() ? std::string(StringBytes(v), v.StringLength()) : "";
    while (!c.name.empty() && c.name.back() == ' ') c.name.pop_back();
    if (uint16_t st = value(type, v)) return st;
    c.type = v.IsString() && v.StringLength() ? StringBytes(v)[0] : 'C';
    if (uint16_t st = value(len, v)) return st;
    c.length = static_cast<uint16_t>(IntOf(v));
    c.decimals = 0;
    if (dec >= 0) {
      if (uint16_t st = value(dec, v)) return st;
      c.decimals = static_cast<uint16_t>(IntOf(v));
    }
    // Reverses the split made by WriteExtended: 44 and 1 give 44 + 1 * 256 = 300, with the
    // decimals set back to 0.
    if ((c.type == 'C' || c.type == 'c') && c.decimals > 0) {  // a wide character field
      c.length = static_cast<uint16_t>(c.length + c.decimals * 256);
      c.decimals = 0;
    }
    out.push_back(std::move(c));
    return 0;
  });
}

// __DBCREATE(cFile, [cFrom], [cDriver], [lNew], [cAlias]): with cFrom, a
// table with the fields its structure-extended table lists; without it,
// an empty structure-extended table. Either way the new table is opened in
// the current area (a new one with lNew).
uint16_t DBCREATE_FROM() {
  ReturnNil();
  if (!(ParamInfo(1) & PT_CHARACTER)) return Done(ArgumentError("DBCMD", 1005, 0));
  const std::string file = TextParam(1);
  const std::string from = TextParam(2);
  const bool hasDriver = ParamInfo(3) & PT_CHARACTER;
  const std::string driver = TextParam(3);
  uint16_t status = 0;
  // A blank cFrom is treated like a missing one, because TextParam strips it to nothing.
  if (!from.empty()) {
    WorkArea* t = OpenTableArea(hasDriver ? driver.c_str() : nullptr, from.c_str(), true, true, status);
    if (!t) return Done(status);
    std::vector<Column> columns;
    status = ReadExtended(t, columns);
    // Closed whether or not reading succeeded, and before DBCREATE runs; a read error takes
    // precedence over a close error.
    const uint16_t closed = CloseTableArea(t);
    if (status || closed) return Done(status ? status : closed);
    Call c("DBCREATE");
    c.Text(file);
    StructureArray(columns, *c.Arg());
    if (hasDriver) c.Text(driver);
    else c.Nil();
    if ((status = c.Run())) return Done(status);
  } else {
    WorkArea* t = CreateTableArea(hasDriver ? driver.c_str() : nullptr, file.c_str(), kExtended, status);
    if (!t) return Done(status);
    // CreateTableArea leaves the new table open in an area of its own, so it is closed here and
    // opened again below by the same DBUSEAREA call that serves both branches.
    if ((status = CloseTableArea(t))) return Done(status);
  }
  Call use("DBUSEAREA");
  use.Logical((ParamInfo(4) & PT_LOGICAL) && ParamLogical(4));
  if (hasDriver) use.Text(driver);
  else use.Nil();
  // The file is the third argument, which is why a missing driver still needs its Nil. The alias
  // comes last and can simply be left off.
  use.Text(file);
  if (ParamInfo(5) & PT_CHARACTER) use.Text(TextParam(5));
  return Done(use.Run());
}

void Show(const std::string& line) {
  if (listLine) listLine(line.data(), line.size());
  else platform::ShowNotice("QOUT", line.data(), line.size(), platform::kStyleOk);
}

// Only these upper-case letters have a name; another type shows a blank column.
const char* TypeName(char t) {
  switch (t) {
    case 'C': return MessageText(Msg::TypeCharacter);
    case 'N': return MessageText(Msg::TypeNumeric);
    case 'D': return MessageText(Msg::TypeDate);
    case 'L': return MessageText(Msg::TypeLogical);
    case 'M': return MessageText(Msg::TypeMemo);
    default: return "";
  }
}

// __DBSTRUCTSHOW(): DISPLAY STRUCTURE: the table's file, record count,
// last update and one line per field, then the record width.
uint16_t DBSTRUCTSHOW() {
  WITH_AREA(a);
  std::vector<Column> columns;
  // Everything that can fail is fetched before the first Show, so an error leaves no partial
  // listing on the console.
  if ((status = ColumnsOf(a, columns))) return Done(status);
  HeldItem v(nullptr);
  if ((status = a->methods->Info(a, DBI_FullName, v.get()))) return Done(status);
  const std::string path = v.get()->IsString() ? std::string(StringBytes(*v.get()), v.get()->StringLength()) : "";
  uint32_t count = 0;
  if ((status = a->methods->RecCount(a, &count))) return Done(status);
  Item updated{};
  if ((status = a->methods->Info(a, DBI_LastUpdate, &updated))) return Done(status);
  char date[16] = {};
  // When the driver gives no date, n is 0 and the line shows its label alone.
  const uint32_t n = updated.type == TY_DATE ? DateToText(date, updated.v.i) : 0;
  char line[160];
  Show(std::string(MessageText(Msg::StructureOf)) + path);
  std::snprintf(line, sizeof line, "%s%ld", MessageText(Msg::RecordCount), static_cast<long>(count));
  Show(line);
  Show(std::string(MessageText(Msg::LastUpdate)) + std::string(date, n));
  Show(MessageText(Msg::StructureHeading));
  uint32_t total = 1;  // the deletion flag
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    const bool decimals = c.type == 'N';
    std::snprintf(line, sizeof line, "%5u  %-10s  %-10s %5u", static_cast<unsigned>(i + 1), c.name.c_str(),
                  TypeName(c.type), c.length);
    // Copied because `line` is about to be reused for the decimals, which only numeric fields
    // show.
    std::string l = line;
    if (decimals) {
      std::snprintf(line, sizeof line, "    %3u", c.decimals);
      l += line;
    }
    Show(l);
    total += c.length;
  }
  // Right-aligned in 20 places. Two fields of widths 10 and 8 total 19, as the count started at 1.
  std::snprintf(line, sizeof line, "%s%*u", MessageText(Msg::StructureTotal), 20, total);
  Show(line);
  return 0;
}

// __DBCREATE is a separate function from the DBCREATE that it calls by name.
constexpr NativeDef kNatives[] = {
    {"__DBCOPYSTRUCT", DBCOPYSTRUCT},
    {"__DBCOPYXSTRUCT", DBCOPYXSTRUCT},
    {"__DBCREATE", DBCREATE_FROM},
    {"__DBSTRUCTSHOW", DBSTRUCTSHOW},
};

}  // namespace

// The span refers to a constant with static lifetime, so it stays valid after the call;
// RddLanguageNatives copies its entries into the joined list.
std::span<const NativeDef> RddStructNatives() { return kNatives; }

}  // namespace xrt
