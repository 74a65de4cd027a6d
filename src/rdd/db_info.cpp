// Functions about the current table that programs call by their usual
// names (AFIELDS, DBF), the block texts behind FIELDBLOCK, FIELDWBLOCK and
// MEMVARBLOCK, and DISPLAY STATUS.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/array.h"
#include "core/sets.h"
#include "core/stack.h"
#include "platform/notice.h"
#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "rtl/messages.h"
#include "rtl/settings.h"

namespace xrt {
namespace {

// AFIELDS([aNames], [aTypes], [aWidths], [aDecimals]): fills each array
// given with the current table's field names, type letters, widths and
// decimals, as far as the shortest of them and the fields go; answers how
// many were filled (0 without a table or without an array).
uint16_t AFIELDS() {
  WorkArea* a = CurrentArea();
  uint32_t n = a ? a->fieldCount : 0;
  bool any = false;
  for (int p = 1; p <= 4; ++p) {
    const Item* list = ParamRef(p);
    if (list->type != TY_ARRAY) continue;
    any = true;
    n = std::min(n, ArrayLength(*list));
  }
  if (!any) n = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    for (uint16_t what = 1; what <= 4; ++what) {
      const Item* list = ParamRef(what);
      if (list->type != TY_ARRAY) continue;
      HeldItem v(nullptr);
      if (a->methods->FieldInfo(a, static_cast<uint16_t>(i), what, v.get()) == kUnwind) return kUnwind;
      *ArrayAt(*list, i) = *v.get();
    }
  }
  ReturnLong(static_cast<int32_t>(n));
  return 0;
}

// DBF(): the alias of the current area; "" when none is in use.
uint16_t DBF() {
  char name[64] = "";
  if (WorkArea* a = CurrentArea()) (void)a->methods->Alias(a, name);
  ReturnString(name, static_cast<uint32_t>(std::strlen(name)));
  return 0;
}

bool IsName(const std::string& s) {
  if (s.empty() || s.size() > 58) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// __BLOCKTEXT(cName, cAlias | nArea): the text of a block that reads the
// variable (called with NIL) or assigns it (called with a value): cAlias
// "FIELD" or "M", or the area number. A name that is not a plain name, or
// an area outside 1-255, gives "NIL", so that no text given by a program
// becomes code.
uint16_t BLOCKTEXT() {
  const Item* n = ParamRef(1);
  std::string name = n->IsString() ? std::string(StringBytes(*n), n->StringLength()) : std::string();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  name.erase(0, std::min(name.size(), name.find_first_not_of(' ')));
  std::string where;
  const Item* w = ParamRef(2);
  if (w->IsString()) {
    where.assign(StringBytes(*w), w->StringLength());
    if (where != "FIELD" && where != "M") where.clear();
  } else if (w->type == TY_INTEGER || w->type == TY_DOUBLE) {
    const int32_t area = IntOf(*w);
    if (area >= 1 && area <= 255) {
      where.assign(1, '(');
      where += std::to_string(area);
      where += ')';
    }
  }
  std::string text = "NIL";
  if (IsName(name) && !where.empty()) {
    const std::string v = where + "->" + name;
    text = "{|x| IIF(x == NIL, " + v + ", " + v + " := x)}";
  }
  ReturnString(text.data(), static_cast<uint32_t>(text.size()));
  return 0;
}

void Show(const std::string& line) {
  if (listLine) listLine(line.data(), line.size());
  else platform::ShowNotice("QOUT", line.data(), line.size(), platform::kStyleOk);
}

std::string Text(const Item& v) {
  return v.IsString() ? std::string(StringBytes(v), v.StringLength()) : std::string();
}

// __DBSTATUS(): DISPLAY STATUS: each area in use (its number, alias, file,
// driver, the current one marked "=>"), then the folder settings.
uint16_t DBSTATUS() {
  for (unsigned n = 1; n < kAreaCount; ++n) {
    WorkArea* a = AreaAt(n);
    if (!a) continue;
    char alias[64] = "", driver[64] = "";
    (void)a->methods->Alias(a, alias);
    (void)a->methods->SysName(a, driver);
    HeldItem v(nullptr);
    if (a->methods->Info(a, DBI_FullName, v.get()) == kUnwind) return kUnwind;
    char line[320];
    std::snprintf(line, sizeof line, "%s%3u  %-10s %s (%s)", n == areas.current ? "=>" : "  ", n, alias,
                  Text(*v.get()).c_str(), driver);
    Show(line);
  }
  Show(std::string(MessageText(Msg::StatusPath)) + SetTextOf(SET_PATH));
  Show(std::string(MessageText(Msg::StatusDefault)) + SetTextOf(SET_DEFAULT));
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"AFIELDS", AFIELDS},
    {"DBF", DBF},
    {"__BLOCKTEXT", BLOCKTEXT},
    {"__DBSTATUS", DBSTATUS},
};

}  // namespace

std::span<const NativeDef> RddInfoNatives() { return kNatives; }

}  // namespace xrt
