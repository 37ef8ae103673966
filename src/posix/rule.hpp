// POSIX TZ rules, std offset [dst [offset] [,start[/time],end[/time]]]: read from text, and the
// UT offset that a rule gives at a second.
#pragma once

#include <cstdint>

// A date of change and the local time of day at which it happens.
struct RuleChange {
  enum class Kind : std::uint8_t {
    julian,       // Jn: day 1 to 365 of the year, never a 29 February
    day_of_year,  // n: day 0 to 365 of the year, counting a 29 February
    weekday,      // Mm.w.d: weekday d (0 Sunday) of week w (5: the last) of month m
  };
  Kind kind;
  std::int8_t month;  // 1 to 12, for weekday
  std::int8_t week;   // 1 to 5, for weekday
  std::int16_t day;   // the n of Jn or n, or the weekday d
  std::int32_t time;  // seconds from local midnight, -167 to 167 hours
};

struct Rule {
  std::int32_t std_offset;  // seconds east of UT, as the local time types of a zone file
  std::int32_t dst_offset;  // the standard offset where the rule has no summer time
  bool has_dst;
  bool dates_given;  // false: summer time with no dates, which takes M3.2.0 and M11.1.0
  RuleChange start;  // to summer time, in standard local time
  RuleChange end;    // back to standard time, in summer local time
};

// Reads [text, end) into `rule` when it is a rule in POSIX's form and ranges, with the
// extensions of RFC 8536 (times of change below 0 and up to 167 hours): names of three or more
// letters, or of three or more letters, digits, '+' and '-' between '<' and '>'; offsets of 0 to
// 24 hours, their minutes and seconds 0 to 59; Jn from 1 to 365, n from 0 to 365, m from 1 to 12,
// w from 1 to 5, d from 0 to 6.  Returns false otherwise, leaving `rule` unspecified.
bool read_rule(const char* text, const char* end, Rule& rule);

// The rule's UT offset at `second` (seconds since 1970 UT), for |second| up to 2^40.
//
// Each year Y has two changes: to summer time at the start date's local time, counted in
// standard time from 00:00 of 1 January Y, and back at the end date's, counted in summer time.
// At a second, the latest change at or before it decides; of changes at one instant, the later
// year's decides, and within a year the change back.  So a year whose two changes fall at one
// instant has no summer time, and a year whose end meets the next year's start has summer time
// throughout.
std::int32_t rule_offset(const Rule& rule, std::int64_t second);
