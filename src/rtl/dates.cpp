/*
 * Converts dates between day numbers, calendar parts, eight-character keys and formatted text. A
 * day number of 0 stands for a blank or invalid date. DayNumber and DateParts hold the arithmetic,
 * and the key and text routines go through them. The format and the epoch live in the shared dates
 * state, which DatesStart fills from sets, so it has to run before text is converted.
 */
#include "rtl/dates.h"
#include "rtl/messages.h"

#include <cstring>

#include "platform/clock.h"
#include "rtl/collate.h"
#include "rtl/settings.h"
#include "core/sets.h"

namespace xrt {
namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthLength(int m, int y) {
  if (m == 2) return IsLeapYear(y) ? 29 : 28;
  return m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31;
}

void RefreshEpoch() {
  dates.epoch = sets.number[SET_EPOCH];
  dates.epochMod100 = static_cast<uint16_t>(dates.epoch % 100);
}

// Writes the low `width` decimal digits of v at out.
void WriteDigits(char* out, unsigned v, int width) {
  for (int i = width - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
}

// Replaces the first `pattern` of the format copy in text by the value's
// digits (blanks when blank); answers whether the pattern was there.
bool ReplaceField(char* text, uint32_t length, const char* pattern, unsigned value, bool blank) {
  int width = static_cast<int>(std::strlen(pattern));
  for (uint32_t p = 0; p + width <= length; ++p) {
    if (std::memcmp(text + p, pattern, width) != 0) continue;
    if (blank)
      std::memset(text + p, ' ', width);
    else
      WriteDigits(text + p, value, width);
    return true;
  }
  return false;
}

// The order of day, month and year in the date format: each part's
// position 1-3, or 0 for a part the format lacks.
struct PartOrder {
  int day = 0, month = 0, year = 0;
};

PartOrder OrderOfParts() {
  PartOrder order;
  int next = 1;
  for (uint32_t p = 0; p < dates.formatLength; ++p) {
    int* slot = nullptr;
    switch (UpperChar(static_cast<uint8_t>(dates.format[p]))) {
      case 'D': slot = &order.day; break;
      case 'M': slot = &order.month; break;
      case 'Y': slot = &order.year; break;
      default: break;
    }
    // Only the first letter of a part claims a position, so MM/DD/YY gives month 1, day 2 and year
    // 3.
    if (slot && *slot == 0) *slot = next++;
  }
  return order;
}

// A two-digit year moved into the hundred years that start at the epoch.
int WindowYear(int year) {
  // With epoch 1930 the century is 1900, so year 29 becomes 2029 and year 30 becomes 1930.
  int century = dates.epoch - dates.epochMod100;
  return year < dates.epochMod100 ? year + century + 100 : year + century;
}

}  // namespace

void DatesStart() {
  dates = DateState{};
  sets.acceptDateFormat = SetDateFormat;
  sets.epochChanged = RefreshEpoch;
  RefreshEpoch();
  (void)SetDateFormat(SetTextOf(SET_DATEFORMAT));
}

int32_t DayNumber(int d, int m, int y) {
  // Negative parts (such as those of a key of blanks) are invalid too.
  if (y <= 0 || y >= 3000 || m <= 0 || m >= 13 || d <= 0) return 0;
  if (y < 100) y += dates.epoch;
  if (d > MonthLength(m, y)) return 0;
  // January and February count as the last months of the previous year, which puts the leap day at
  // the end of the counted year. As an example, 1 January 2000 uses yy 1999 and gives 2451545, its
  // Julian day number.
  int yy = m < 3 ? y - 1 : y;
  return (1461 * yy + 7012800) / 4 + (367 * m - 734 + (m < 3 ? 4404 : 0)) / 12 + d -
         3 * ((yy + 4900) / 100) / 4 - 32075;
}

CalendarDate DateParts(int32_t n) {
  if (n <= 0) return CalendarDate{0, 0, 0, 0};
  int64_t b = 4 * (int64_t{n} + 68569) / 146097;
  int64_t a = n + 68569 - (146097 * b + 3) / 4;
  int64_t c = 4000 * (a + 1) / 1461001;
  a = a - 1461 * c / 4 + 31;
  int64_t j = 80 * a / 2447;
  int64_t day = a - 2447 * j / 80;
  int64_t l = j / 11;
  int64_t month = j + 2 - 12 * l;
  int64_t year = 100 * (b - 49) + c + l;
  int64_t L = month > 2 ? month + 1 : month + 13;
  int64_t Y = month > 2 ? year : year - 1;
  // Weekdays count from Sunday as 1: for 1 January 2000 this is 2526 % 7 + 1, which is 7, a
  // Saturday.
  int64_t dow = (Y + day + 26 * L / 10 + Y / 4 + Y / 400 - Y / 100 + 6) % 7 + 1;
  return CalendarDate{static_cast<uint16_t>(day), static_cast<uint16_t>(month), static_cast<uint16_t>(year),
                      static_cast<uint16_t>(dow)};
}

void DateToKey(int32_t n, char* out) {
  if (n <= 0) {
    std::memset(out, ' ', 8);
    return;
  }
  CalendarDate p = DateParts(n);
  WriteDigits(out, p.year, 4);
  WriteDigits(out + 4, p.month, 2);
  WriteDigits(out + 6, p.day, 2);
}

int32_t KeyToDate(const char* t, uint32_t length) {
  if (length < 8) return 0;
  auto v = [&](int i) { return t[i] - '0'; };
  // In a key of blanks each character counts as -16, which makes the year -17776, and DayNumber
  // answers 0 for it.
  int year = v(0) * 1000 + v(1) * 100 + v(2) * 10 + v(3);
  return DayNumber(v(6) * 10 + v(7), v(4) * 10 + v(5), year);
}

uint32_t DateToText(char* out, int32_t n) {
  uint32_t length = dates.formatLength;
  std::memcpy(out, dates.format, length);
  CalendarDate p = DateParts(n);
  bool blank = n <= 0;
  ReplaceField(out, length, "DD", p.day, blank);
  ReplaceField(out, length, "MM", p.month, blank);
  // YYYY is tried first because YY would also match its front half; YY receives the last two
  // digits.
  if (!ReplaceField(out, length, "YYYY", p.year, blank)) ReplaceField(out, length, "YY", p.year, blank);
  return length;
}

int32_t TextToDate(const char* text, uint32_t length) {
  PartOrder order = OrderOfParts();
  uint16_t day = 0, month = 0, year = 0;
  bool digitsSinceSeparator = false;
  for (uint32_t p = 0; p < length; ++p) {
    char c = text[p];
    if (c >= '0' && c <= '9') {
      // The part whose counter is 1 takes the digits, and a separator after digits lowers all
      // three counters. Under MM/DD/YY, the text 12/25/95 fills month 12, then day 25, then year
      // 95. Spaces are not separators, and a run of separators counts once.
      uint16_t* part = order.day == 1 ? &day : order.month == 1 ? &month : order.year == 1 ? &year : nullptr;
      if (part) *part = static_cast<uint16_t>(*part * 10 + (c - '0'));
      digitsSinceSeparator = true;
    } else if (c != ' ' && digitsSinceSeparator) {
      --order.day, --order.month, --order.year;
      digitsSinceSeparator = false;
    }
  }
  int y = year;
  // A format such as MM/DD/YY has length 8; with epoch 1930 its year 95 becomes 1995.
  if (y < 100 && dates.formatLength == 8) y = WindowYear(y);
  return DayNumber(day, month, y);
}

int32_t Today() {
  platform::LocalTime now = platform::GetLocalTime();
  return DayNumber(now.day, now.month, now.year);
}

const char* DayName(int index) { return DayText(index); }

const char* MonthName(int index) { return MonthText(index); }

bool SetDateFormat(const char* text) {
  if (!text) return false;
  uint32_t length = static_cast<uint32_t>(strnlen(text, kDateFormatMax));
  // An empty format is accepted but leaves the current one in place. Other text is cut at
  // kDateFormatMax and stored in capitals, which DateToText needs to find its patterns.
  if (length == 0) return true;
  UpperCopy(dates.format, text, length);
  dates.format[length] = 0;
  dates.formatLength = static_cast<uint16_t>(length);
  return true;
}

}  // namespace xrt
