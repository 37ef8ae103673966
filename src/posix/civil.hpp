// Days and civil dates of the proleptic Gregorian calendar, counted from 1970-01-01, for the
// zone code: the date arithmetic of Howard Hinnant's days_from_civil and civil_from_days.
#pragma once

#include <cstdint>

struct CivilDate {
  std::int64_t year;
  std::int32_t month;  // 1 to 12
  std::int32_t day;    // 1 to 31
};

inline constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Floor division and its remainder, from 0 to divisor - 1, for a positive divisor.
constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}
constexpr std::int64_t floor_mod(std::int64_t value, std::int64_t divisor) {
  return value - floor_div(value, divisor) * divisor;
}

constexpr bool is_leap_year(std::int64_t year) {
  return floor_mod(year, 4) == 0 && (floor_mod(year, 100) != 0 || floor_mod(year, 400) == 0);
}

constexpr std::int32_t days_in_month(std::int64_t year, std::int32_t month) {
  constexpr std::int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// The day number of a date, 0 for 1970-01-01.  Defined for |year| below 2^53 (every
// intermediate stays below 2^63); month 1 to 12, day 1 to 31.
constexpr std::int64_t days_from_civil(std::int64_t year, std::int32_t month, std::int32_t day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t year_of_era = y - era * 400;                               // 0 to 399
  const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;      // 0 to 11
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;  // 0 to 365
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;  // 0 to 146096
  return era * 146097 + day_of_era - 719468;
}

// The date of a day number; defined for |days| below 2^60.
constexpr CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;  // 0 to 146096
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // 0-399
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // 0 to 365
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;           // 0 to 11
  const auto day = static_cast<std::int32_t>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const auto month = static_cast<std::int32_t>(month_from_march < 10 ? month_from_march + 3
                                                                     : month_from_march - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 for Sunday to 6 for Saturday; 1970-01-01 was a Thursday.
constexpr std::int32_t weekday_from_days(std::int64_t days) {
  return static_cast<std::int32_t>(floor_mod(days + 4, 7));
}
