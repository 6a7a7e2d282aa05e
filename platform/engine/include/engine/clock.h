#pragma once
// Wall-clock time and date. The game reads the date through the world's
// clock so that tests can replace it with a FakeClock.
#include <chrono>
#include <cstdint>

namespace eng {

struct CalendarDate {
  int year = 1970, month = 1, day = 1;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  // Local calendar date of now().
  virtual CalendarDate localDate() const;
  // Seconds since the Unix epoch.
  double unixSeconds() const;
};

class SystemClock final : public WallClock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told to; its calendar is UTC so tests do not
// depend on the machine's time zone.
class FakeClock final : public WallClock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start =
                         std::chrono::system_clock::time_point{
                             std::chrono::seconds{1767225600}})  // 2026-01-01 00:00:00 UTC
      : now_(start) {}
  std::chrono::system_clock::time_point now() const override { return now_; }
  CalendarDate localDate() const override;
  void advance(std::chrono::duration<double> d) {
    now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
  }
  void set(std::chrono::system_clock::time_point t) { now_ = t; }
  // Sets the clock to the given UTC date and time.
  void setDate(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

 private:
  std::chrono::system_clock::time_point now_;
};

}  // namespace eng
