// How the tests compare and print a ClockReading.
#pragma once

#include <ostream>

#include "clock.hpp"

// GoogleTest's EXPECT_EQ needs this operator.
inline bool operator==(const ClockReading& a, const ClockReading& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// GoogleTest finds this by argument-dependent lookup to print a reading in a failure message; the
// casts keep character-sized fields from being printed as characters.
inline void PrintTo(const ClockReading& r, std::ostream* os) {
  *os << static_cast<int>(r.day) << '.' << static_cast<int>(r.month) << '.' << r.year << ' '
      << static_cast<int>(r.hour) << ':' << static_cast<int>(r.minute) << ':'
      << static_cast<int>(r.second);
}
