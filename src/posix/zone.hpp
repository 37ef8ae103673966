// A zone as every POSIX program reads it, a checked zone file or a TZ rule, and the local civil
// time that it gives at a second.  Pure functions of the bytes and the second: nothing here reads
// a file or the environment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rule.hpp"
#include "tzif.hpp"

struct Zone {
  bool from_file;
  TzifData file;  // where from_file: the bytes that it points into must outlive the zone
  bool has_rule;  // false for a file with an empty footer
  Rule rule;      // the file's footer, or the TZ rule
};

// The local civil time at a second.
struct LocalTime {
  std::int64_t year;
  std::int32_t month;   // 1 to 12
  std::int32_t day;     // 1 to 31
  std::int32_t hour;    // 0 to 23
  std::int32_t minute;  // 0 to 59
  std::int32_t second;  // 0 to 60: 60 in a positive leap second of a zone file that has them
};

// The zone of a sound zone file (read_tzif); false for any other bytes.
bool zone_from_file(const unsigned char* bytes, std::size_t size, Zone& zone);

// The same from a file's version 2+ part alone, its second header to its end
// (read_tzif_second_part), for a reader that skipped the first header and the version 1 block.
bool zone_from_second_part(const unsigned char* bytes, std::size_t size, Zone& zone);

// The zone of a TZ rule (read_rule), or UTC where [text, end) is no sound rule.
void zone_from_rule(const char* text, const char* end, Zone& zone);

// The local time of `second` (seconds since 1970 UT, as the system clock counts them; in a zone
// file with leap records, as the file counts them) in `zone`:
// - before a file's first transition, its local time type 0; from its last one on, its footer's
//   rule, or the last transition's type where the footer is empty; the footer's rule throughout
//   a file with no transitions and a rule;
// - in between, the type of the latest transition at or before the second;
// - less the correction of the latest leap record at or before it, and in a positive leap
//   second, second 60.
// Defined for every second: one beyond 2^40 seconds from 1970 is taken as 2^40, whose year lies
// outside 1 to 32767 all the same.
LocalTime local_time(const Zone& zone, std::int64_t second);
