#include "rtl/dates.h"

#include <cstring>

#include "vm/sets.h"

namespace xrt {

void DatesStart() {}

int32_t DayNumber(int d, int m, int y) {
  if (y == 0 || y >= 3000 || m == 0 || m >= 13 || d == 0) return 0;
  if (y < 100) y += sets.number[SET_EPOCH];
  static const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int len = m == 2 && leap ? 29 : kDays[m];
  if (d > len) return 0;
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
  unsigned y = p.year % 10000;
  const unsigned digits[8] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10,
                              p.month / 10u, p.month % 10u, p.day / 10u, p.day % 10u};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + digits[i]);
}

int32_t KeyToDate(const char* t, uint32_t length) {
  if (length < 8) return 0;
  auto v = [&](int i) { return t[i] - '0'; };
  int year = v(0) * 1000 + v(1) * 100 + v(2) * 10 + v(3);
  return DayNumber(v(6) * 10 + v(7), v(4) * 10 + v(5), year);
}

}  // namespace xrt
