/*
 * Gives tests a clock that moves only as they set it, with the calendar arithmetic behind it. Now
 * steps the stored time through AddSeconds, which goes by way of seconds since 1970 and back to a
 * civil date.
 */
#include "testing/fake_system.h"

#include <cstdio>

namespace velmora::testing {
namespace {

// The civil date of a day number counted from 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(long long days, int* year, int* month, int* day) {
  // Counts from 1 March of year 0, so a leap day falls at the end of a year.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long mp = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2));
}

}  // namespace

LocalTime AddSeconds(const LocalTime& time, long long seconds) {
  const long long total = SecondsBetween(LocalTime{1970, 1, 1, 0, 0, 0}, time) + seconds;
  long long days = total / 86400;
  long long rest = total % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 second becomes day -1,
  // 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  LocalTime out;
  CivilFromDays(days, &out.year, &out.month, &out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

std::string FormatTime(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

LocalTime FakeSystem::Now() {
  ++now_calls_;
  // The caller gets the time before the tick; a tick of 0 holds the clock still.
  const LocalTime read = now;
  now = AddSeconds(now, tick_seconds);
  return read;
}

std::string FakeSystem::LocaleDateTimeText(const LocalTime& time) {
  if (!locale_date_time_text.empty()) return locale_date_time_text;
  return inner_.LocaleDateTimeText(time);
}

}  // namespace velmora::testing
