// weekday_index: the day of the week of a date, from the program's own day-number formula.
#pragma once

#include <cstdint>

// The formula counts 365 days to the year and 31 to the month, corrects for the shorter months
// after February and for the Gregorian leap days, and reduces the count modulo 7.  Its leap-day
// and month terms were first written as truncated floating-point steps (adjusted year / 4.0,
// trunc((trunc(adjusted year / 100.0) + 1) * 0.75), trunc(month * 0.4 + 2.3)); each of them equals
// the integer quotient used below for every input, so this is the same formula, exactly.
//
// All arithmetic is that of 32-bit two's-complement integers: sums and products wrap, quotients
// round toward zero.  It is carried out in uint32_t, so no input has undefined behaviour.

static_assert(sizeof(std::int32_t) == 4 && sizeof(std::uint32_t) == 4);

namespace detail {

// The formula's arithmetic is modular: it is done on the unsigned bit pattern, where wrapping is
// defined, and read back as two's complement.
constexpr std::uint32_t as_modular(std::int32_t v) { return static_cast<std::uint32_t>(v); }
constexpr std::int32_t from_modular(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace detail

// Returns 0 (Sunday) to 6 (Saturday) whenever the final day count is 0 or more, which holds for
// every calendar date from year 1 up to 5879609; for those it is the weekday of the
// proleptic Gregorian calendar, and months and days out of range run on into the neighbouring
// months.  A negative count gives -7 to -2, or 6 where the remainder is 0.
constexpr std::int32_t weekday_index(std::int32_t year, std::int32_t month, std::int32_t day) {
  using detail::as_modular;
  using detail::from_modular;

  // 365 * year + day + 31 * (month - 1), with the year as passed.
  std::uint32_t day_number =
      365U * as_modular(year) + as_modular(day) + 31U * (as_modular(month) - 1U);

  // January and February take their leap days from the year before.
  const std::int32_t adjusted = from_modular(as_modular(year) - (month >= 3 ? 0U : 1U));
  const std::int32_t a = adjusted / 4;     // |a| <= 2^29
  const std::int32_t h = adjusted / 100;   // |h| <= 21474837
  const std::int32_t b = 3 * (h + 1) / 4;  // |3 * (h + 1)| < 2^26
  day_number += as_modular(a - b);         // |a - b| < 2^30

  if (month >= 3) {
    // (4 * month + 23) / 10 without forming 4 * month: 40 * (month / 10) is a multiple of 10.
    day_number -= as_modular(4 * (month / 10) + (4 * (month % 10) + 23) / 10);
  }

  const std::int32_t count = from_modular(day_number);
  const std::int32_t r = count % 7;  // -6 to 6, truncated like the quotient; 0 is a Saturday
  return r == 0 ? 6 : r - 1;
}

static_assert(weekday_index(2024, 1, 1) == 1);   // Monday
static_assert(weekday_index(2000, 2, 29) == 2);  // Tuesday
static_assert(weekday_index(2000, 3, 1) == 3);   // Wednesday
