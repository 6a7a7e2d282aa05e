/*
 * Turns points in time into calendar fields. The wall clock reports local time, while the fake one
 * holds a settable instant and reads it as UTC, so its dates do not depend on the machine's time
 * zone.
 */
#include "engine/clock.h"

#include <ctime>

namespace eng {
namespace {
CalendarDate fromTm(const std::tm& tm) {
  // std::tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

CalendarDate WallClock::localDate() const {
  std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm tm{};
  localtime_r(&t, &tm);
  return fromTm(tm);
}

double WallClock::unixSeconds() const { return std::chrono::duration<double>(now().time_since_epoch()).count(); }

CalendarDate FakeClock::localDate() const {
  std::time_t t = std::chrono::system_clock::to_time_t(now_);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fromTm(tm);
}

void FakeClock::setDate(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, matching gmtime_r above, and carries overflow: 32 January
  // becomes 1 February.
  now_ = std::chrono::system_clock::from_time_t(timegm(&tm));
}

}  // namespace eng
