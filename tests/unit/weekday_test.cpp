// weekday_index against fixed anchors, the whole calendar, and a literal floating-point model.
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "weekday.hpp"

namespace {

struct Anchor {
  std::int32_t year, month, day, expected;
};

// The header's static_asserts hold 1 January 2024, 29 February 2000 and 1 March 2000 whenever it
// compiles; these are others, which a run can fail.
TEST(WeekdayIndex, Anchors) {
  const Anchor anchors[] = {
      {2025, 1, 1, 3},     // Wednesday
      {2400, 2, 29, 2},    // leap day of a leap century
      {2400, 3, 1, 3},     //
      {1900, 2, 28, 3},    // 1900 had no leap day
      {1900, 3, 1, 4},     //
      {1980, 1, 1, 2},     // first day of the MS-DOS clock
      {2099, 12, 31, 4},   // its last
      {2024, 1, 6, 6},     // a Saturday: remainder 0, never -1
      {1, 1, 1, 1},        // 1 January of year 1, proleptic Gregorian: a Monday
      {32767, 12, 31, 0},  // the widest year a reading can hold
      {1980, 13, 1, 4},    // month 13 is January of the next year
      {1980, 0, 1, 6},     // month 0 is December of the year before
      {2024, 2, 30, 5},    // a day past the end of its month runs on: 1 March 2024
      {2024, 3, 0, 4},     // day 0 is the last day of the month before: 29 February 2024
  };
  for (const Anchor& a : anchors) {
    EXPECT_EQ(weekday_index(a.year, a.month, a.day), a.expected)
        << a.day << '.' << a.month << '.' << a.year;
  }
}

// Every date that a reading can hold, against the C++ library's calendar.
TEST(WeekdayIndex, EveryDateFromYear1To32767MatchesChrono) {
  using namespace std::chrono;
  int mismatches = 0;
  for (int y = 1; y <= 32767; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      const year_month_day_last last{year{y} / month{m} / std::chrono::last};
      for (unsigned d = 1; d <= static_cast<unsigned>(last.day()); ++d) {
        const unsigned expected = weekday{sys_days{year{y} / month{m} / day{d}}}.c_encoding();
        const std::int32_t got =
            weekday_index(y, static_cast<std::int32_t>(m), static_cast<std::int32_t>(d));
        if (got != static_cast<std::int32_t>(expected) && ++mismatches <= 10) {
          ADD_FAILURE() << d << '.' << m << '.' << y << ": " << got << ", expected " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The formula as first written: 32-bit two's-complement integer steps, and truncated floating-point
// steps with single- and double-precision constants, evaluated in the floating type Real.
//
// The model shares no step with weekday_index: its leap-day and month terms are floating-point
// divisions, products and truncations, and its sums are 64-bit integers wrapped to 32 bits one at a
// time, where the code under test takes integer quotients in unsigned 32-bit arithmetic.  The two
// agree only if each truncated floating step equals the integer quotient, which is what the header
// claims and what the random triples test.
//
// Real is long double where that is x87 extended precision, as the formula was first evaluated;
// and double on every target, where the model holds for a reason of its own: each step's exact
// value is either an integer that double holds exactly, or at least 0.01 away from one (a 32-bit
// integer over 4 or 100; (h + 1) * 0.75 with |h + 1| < 2^25 is exact; month * 0.4 + 2.3 is
// (4 * month + 23) / 10, whose numerator is odd), while the constants' and the steps' rounding
// errors add up to less than 2^-21 for every 32-bit input.  So truncation gives the same integers
// in both precisions, with or without fused multiply-add.
std::int32_t wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

template <typename Real>
std::int32_t trunc32(Real v) {
  return wrap(static_cast<std::int64_t>(v));
}

template <typename Real>
std::int32_t literal_model(std::int32_t year, std::int32_t month, std::int32_t day) {
  const float leap_divisor = 4.0F;
  const float century_divisor = 100.0F;
  const float century_factor = 0.75F;
  const double month_slope = 0.4;
  const double month_offset = 2.3;

  std::int32_t day_number = wrap(wrap(std::int64_t{365} * year) + std::int64_t{day});
  day_number = wrap(day_number + std::int64_t{31} * wrap(std::int64_t{month} - 1));
  const std::int32_t adjusted = month >= 3 ? year : wrap(std::int64_t{year} - 1);
  const std::int32_t a = trunc32(static_cast<Real>(adjusted) / leap_divisor);
  const std::int32_t h = trunc32(static_cast<Real>(adjusted) / century_divisor);
  const std::int32_t b = trunc32(static_cast<Real>(wrap(std::int64_t{h} + 1)) * century_factor);
  day_number = wrap(std::int64_t{day_number} + wrap(std::int64_t{a} - b));
  if (month >= 3) {
    const Real product = static_cast<Real>(month) * month_slope;
    day_number = wrap(std::int64_t{day_number} - trunc32(product + month_offset));
  }
  const std::int32_t q = day_number / 7;
  const std::int32_t r = wrap(std::int64_t{day_number} - std::int64_t{7} * q);
  return r - 1 == -1 ? 6 : r - 1;
}

// splitmix64: a fixed sequence, so that a failure can be replayed.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Full 32-bit values, small ones around the calendar, and values at the edges where sums wrap.
std::int32_t random_argument(std::uint64_t& state) {
  const std::uint64_t r = next_random(state);
  const auto low = static_cast<std::uint32_t>(r);
  switch ((r >> 32) % 4) {
    case 0:
      return static_cast<std::int32_t>(low);
    case 1:
      return static_cast<std::int32_t>(low % 201) - 100;
    case 2:
      return static_cast<std::int32_t>(low % 6000000) - 100000;
    default: {
      const std::int32_t edge = (r >> 40) % 2 == 0 ? std::numeric_limits<std::int32_t>::max()
                                                   : std::numeric_limits<std::int32_t>::min();
      return wrap(std::int64_t{edge} - static_cast<std::int32_t>(low % 64) + 32);
    }
  }
}

// Millions of random triples, the same sequence for each precision; the failures it prints replay.
template <typename Real>
void expect_random_triples_match_the_model() {
  std::uint64_t state = 2024;
  int mismatches = 0;
  for (int i = 0; i < 4000000; ++i) {
    const std::int32_t y = random_argument(state);
    const std::int32_t m = random_argument(state);
    const std::int32_t d = random_argument(state);
    const std::int32_t got = weekday_index(y, m, d);
    const std::int32_t expected = literal_model<Real>(y, m, d);
    if (got != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "weekday_index(" << y << ", " << m << ", " << d << ") = " << got
                    << ", expected " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Registered only where long double is x87 extended precision (64-bit significand): x86.
#if LDBL_MANT_DIG == 64
TEST(WeekdayIndex, RandomTriplesMatchTheFloatingPointFormulaInX87Precision) {
  expect_random_triples_match_the_model<long double>();
}
#endif

TEST(WeekdayIndex, RandomTriplesMatchTheFloatingPointFormulaInDoublePrecision) {
  static_assert(std::numeric_limits<double>::is_iec559, "the model needs IEEE 754 binary64");
  expect_random_triples_match_the_model<double>();
}

}  // namespace
