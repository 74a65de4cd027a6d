// Day numbers, calendar parts, storage keys, display texts under the date
// format, reading dates back (with the epoch window) and the settings hooks.
#include "rtl/dates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine.h"
#include "platform/clock.h"
#include "rtl/extend.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {
namespace {

// Day numbers run as Julian day numbers do. The two constants lie 34698 days apart: 95 years of
// 365 days plus the 23 leap days from 1908 to 1996.
constexpr int32_t kJan1st2000 = 2451545;
constexpr int32_t kJan1st1905 = 2416847;

// Keeps the date layer's state and the settings of a test to itself.
class Dates : public ::testing::Test {
 protected:
  // Both globals are saved, but only the date state is reset; the settings keep their values until
  // a test changes them. TearDown puts both back, so an epoch written by UseEpoch does not reach
  // later tests.
  void SetUp() override {
    savedSets_ = sets;
    savedDates_ = dates;
    dates = DateState{};
  }
  void TearDown() override {
    sets = savedSets_;
    dates = savedDates_;
  }
  // Writing the setting is not enough: DatesStart has to run afterwards for the date layer to take
  // the epoch over.
  static void UseEpoch(uint16_t epoch) {
    sets.number[SET_EPOCH] = epoch;
    DatesStart();
  }
  // A failed assertion here leaves this helper, not the test that called it.
  static void UseFormat(const char* format) { ASSERT_TRUE(SetDateFormat(format)); }

 private:
  SetValues savedSets_;
  DateState savedDates_;
};

std::string ShowDate(int32_t n) {
  char out[kDateFormatMax];
  // DateToText fills the buffer while the constructor's arguments are evaluated, so the characters
  // are in place before the string copies them. The answered length bounds the copy, and no NUL is
  // needed.
  return std::string(out, DateToText(out, n));
}

int32_t ReadDate(const std::string& text) { return TextToDate(text.data(), static_cast<uint32_t>(text.size())); }

TEST_F(Dates, DayNumberCases) {
  struct Case {
    const char* id;
    int d, m, y;
    int32_t expected;
  };
  // An impossible date answers 0, the empty date. A year from 1 to 99 has the epoch added, so 5
  // becomes 1905 under the default 1900, but year 0 is refused. The row for 29 February 2004
  // counts four years of 365 days, one day for the leap year 2000, then 31 + 28 days.
  const Case kCases[] = {
      {"reference-day", 1, 1, 2000, kJan1st2000},
      {"leap-day-2000", 29, 2, 2000, kJan1st2000 + 31 + 28},
      {"no-leap-day-1900", 29, 2, 1900, 0},
      {"no-leap-day-2100", 29, 2, 2100, 0},
      {"leap-day-2004", 29, 2, 2004, kJan1st2000 + 4 * 365 + 1 + 31 + 28},
      {"year-below-100-gets-epoch", 1, 1, 5, kJan1st1905},
      {"first-day-of-march", 1, 3, 2000, kJan1st2000 + 31 + 29},
      {"day-31-of-april", 31, 4, 2020, 0},
      {"day-32", 32, 1, 2000, 0},
      {"day-zero", 0, 1, 2000, 0},
      {"month-zero", 1, 0, 2000, 0},
      {"month-13", 1, 13, 2000, 0},
      {"year-zero", 1, 1, 0, 0},
      {"year-3000", 1, 1, 3000, 0},
      {"negative-day", -1, 1, 2000, 0},
      {"negative-month", 1, -1, 2000, 0},
      {"negative-year", 1, 1, -5, 0},
      {"last-day-accepted", 31, 12, 2999, DayNumber(1, 1, 2999) + 364},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DayNumber(c.d, c.m, c.y), c.expected);
  }
}

// Every day from the year 100 to the year 2999 converts to its parts and
// back, follows the day before it in the calendar and in the week.
TEST_F(Dates, DatePartsInvertsDayNumberOnEveryDay) {
  // The range starts at the year 100 because DayNumber adds the epoch to smaller years, and the
  // way back would then not meet the same number.
  int32_t first = DayNumber(1, 1, 100), last = DayNumber(31, 12, 2999);
  // Taken from the number, not from a written date: DayNumber(31, 12, 99) would mean 1999.
  CalendarDate before = DateParts(first - 1);
  for (int32_t n = first; n <= last; ++n) {
    CalendarDate p = DateParts(n);
    ASSERT_EQ(DayNumber(p.day, p.month, p.year), n) << n;
    bool nextDay = p.day == before.day + 1 && p.month == before.month && p.year == before.year;
    // The first of a month may follow in the same year, or be January of the next year.
    bool nextMonth = p.day == 1 && (p.month == before.month + 1 || (p.month == 1 && p.year == before.year + 1));
    ASSERT_TRUE(nextDay || nextMonth) << n;
    // Weekdays run from 1, Sunday, to 7, Saturday: 7 % 7 + 1 gives 1 and 3 % 7 + 1 gives 4.
    ASSERT_EQ(p.dayOfWeek, before.dayOfWeek % 7 + 1) << n;
    before = p;
  }
}

TEST_F(Dates, DatePartsCases) {
  struct Case {
    const char* id;
    int32_t n;
    CalendarDate expected;
  };
  // Day 59 after 1 January 2000 is 29 February; 59 leaves 3 when divided by 7, so Saturday moves
  // on to Tuesday, weekday 3. Zero and negative numbers give parts that are all 0.
  const Case kCases[] = {
      {"saturday-29-march-2014", DayNumber(29, 3, 2014), {29, 3, 2014, 7}},
      {"saturday-1-january-2000", kJan1st2000, {1, 1, 2000, 7}},
      {"tuesday-29-february-2000", kJan1st2000 + 59, {29, 2, 2000, 3}},
      {"empty-date", 0, {0, 0, 0, 0}},
      {"negative", -5, {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    CalendarDate p = DateParts(c.n);
    EXPECT_EQ(p.day, c.expected.day);
    EXPECT_EQ(p.month, c.expected.month);
    EXPECT_EQ(p.year, c.expected.year);
    EXPECT_EQ(p.dayOfWeek, c.expected.dayOfWeek);
  }
  EXPECT_STREQ(DayName(DateParts(DayNumber(29, 3, 2014)).dayOfWeek), "S\xE1" "bado");
}

TEST_F(Dates, StorageKeys) {
  struct Case {
    const char* id;
    int32_t n;
    std::string key;
  };
  const Case kCases[] = {
      {"reference-day", kJan1st2000, "20000101"},
      {"christmas-1999", DayNumber(25, 12, 1999), "19991225"},
      {"empty", 0, "        "},
      {"negative", -1, "        "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // A key is exactly 8 characters without a NUL, so it is read with its length.
    char key[8];
    DateToKey(c.n, key);
    EXPECT_EQ(std::string(key, 8), c.key);
    // A negative number is stored as blanks like the empty date, so it reads back as 0 and not as
    // itself.
    EXPECT_EQ(KeyToDate(key, 8), c.n > 0 ? c.n : 0);
  }
  struct Read {
    const char* id;
    const char* text;
    int32_t expected;
  };
  // Fewer than 8 characters give the empty date, and characters past the eighth are ignored.
  const Read kReads[] = {
      {"blanks", "        ", 0},
      {"too-short", "2000010", 0},
      {"longer-text-reads-8", "20000101XYZ", kJan1st2000},
      {"not-a-date", "20000230", 0},
      {"letters", "2000ab01", 0},
      {"year-zero", "00000101", 0},
  };
  for (const Read& r : kReads) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(KeyToDate(r.text, static_cast<uint32_t>(std::strlen(r.text))), r.expected);
  }
}

TEST_F(Dates, DateToTextFollowsTheFormat) {
  struct Case {
    const char* id;
    const char* format;  // null: the default
    int32_t n;
    std::string expected;
  };
  int32_t christmas = DayNumber(25, 12, 1999);
  // The first run of d, m or y is replaced and a later run of the same letter stays as upper-case
  // text, so "dd-dd" shows "25-DD". An empty date puts blanks in place of the digits and keeps the
  // separators, so its width equals that of a filled date.
  const Case kCases[] = {
      {"default", nullptr, christmas, "12/25/99"},
      {"default-empty", nullptr, 0, "  /  /  "},
      {"four-digit-year", "dd.mm.yyyy", christmas, "25.12.1999"},
      {"four-digit-year-empty", "dd.mm.yyyy", 0, "  .  .    "},
      {"year-first", "yyyy-mm-dd", DayNumber(5, 1, 2004), "2004-01-05"},
      {"two-digit-year-of-2005", "dd/mm/yy", DayNumber(5, 1, 2005), "05/01/05"},
      {"no-separators", "ddmmyy", christmas, "251299"},
      {"no-day", "mm/yyyy", christmas, "12/1999"},
      {"only-first-of-a-kind", "dd-dd", christmas, "25-DD"},
      {"other-letters-kept", "dd de mm", christmas, "25 DE 12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // Rows without a format expect the default, which the row before may have replaced.
    dates = DateState{};
    if (c.format) UseFormat(c.format);
    EXPECT_EQ(ShowDate(c.n), c.expected);
  }
}

TEST_F(Dates, SetDateFormatCases) {
  EXPECT_FALSE(SetDateFormat(nullptr));
  EXPECT_STREQ(dates.format, "MM/DD/YY");
  struct Case {
    const char* id;
    const char* text;
    const char* format;
  };
  // The rows build on each other: the empty text must leave the format that the first row set. It
  // still answers true, while a null pointer answers false.
  const Case kCases[] = {
      {"upper-cased", "dd.mm.yyyy", "DD.MM.YYYY"},
      {"empty-changes-nothing", "", "DD.MM.YYYY"},
      {"cut-to-10", "yyyy/mm/dd hh", "YYYY/MM/DD"},
      {"collation-upper-case", "d\xED" "a mm", "D\xCD" "A MM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(SetDateFormat(c.text));
    EXPECT_STREQ(dates.format, c.format);
    EXPECT_EQ(dates.formatLength, std::strlen(c.format));
  }
}

TEST_F(Dates, TextToDateCases) {
  struct Case {
    const char* id;
    const char* format;
    uint16_t epoch;
    std::string text;
    int d, m, y;  // all 0: the empty date
  };
  // The order of the numbers comes from the format, not from the text. With an 8-character format
  // a two-digit year falls in the hundred years from the epoch: under 1950, 50 stays 1950 and 49
  // becomes 2049. A 10-character format has no such window and adds the epoch, so 04 becomes 1954.
  const Case kCases[] = {
      {"dotted", "dd.mm.yyyy", 1900, "05.11.2004", 5, 11, 2004},
      {"repeated-separators", "dd.mm.yyyy", 1900, "5..11.2004", 5, 11, 2004},
      {"long-format-no-window", "dd.mm.yyyy", 1900, "5/11/04", 5, 11, 1904},
      {"long-format-epoch-added", "dd.mm.yyyy", 1950, "5.11.04", 5, 11, 1954},
      {"default-format", "mm/dd/yy", 1900, "12/25/99", 25, 12, 1999},
      {"default-epoch-window", "mm/dd/yy", 1900, "01/02/05", 2, 1, 1905},
      {"window-after-epoch-year", "mm/dd/yy", 1950, "01/02/05", 2, 1, 2005},
      {"window-at-epoch-year", "mm/dd/yy", 1950, "01/02/50", 2, 1, 1950},
      {"window-before-epoch-year", "mm/dd/yy", 1950, "01/02/49", 2, 1, 2049},
      {"window-late-year", "mm/dd/yy", 1950, "01/02/75", 2, 1, 1975},
      {"window-year-zero", "mm/dd/yy", 2000, "01/02/00", 2, 1, 2000},
      {"window-other-8-character-format", "yy-mm-dd", 1950, "30-06-01", 1, 6, 2030},
      {"four-digit-year-not-windowed", "mm/dd/yy", 1950, "01/02/1975", 2, 1, 1975},
      {"year-first-10", "yyyy/mm/dd", 1900, "2004/11/05", 5, 11, 2004},
      {"blanks-skipped", "mm/dd/yy", 1900, " 1/ 2/99", 2, 1, 1999},
      {"any-separator", "mm/dd/yy", 1900, "1-2x99", 2, 1, 1999},
      {"fourth-number-ignored", "mm/dd/yy", 1900, "01/02/99/77", 2, 1, 1999},
      {"lower-case-format", "dd/mm/yy", 1900, "02/01/99", 2, 1, 1999},
      {"empty-text", "mm/dd/yy", 1900, "  /  /  ", 0, 0, 0},
      {"no-text", "mm/dd/yy", 1900, "", 0, 0, 0},
      {"invalid-day", "mm/dd/yy", 1900, "02/30/99", 0, 0, 0},
      {"invalid-month", "mm/dd/yy", 1900, "13/01/99", 0, 0, 0},
      {"format-without-day", "mm/yyyy", 1900, "11/2004", 0, 0, 0},
      {"year-past-16-bits", "mm/dd/yyyy", 1900, "01/02/99999", 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    UseEpoch(c.epoch);
    // Set after the epoch, so that the row's format is in force for the reading whatever
    // DatesStart leaves there.
    UseFormat(c.format);
    // The rows give full years, so DayNumber adds no epoch to the expected side.
    EXPECT_EQ(ReadDate(c.text), c.y ? DayNumber(c.d, c.m, c.y) : 0);
  }
}

TEST_F(Dates, NamesCases) {
  struct Case {
    int index;
    const char* day;
    const char* month;
  };
  // One index is tried on both lists: days end at 7 and months at 12. Outside its range a list
  // answers an empty string, not a null pointer.
  const Case kCases[] = {
      {-1, "", ""},          {0, "", ""},           {1, "Domingo", "Enero"},
      {2, "Lunes", "Febrero"}, {3, "Martes", "Marzo"}, {4, "Mi\xE9rcoles", "Abril"},
      {5, "Jueves", "Mayo"}, {6, "Viernes", "Junio"}, {7, "S\xE1" "bado", "Julio"},
      {8, "", "Agosto"},     {9, "", "Septiembre"},  {10, "", "Octubre"},
      {11, "", "Noviembre"}, {12, "", "Diciembre"}, {13, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_STREQ(DayName(c.index), c.day);
    EXPECT_STREQ(MonthName(c.index), c.month);
  }
}

TEST_F(Dates, TodayIsTheLocalDate) {
  platform::LocalTime now = platform::GetLocalTime();
  // Read after the clock, so this can be a day ahead of it but not behind, which is why the
  // correction below steps back.
  int32_t today = Today();
  CalendarDate p = DateParts(today);
  // Allow the clock to pass midnight between the two readings.
  if (p.day != now.day) p = DateParts(today - 1);
  EXPECT_EQ(p.day, now.day);
  EXPECT_EQ(p.month, now.month);
  EXPECT_EQ(p.year, now.year);
}

TEST_F(Dates, ItemToTextOfADate) {
  Item date{};
  date.type = TY_DATE;
  date.v.i = DayNumber(25, 12, 1999);
  Text t = ItemToText(date, false);
  EXPECT_EQ(std::string(t.text, t.length), "12/25/99");
  UseFormat("yyyy.mm.dd");
  t = ItemToText(date, false);
  EXPECT_EQ(std::string(t.text, t.length), "1999.12.25");
  date.v.i = 0;
  t = ItemToText(date, false);
  EXPECT_EQ(std::string(t.text, t.length), "    .  .  ");
}

// The SET function hands date formats and epochs to the date layer.
class DateSettings : public test::MachineTest {
 protected:
  // Calls SET as a program would. Call must answer 0, and the function's result is then found in
  // the return slot.
  Item Set(std::vector<Item> args) {
    EXPECT_EQ(Call("SET", args), 0);
    return ReturnSlot();
  }
};

TEST_F(DateSettings, SetReachesTheDateLayer) {
  Start({"proc MAIN\n endproc\nend\n"});
  EXPECT_STREQ(dates.format, "MM/DD/YY");
  EXPECT_EQ(dates.epoch, 1900);

  // Setting 4 is the date format and setting 5, used further down, is the epoch.
  Set({test::Int(4), test::Str("dd.mm.yyyy")});
  EXPECT_EQ(ShowDate(DayNumber(25, 12, 1999)), "25.12.1999");
  Set({test::Int(4), test::Str("")});
  EXPECT_STREQ(dates.format, "DD.MM.YYYY");
  Set({test::Int(4), test::Str("yyyy/mm/dd hh:mm")});  // SET passes 12, the layer keeps 10
  EXPECT_STREQ(dates.format, "YYYY/MM/DD");

  // Back to an 8-character format, because the window checked at the end does not apply to the
  // 10-character one: with epoch 1950, year 05 lies below 50 and becomes 2005.
  Set({test::Int(4), test::Str("mm/dd/yy")});
  Set({test::Int(5), test::Int(1950)});
  EXPECT_EQ(dates.epoch, 1950);
  EXPECT_EQ(dates.epochMod100, 50);
  EXPECT_EQ(ReadDate("01/02/05"), DayNumber(2, 1, 2005));
}

TEST_F(DateSettings, AStartTakesTheDefaultsAgain) {
  // The test above ends with the epoch 1950 in force, so when both run in one process in this
  // order, 1900 here shows that a start drops the earlier setting.
  Start({"proc MAIN\n endproc\nend\n"});
  EXPECT_STREQ(dates.format, "MM/DD/YY");
  EXPECT_EQ(dates.epoch, 1900);
  EXPECT_EQ(ShowDate(0), "  /  /  ");
}

}  // namespace
}  // namespace xrt
