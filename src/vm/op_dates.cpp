// Built-in date and time functions compiled as one-byte opcodes.
#include <cstring>

#include "platform/clock.h"
#include "rtl/dates.h"
#include "vm/inline.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Error words: genCode 1, canSubstitute, one argument.
constexpr uint16_t kErrYear = 0x8870;
constexpr uint16_t kErrMonth = 0x8871;
constexpr uint16_t kErrDay = 0x8872;
constexpr uint16_t kErrDow = 0x8873;
constexpr uint16_t kErrCmonth = 0x8874;
constexpr uint16_t kErrCdow = 0x8875;
constexpr uint16_t kErrDtoc = 0x8876;
constexpr uint16_t kErrCtod = 0x8877;
constexpr uint16_t kErrDtos = 0x8878;

enum class Part : uint8_t { Day, Month, Year, DayOfWeek };

// DayOfWeek is served by the default branch, which also gives every path a return value.
uint16_t PartOf(const CalendarDate& c, Part p) {
  switch (p) {
    case Part::Day: return c.day;
    case Part::Month: return c.month;
    case Part::Year: return c.year;
    default: return c.dayOfWeek;
  }
}

// DAY, MONTH, YEAR, DOW: an integer of the given width; 0 for the empty date.
template <Part P, uint16_t Width, uint16_t Err>
uint16_t OpDatePart() {
  // The type is tested before anything is written, so on an error the argument is still intact on
  // the stack.
  Item* a = stack.top;
  if (a->type != TY_DATE) return Err;
  PutInteger(a, PartOf(DateParts(a->v.i), P), Width);
  return 0;
}

// Name turns the number of part P into text, so the two must match: MonthName with Part::Month,
// DayName with Part::DayOfWeek. PutString copies the text before replacing the date.
template <const char* (*Name)(int), Part P, uint16_t Err>
uint16_t OpDateName() {
  Item* a = stack.top;
  if (a->type != TY_DATE) return Err;
  const char* name = Name(PartOf(DateParts(a->v.i), P));
  PutString(a, name, static_cast<uint32_t>(std::strlen(name)));
  return 0;
}

// The text is built in a local buffer first, because its length is known only once DateToText
// returns.
uint16_t OpDtoc() {
  Item* a = stack.top;
  if (a->type != TY_DATE) return kErrDtoc;
  char text[kDateFormatMax];
  uint32_t length = DateToText(text, a->v.i);
  PutString(a, text, length);
  return 0;
}

// The key is exactly 8 characters without a terminator, so the length is passed explicitly.
uint16_t OpDtos() {
  Item* a = stack.top;
  if (a->type != TY_DATE) return kErrDtos;
  char key[8];
  DateToKey(a->v.i, key);
  PutString(a, key, 8);
  return 0;
}

uint16_t OpCtod() {
  Item* a = stack.top;
  if (!IsText(a)) return kErrCtod;
  // The conversion must finish before the Item is retyped: a still refers to the string until
  // then, and v.i overwrites its value.
  int32_t day = TextToDate(StringBytes(*a), a->StringLength());
  a->type = TY_DATE;
  a->v.i = day;
  return 0;
}

uint16_t OpDate() {
  PushDate(Today());
  return 0;
}

// Keeps only the last two digits and pads with a zero: 7 gives "07".
void TwoDigits(char* out, unsigned v) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

uint16_t OpTime() {
  platform::LocalTime t = platform::GetLocalTime();
  // The colons stay at positions 2 and 5 while digits are written at 0, 3 and 6, so 9:05:03
  // becomes "09:05:03".
  char text[8] = {0, 0, ':', 0, 0, ':', 0, 0};
  TwoDigits(text, t.hour);
  TwoDigits(text + 3, t.minute);
  TwoDigits(text + 6, t.second);
  PushNil();  // a collection during the allocation sees a clean top
  PutString(stack.top, text, 8);
  return 0;
}

// Seconds since local midnight with milliseconds as the fraction: 01:02:03.500 gives 3600 + 120 +
// 3 + 0.5 = 3723.5. The 2 sets the Item's decimals; the stored value is not rounded.
uint16_t OpSeconds() {
  platform::LocalTime t = platform::GetLocalTime();
  double s = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
  PutDouble(PushSlot(), s, 2);
  return 0;
}

}  // namespace

// Each instantiation fixes the part, the result width and the error word at compile time, so a
// handler needs no operand from the pcode.
void InstallDateOpcodes() {
  InstallOpcode(OP_DAY, OpDatePart<Part::Day, 3, kErrDay>);
  InstallOpcode(OP_MONTH, OpDatePart<Part::Month, 3, kErrMonth>);
  InstallOpcode(OP_YEAR, OpDatePart<Part::Year, 5, kErrYear>);
  InstallOpcode(OP_DOW, OpDatePart<Part::DayOfWeek, 2, kErrDow>);
  InstallOpcode(OP_CMONTH, OpDateName<MonthName, Part::Month, kErrCmonth>);
  InstallOpcode(OP_CDOW, OpDateName<DayName, Part::DayOfWeek, kErrCdow>);
  InstallOpcode(OP_DTOC, OpDtoc);
  InstallOpcode(OP_DTOS, OpDtos);
  InstallOpcode(OP_CTOD, OpCtod);
  InstallOpcode(OP_DATE, OpDate);
  InstallOpcode(OP_TIME, OpTime);
  InstallOpcode(OP_SECONDS, OpSeconds);
}

}  // namespace xrt
