// POSIX TZ rules: the reader, and the changes of summer time year by year.
#include "rule.hpp"

#include <cstdint>

#include "civil.hpp"

namespace {

// ---- Reading ----

// One comparison each: the unsigned difference wraps below the range.
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10U; }
bool is_letter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26U; }

bool take(const char*& p, const char* end, char c) {
  if (p == end || *p != c) {
    return false;
  }
  ++p;
  return true;
}

// Three or more letters, or three or more letters, digits, '+' and '-' between '<' and '>'.
bool take_name(const char*& p, const char* end) {
  const bool quoted = p != end && *p == '<';
  const char* const start = quoted ? p + 1 : p;
  const char* q = start;
  while (q != end && (is_letter(*q) || (quoted && (is_digit(*q) || *q == '+' || *q == '-')))) {
    ++q;
  }
  if (q - start < 3 || (quoted && !take(q, end, '>'))) {
    return false;
  }
  p = q;
  return true;
}

// A decimal of 1 to `digits` digits, from `least` to `most`.
bool take_number(const char*& p, const char* end, int digits, int least, int most, int& value) {
  value = 0;
  int taken = 0;
  for (; p != end && is_digit(*p); ++p, ++taken) {
    if (taken == digits) {
      return false;
    }
    value = value * 10 + (*p - '0');
  }
  return taken > 0 && value >= least && value <= most;
}

// [+|-]hh[:mm[:ss]] with at most `hours` hours of `hour_digits` digits, minutes and seconds 0 to
// 59, in seconds; negative after '-'.
bool take_clock(const char*& p, const char* end, int hour_digits, int hours,
                std::int32_t& seconds) {
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '+' || *p == '-')) {
    ++p;
  }
  int value = 0;
  if (!take_number(p, end, hour_digits, 0, hours, value)) {
    return false;
  }
  seconds = value * 3600;
  for (int unit = 60; unit != 0 && take(p, end, ':'); unit = unit == 60 ? 1 : 0) {
    if (!take_number(p, end, 2, 0, 59, value)) {
      return false;
    }
    seconds += value * unit;
  }
  if (negative) {
    seconds = -seconds;
  }
  return true;
}

// A UT offset as POSIX writes it, hours west of UT, as seconds east.
bool take_offset(const char*& p, const char* end, std::int32_t& offset) {
  std::int32_t west = 0;
  if (!take_clock(p, end, 2, 24, west)) {
    return false;
  }
  offset = -west;
  return true;
}

// Jn, n or Mm.w.d, then [/time]; the time of day is 02:00 unless given.
bool take_change(const char*& p, const char* end, RuleChange& change) {
  int value = 0;
  change = {RuleChange::Kind::day_of_year, 0, 0, 0, 2 * 3600};
  if (take(p, end, 'J')) {
    change.kind = RuleChange::Kind::julian;
    if (!take_number(p, end, 3, 1, 365, value)) {
      return false;
    }
  } else if (take(p, end, 'M')) {
    change.kind = RuleChange::Kind::weekday;
    int month = 0;
    int week = 0;
    if (!take_number(p, end, 2, 1, 12, month) || !take(p, end, '.') ||
        !take_number(p, end, 1, 1, 5, week) || !take(p, end, '.') ||
        !take_number(p, end, 1, 0, 6, value)) {
      return false;
    }
    change.month = static_cast<std::int8_t>(month);
    change.week = static_cast<std::int8_t>(week);
  } else if (!take_number(p, end, 3, 0, 365, value)) {
    return false;
  }
  change.day = static_cast<std::int16_t>(value);
  return !take(p, end, '/') || take_clock(p, end, 3, 167, change.time);
}

// ---- The changes of a year ----

// The second at which `change` happens in `year`, for a local time `offset` seconds east of UT.
// |year| is at most some 40,000 here, so every product is far inside 64 bits.
std::int64_t change_second(const RuleChange& change, std::int64_t year, std::int32_t offset) {
  std::int64_t day = days_from_civil(year, 1, 1);
  switch (change.kind) {
    case RuleChange::Kind::julian:
      day += change.day - 1 + (change.day >= 60 && is_leap_year(year) ? 1 : 0);
      break;
    case RuleChange::Kind::day_of_year:
      day += change.day;
      break;
    case RuleChange::Kind::weekday: {
      const std::int64_t first = days_from_civil(year, change.month, 1);
      auto date = static_cast<std::int32_t>(floor_mod(change.day - weekday_from_days(first), 7));
      const std::int32_t length = days_in_month(year, change.month);
      for (int week = 1; week < change.week && date + 7 < length; ++week) {
        date += 7;
      }
      day = first + date;
      break;
    }
  }
  return day * SECONDS_PER_DAY + change.time - offset;
}

}  // namespace

bool read_rule(const char* text, const char* end, Rule& rule) {
  // Field by field: a whole-structure clear becomes a call to memset on some targets, which
  // the fortified build would leave unprotected.
  const char* p = text;
  rule.has_dst = false;
  rule.dates_given = false;
  rule.start = rule.end = {RuleChange::Kind::day_of_year, 0, 0, 0, 0};
  if (!take_name(p, end) || !take_offset(p, end, rule.std_offset)) {
    return false;
  }
  rule.dst_offset = rule.std_offset;
  if (p == end) {
    return true;
  }
  rule.has_dst = true;
  rule.dst_offset = rule.std_offset + 3600;
  if (!take_name(p, end) || (p != end && *p != ',' && !take_offset(p, end, rule.dst_offset))) {
    return false;
  }
  if (p == end) {
    // The dates of the United States since 2007, as glibc and the tz code's posixrules give.
    rule.start = {RuleChange::Kind::weekday, 3, 2, 0, 2 * 3600};
    rule.end = {RuleChange::Kind::weekday, 11, 1, 0, 2 * 3600};
    return true;
  }
  rule.dates_given = true;
  return take(p, end, ',') && take_change(p, end, rule.start) && take(p, end, ',') &&
         take_change(p, end, rule.end) && p == end;
}

std::int32_t rule_offset(const Rule& rule, std::int64_t second) {
  if (!rule.has_dst) {
    return rule.std_offset;
  }
  // A change falls at most 8 days and 1:59:58 outside its own UT year: the earliest is day 0 or
  // J1 at -167:59:59 in a summer time of 25:59:59 east (a standard offset of 24:59:59 east, and
  // the hour that a rule without a summer offset adds), the latest day 365 of a common year
  // (1 January of the next) at 167:59:59 in an offset of 24:59:59 west, 8 days and 0:59:58 past
  // its year's end.  Either bound is far less than a year, and each of the two changes falls
  // later from one year to the next.  So at a second of UT year Y, both changes of Y - 2 have
  // passed (they fall before Y - 1 ends), while those of Y - 1 may both be still to come (in the
  // first days of Y), and none of Y + 2 has come (they fall after Y + 1 begins): the latest
  // change at or before the second is one of the years Y - 2 to Y + 1.
  const std::int64_t year = civil_from_days(floor_div(second, SECONDS_PER_DAY)).year;
  bool summer = false;
  std::int64_t latest = INT64_MIN;
  for (std::int64_t y = year - 2; y <= year + 1; ++y) {
    const std::int64_t changes[] = {change_second(rule.start, y, rule.std_offset),
                                    change_second(rule.end, y, rule.dst_offset)};
    for (int i = 0; i < 2; ++i) {
      if (changes[i] <= second && changes[i] >= latest) {
        latest = changes[i];
        summer = i == 0;
      }
    }
  }
  return summer ? rule.dst_offset : rule.std_offset;
}
