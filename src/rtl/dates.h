#pragma once
// Dates as Julian day numbers; 0 is the empty date.
#include <cstdint>

namespace xrt {

struct CalendarDate {
  uint16_t day, month, year, dayOfWeek;  // dayOfWeek 1 = Sunday
};

// Longest date format, and so the longest display text of a date.
inline constexpr uint32_t kDateFormatMax = 10;

// The date layer's state: its upper-cased copy of the date format
// (setting 4) and the epoch values (setting 5).
struct DateState {
  char format[kDateFormatMax + 1] = "MM/DD/YY";  // NUL-terminated
  uint16_t formatLength = 8;
  uint16_t epoch = 1900;
  uint16_t epochMod100 = 0;
};
inline DateState dates;

// Hooks the date layer into the settings (date format and epoch) at start,
// taking over their current values.
void DatesStart();

// The day number of a calendar date, or 0 when invalid. A year below 100
// gets the epoch (setting 5) added.
int32_t DayNumber(int day, int month, int year);
CalendarDate DateParts(int32_t n);
// 8 characters YYYYMMDD (no NUL), or 8 blanks for 0 or less.
void DateToKey(int32_t n, char* out);
// YYYYMMDD to a day number; shorter than 8 characters gives 0.
int32_t KeyToDate(const char* text, uint32_t length);

// The display text of a date in the current format (DTOC): as many
// characters as the format, written to out (no NUL); answers that length.
// The empty date shows blanks where the day, month and year go.
uint32_t DateToText(char* out, int32_t n);
// A text read in the order of the current format's D, M and Y (CTOD);
// anything that is not a valid date gives 0.
int32_t TextToDate(const char* text, uint32_t length);
// Today's local date.
int32_t Today();
// Day names 1 (Sunday) to 7, month names 1 to 12; "" for any other index.
const char* DayName(int index);
const char* MonthName(int index);
// Offers a new date format: null is refused, "" is accepted and changes
// nothing, anything else is cut to 10 characters, upper-cased and used.
bool SetDateFormat(const char* text);

}  // namespace xrt
