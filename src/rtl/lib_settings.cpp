// The settings that have no SET number: SET CENTURY, which rewrites the
// date format's year, and the dot-prompt switches (SET TALK, SET SAFETY
// ...), kept by name.
#include <cstring>
#include <string>

#include "core/sets.h"
#include "platform/codepage.h"
#include "core/stack.h"
#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/lang.h"
#include "rtl/library.h"
#include "rtl/settings.h"

namespace xrt {
namespace {

// A switch's new value: a logical as it is, a string "ON"/"OFF" in any
// case; anything else (NIL, a missing argument) changes nothing.
bool SwitchValue(const Item* v, bool& on) {
  if (v->type == TY_LOGICAL) {
    on = v->v.i != 0;
    return true;
  }
  if (IsTextItem(v)) {
    std::string s(StringBytes(*v), v->StringLength());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s.erase(0, s.find_first_not_of(' '));
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    on = s == "ON";
    return on || s == "OFF";
  }
  return false;
}

struct OptionSlot {
  const char* name;
  LangOption option;
};
constexpr OptionSlot kOptions[] = {
    {"TALK", LangOption::Talk},     {"HEADING", LangOption::Heading}, {"SAFETY", LangOption::Safety},
    {"STATUS", LangOption::Status}, {"ECHO", LangOption::Echo},       {"STEP", LangOption::Step},
    {"MENU", LangOption::Menu},     {"HELP", LangOption::Help},       {"CARRY", LangOption::Carry},
    {"DOHISTORY", LangOption::DoHistory}, {"CLOCK", LangOption::Clock}, {"TRACE", LangOption::Trace},
};

// SET CENTURY's state: the named date formats of SET DATE follow it.
bool centuryWanted = false;

// __SETCENTURY([lOn | "ON" | "OFF"]): answers whether the date format shows
// four-digit years; a new value widens "yy" to "yyyy" or narrows it back,
// and the date formats SET DATE names later follow it.
uint16_t __SETCENTURY() {
  std::string format = SetTextOf(SET_DATEFORMAT);
  const bool was = CenturyOn(format);
  bool on = false;
  ReturnLogical(was);
  if (!SwitchValue(ParamValue(1), on)) return 0;
  centuryWanted = on;
  if (on == was) return 0;
  const std::string next = WithCentury(format, on);
  if (next.size() > kDateFormatMax || !SetDateFormat(next.c_str())) return 0;
  SetText(SET_DATEFORMAT, next.data(), static_cast<uint32_t>(next.size()));
  return 0;
}

// __DATEFORMAT(cFormat): a date format SET DATE names, with four-digit
// years while SET CENTURY is on.
uint16_t __DATEFORMAT() {
  const Item* v = ParamValue(1);
  if (!IsTextItem(v)) return ArgError(kSubSetOption);
  const std::string format(StringBytes(*v), v->StringLength());
  const std::string out = centuryWanted ? WithCentury(format, true) : format;
  PushStringCopy(out.data(), static_cast<uint32_t>(out.size()));
  Pop();
  return 0;
}

// __SETOPTION(cName [, lOn | "ON" | "OFF"]): the switch's value before the
// change; an unknown name answers NIL and is kept nowhere.
uint16_t __SETOPTION() {
  const Item* name = ParamValue(1);
  if (!IsTextItem(name)) return ArgError(kSubSetOption);
  const std::string n(StringBytes(*name), name->StringLength());
  for (const OptionSlot& o : kOptions) {
    if (strcasecmp(n.c_str(), o.name) != 0) continue;
    bool& value = langOptions.on[static_cast<size_t>(o.option)];
    ReturnLogical(value);
    bool on = false;
    if (SwitchValue(ParamValue(2), on)) value = on;
    return 0;
  }
  ReturnNil();
  return 0;
}

// SETCODEPAGE([nCodePage]): the program's code page; a known one given
// becomes it (for the texts and tables that follow: tables already open
// keep how they were opened). An unknown number is the argument error.
uint16_t SETCODEPAGE() {
  const uint16_t old = platform::ProgramCodePage();
  const Item* v = ParamValue(1);
  if (v->type != TY_NIL) {
    if (!IsNumberItem(v) || !platform::SetProgramCodePage(static_cast<uint16_t>(IntParam(1, 0))))
      return ArgError(kSubCodePage);
    UseCodePageCollation(platform::ProgramCodePage());
  }
  ReturnInteger(old);
  return 0;
}

// SETTRANSLATE([lOn | "ON" | "OFF"]): whether tables that record another
// code page are translated (.T., the default) or opened raw.
uint16_t SETTRANSLATE() {
  const bool was = platform::TableTranslation();
  bool on = false;
  if (SwitchValue(ParamValue(1), on)) platform::SetTableTranslation(on);
  ReturnLogical(was);
  return 0;
}

// The format procedure of SET FORMAT TO, as a block; null while none is set.
Item* formatBlock = nullptr;

// __SETFORMAT([bFormat]): answers the block of SET FORMAT TO (NIL when none);
// given a block it becomes the format, given NIL there is none. READ runs
// the format's block before it reads the GETs.
uint16_t __SETFORMAT() {
  const Item old = formatBlock ? *formatBlock : Item{};
  HeldItem keep(&old);
  if (ParamCount() >= 1) {
    const Item* v = ParamValue(1);
    if (v->type != TY_BLOCK && v->type != TY_NIL) return ArgError(kSubSetOption);
    if (formatBlock) ReleaseHeldItem(formatBlock);
    formatBlock = v->type == TY_BLOCK ? HoldItem(v) : nullptr;
  }
  ReturnItem(*keep.get());
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"__SETFORMAT", __SETFORMAT},
    {"__DATEFORMAT", __DATEFORMAT},
    {"SETCODEPAGE", SETCODEPAGE},
    {"SETTRANSLATE", SETTRANSLATE},
    {"__SETCENTURY", __SETCENTURY},
    {"__SETOPTION", __SETOPTION},
};

}  // namespace

bool CenturyOn(const std::string& format) {
  size_t run = 0;
  for (char c : format) {
    run = (c == 'y' || c == 'Y') ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

std::string WithCentury(const std::string& format, bool on) {
  std::string out;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != 'y' && format[i] != 'Y') {
      out += format[i++];
      continue;
    }
    size_t j = i;
    while (j < format.size() && (format[j] == 'y' || format[j] == 'Y')) ++j;
    const char y = format[i];
    out.append(on ? std::max<size_t>(j - i, 4) : (j - i >= 4 ? 2 : j - i), y);
    i = j;
  }
  return out;
}

void ResetLangOptions() {
  langOptions = LangOptions{};
  formatBlock = nullptr;  // the pool that held it starts afresh with the machine
  centuryWanted = false;
}

std::span<const NativeDef> SettingNatives() { return kNatives; }

}  // namespace xrt
