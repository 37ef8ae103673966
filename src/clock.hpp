// ClockReading and read_clock: one consistent reading of the local civil date and time, over the
// two clock requests that each platform layer provides.
#pragma once

#include <cstdint>

struct ClockReading {
  std::int16_t year;  // 1 to 32767
  std::int8_t month;  // 1 to 12
  std::int8_t day;    // 1 to 31
  std::uint8_t hour;  // 0 to 23
  std::uint8_t minute;
  std::uint8_t second;  // 0 to 60, a leap second where the clock keeps them
};

// What a platform's two clock requests deliver, before read_clock checks that it fits.
struct ClockDate {
  std::int32_t year;  // a platform whose clock goes further gives the nearest 32-bit value
  std::int32_t month;
  std::int32_t day;
};

struct ClockTime {
  std::int32_t hour;
  std::int32_t minute;
  std::int32_t second;
};

// The two requests behind read_clock: the local civil date, and the local time of day.  Each
// returns nullptr when it filled its argument, or else the system's reason, a text that lasts
// for the run.
const char* request_date(ClockDate& date);
const char* request_time(ClockTime& time);

enum class ClockStatus : std::uint8_t {
  ok,
  date_failed,   // the platform's date request failed
  time_failed,   // the platform's time request failed
  out_of_range,  // a field that ClockReading cannot hold, or a year outside 1 to 32767
  unsettled,     // the day kept changing while the clock was read
};

// A status, and the system's reason where a request failed (nullptr otherwise).
struct ClockOutcome {
  ClockStatus status;
  const char* reason;
};

// Reads the date, then the time of day, then the date again; when the day has changed, the time
// is read again, a bounded number of times.  So the time always belongs to the date it is paired
// with, even when midnight passes between the requests.  On any status but ok, `reading` is
// unspecified.
ClockOutcome read_clock(ClockReading& reading);
