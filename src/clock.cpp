// read_clock over the platform's date and time requests.
#include "clock.hpp"

#include <cstdint>

namespace {

// Midnight can pass once between two date requests; a clock that is being set may move more.
constexpr int MAX_TIME_READS = 3;

bool same_day(const ClockDate& a, const ClockDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool within(std::int32_t v, std::int32_t low, std::int32_t high) { return low <= v && v <= high; }

}  // namespace

ClockOutcome read_clock(ClockReading& reading) {
  ClockDate date{};
  if (const char* reason = request_date(date)) {
    return {ClockStatus::date_failed, reason};
  }
  for (int reads = 0; reads < MAX_TIME_READS; ++reads) {
    ClockTime time{};
    if (const char* reason = request_time(time)) {
      return {ClockStatus::time_failed, reason};
    }
    ClockDate again{};
    if (const char* reason = request_date(again)) {
      return {ClockStatus::date_failed, reason};
    }
    if (!same_day(date, again)) {
      date = again;  // the time may belong to either day: read it again
      continue;
    }
    if (!within(date.year, 1, 32767) || !within(date.month, 1, 12) || !within(date.day, 1, 31) ||
        !within(time.hour, 0, 23) || !within(time.minute, 0, 59) || !within(time.second, 0, 60)) {
      return {ClockStatus::out_of_range, nullptr};
    }
    reading.year = static_cast<std::int16_t>(date.year);
    reading.month = static_cast<std::int8_t>(date.month);
    reading.day = static_cast<std::int8_t>(date.day);
    reading.hour = static_cast<std::uint8_t>(time.hour);
    reading.minute = static_cast<std::uint8_t>(time.minute);
    reading.second = static_cast<std::uint8_t>(time.second);
    return {ClockStatus::ok, nullptr};
  }
  return {ClockStatus::unsettled, nullptr};
}
