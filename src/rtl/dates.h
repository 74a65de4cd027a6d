#pragma once
// Dates as Julian day numbers; 0 is the empty date.
#include <cstdint>

namespace xrt {

struct CalendarDate {
  uint16_t day, month, year, dayOfWeek;  // dayOfWeek 1 = Sunday
};

// Hooks the date layer into the settings (date format and epoch) at start.
void DatesStart();

// The day number of a calendar date, or 0 when invalid. A year below 100
// gets the epoch (setting 5) added.
int32_t DayNumber(int day, int month, int year);
CalendarDate DateParts(int32_t n);
// 8 characters YYYYMMDD (no NUL), or 8 blanks for 0 or less.
void DateToKey(int32_t n, char* out);
// YYYYMMDD to a day number; shorter than 8 characters gives 0.
int32_t KeyToDate(const char* text, uint32_t length);

}  // namespace xrt
