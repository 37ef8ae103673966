// The zone code over crafted bytes: the checks of a zone file (a sound file, each way that one
// can be unsound), the reading of TZ rules, and local times where the format and POSIX decide.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../src/posix/zone.hpp"
#include "tzif_builder.hpp"

namespace {

using tzif_builder::Bytes;
using tzif_builder::Leap;
using tzif_builder::tzif;
using tzif_builder::Zone;

bool sound(const Bytes& bytes) {
  TzifData data{};
  Rule footer{};
  return read_tzif(bytes.data(), bytes.size(), data, footer);
}

// Offsets into a file of tzif(Zone{}): the second header, its data.
constexpr std::size_t SECOND = 44 + 7;
constexpr std::size_t TIMES = SECOND + 44;
constexpr std::size_t INDICES = TIMES + 3 * 8;
constexpr std::size_t TYPES = INDICES + 3;
constexpr std::size_t ISSTD = TYPES + 12 + 6;

TEST(ZoneFile, SoundFilesPass) {
  EXPECT_TRUE(sound(tzif(Zone{})));
  EXPECT_TRUE(sound(tzif(Zone{.footer = ""})));
  EXPECT_TRUE(sound(tzif(Zone{.footer = "EST5"})));
  EXPECT_TRUE(sound(tzif(Zone{.transitions = 0, .indicators = 0})));
  EXPECT_TRUE(sound(tzif(Zone{.transitions = 40, .types = 200, .indicators = 200})));
  EXPECT_TRUE(sound(tzif(Zone{.offsets = {TZIF_LEAST_OFFSET, TZIF_MOST_OFFSET}})));
  EXPECT_TRUE(sound(tzif(Zone{.leaps = {{0, 1}, {2419199, 2}, {4838398, 1}, {9000000, 1}}})));
  EXPECT_TRUE(sound(tzif(Zone{.leaps = {{78796800, -1}, {94694401, -2}}})));
}

TEST(ZoneFile, UnsoundFilesFail) {
  struct Case {
    const char* what;
    std::size_t at;
    unsigned char value;
  };
  const Case cases[] = {
      {"magic", 0, 'X'},
      {"version 1 alone", 4, 0},
      {"version 1", 4, '1'},
      {"first block's count past the file", 43, 200},
      {"first block with no type", 39, 0},
      {"first block's isstd count over its type count", 27, 2},
      {"first block's isut count over its type count", 23, 2},
      {"second magic", SECOND + 3, 'X'},
      {"no local time type", SECOND + 39, 0},
      {"no designations", SECOND + 43, 0},
      {"transitions out of order", TIMES + 8, 0x80},
      {"a transition's type out of range", INDICES + 1, 2},
      {"utoff of -2^31", TYPES, 0x80},
      {"utoff of 37 hours", TYPES + 1, 0x02},
      {"isdst neither 0 nor 1", TYPES + 4, 2},
      {"designation index out of range", TYPES + 5, 6},
      {"designations not NUL-terminated", TYPES + 12 + 5, 'E'},
      {"isstd neither 0 nor 1", ISSTD, 2},
      {"isut neither 0 nor 1", ISSTD + 2, 2},
      {"a UT type that is not standard", ISSTD, 0},
  };
  for (const Case& c : cases) {
    Bytes bytes = tzif(Zone{});
    if (c.at == TYPES) {
      std::memset(&bytes[TYPES], 0, 4);  // utoff of 0x80000000
    }
    bytes[c.at] = c.value;
    EXPECT_FALSE(sound(bytes)) << c.what;
  }
  EXPECT_FALSE(sound(tzif(Zone{.indicators = 1}))) << "indicators for some types only";
  Bytes twice = tzif(Zone{});
  std::memcpy(&twice[TIMES + 8], &twice[TIMES], 8);
  EXPECT_FALSE(sound(twice)) << "two transitions at one time";
  EXPECT_FALSE(sound(tzif(Zone{.offsets = {TZIF_LEAST_OFFSET - 1}}))) << "offset under -25 h";
  // Leap records: at or after 1970, 28 days apart less a second, corrections of one step.
  const std::vector<Leap> leaps[] = {
      {{-1, 1}},
      {{0, 2}},
      {{0, 0}},
      {{0, -2147483647 - 1}},
      {{100, 1}, {100 + 2419198, 2}},
      {{100, 1}, {99, 2}},
      {{100, 1}, {101, 2}, {102, 3}, {103, 4}, {104, 5}},
      {{100, 1}, {3000000, 3}},
      {{100, 1}, {3000000, 1}, {6000000, 2}},
  };
  for (const std::vector<Leap>& records : leaps) {
    EXPECT_FALSE(sound(tzif(Zone{.leaps = records})))
        << records.size() << " leap records, the last " << records.back().time;
  }
  // Footers: a rule with dates for any summer time, between two line feeds, at the very end.
  for (const char* footer :
       {"CET-1CEST", "CET-1CEST,M3.5.0", "<CET", "CET-1\nCEST,M3.5.0,M10.5.0", "CET-25"}) {
    EXPECT_FALSE(sound(tzif(Zone{.footer = footer}))) << footer;
  }
  Bytes longer = tzif(Zone{});
  longer.push_back('\n');
  EXPECT_FALSE(sound(longer)) << "a byte after the footer";
  // Every cut of a sound file is unsound.
  const Bytes whole = tzif(Zone{.transitions = 37, .types = 5, .indicators = 5});
  for (std::size_t size = 0; size < whole.size(); ++size) {
    TzifData data{};
    Rule footer{};
    EXPECT_FALSE(read_tzif(whole.data(), size, data, footer)) << "cut at " << size;
  }
}

TEST(ZoneFile, HugeCountsDoNotWrap) {
  for (std::size_t field = 0; field < 6; ++field) {
    for (const std::size_t start : {std::size_t{0}, SECOND}) {
      Bytes bytes = tzif(Zone{});
      std::memset(&bytes[start + 20 + 4 * field], 0xff, 4);
      EXPECT_FALSE(sound(bytes)) << "count " << field << " at " << start;
    }
  }
}

// Each count check with every other part of the file consistent, beside a sound neighbour: only
// the check itself can refuse it.
TEST(ZoneFile, CountsAtTheirBounds) {
  struct Case {
    const char* what;
    Zone zone;
    bool sound;
  };
  const Case cases[] = {
      {"one type, no transitions", {.transitions = 0, .types = 1, .indicators = 0}, true},
      {"no type, no transitions", {.transitions = 0, .types = 0, .indicators = 0}, false},
      {"isstd of the type count, no isut", {.indicators = 0, .standard_indicators = 2}, true},
      {"isstd under the type count, no isut", {.indicators = 0, .standard_indicators = 1}, false},
      {"isstd under the type count", {.standard_indicators = 1}, false},
      {"isstd over the type count", {.standard_indicators = 3}, false},
      {"isut over the type count", {.indicators = 3, .standard_indicators = 2}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sound(tzif(c.zone)), c.sound) << c.what;
  }
  // The first block with no type: one designation byte and nothing else.
  for (const std::uint32_t types : {1U, 0U}) {
    const Bytes second = tzif(Zone{});
    Bytes bytes = tzif_builder::header(0, types, 1, 0, 0, 0);
    bytes.insert(bytes.end(), 6 * types + 1, 0);
    bytes.insert(bytes.end(), second.begin() + SECOND, second.end());
    EXPECT_EQ(sound(bytes), types != 0) << "a first block of " << types << " types";
  }
}

// The times are compared four at a time after the first: two equal times at each place of a
// group of four, across groups and in the tail are refused, and so is a time one less.
TEST(ZoneFile, EqualTransitionsAnywhere) {
  const Bytes bytes = tzif(Zone{.transitions = 11});
  ASSERT_TRUE(sound(bytes));
  for (std::size_t i = 0; i + 1 < 11; ++i) {
    for (const std::int64_t less : {0, 1}) {
      Bytes bad = bytes;
      Bytes time;
      tzif_builder::put_64(time, 1000 * static_cast<std::int64_t>(i) - less);
      std::memcpy(&bad[TIMES + 8 * (i + 1)], time.data(), 8);
      EXPECT_FALSE(sound(bad)) << "transition " << i + 1 << " at " << i << "'s time - " << less;
    }
  }
}

TEST(PosixRule, TableOfRules) {
  struct Case {
    const char* rule;
    bool sound;
    bool dates_given;
  };
  const Case cases[] = {
      {"EST5", true, false},
      {"<+0545>-5:45", true, false},
      {"<-00>0", true, false},
      {"ABC+12:34:56", true, false},
      {"CET-1CEST,M3.5.0,M10.5.0/3", true, true},
      {"IST-2IDT,M3.4.4/26,M10.5.0", true, true},
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true, true},
      {"AAA3BBB2,J60/167,300/-167:59:59", true, true},
      {"AAA3BBB,0,365", true, true},
      {"EST5EDT", true, false},
      {"EST5EDT4", true, false},
      {"", false, false},
      {"EST", false, false},
      {"ES5", false, false},
      {"AB[5", false, false},  // the characters beside the letters, and after them
      {"AB{5", false, false},
      {"EST5 ", false, false},
      {"EST25", false, false},
      {"EST5:60", false, false},
      {"EST123", false, false},
      {"EST005", false, false},  // hours of one or two digits
      {"EST05", true, false},
      {"EST5EDT,M3.2.0/0002,M11.1.0", false, false},  // and of at most three in a time of change
      {"EST5EDT,M3.2.0/002,M11.1.0", true, true},
      {"<+5>5", false, false},
      {"<+05", false, false},
      {"Europe/Madrid", false, false},
      {"EST5EDT,M3.2.0", false, false},
      {"EST5EDT,M3.2.0,M11.1.0,", false, false},
      {"EST5EDT,M13.1.0,M11.1.0", false, false},
      {"EST5EDT,M3.6.0,M11.1.0", false, false},
      {"EST5EDT,M3.2.7,M11.1.0", false, false},
      {"EST5EDT,J0,J365", false, false},
      {"EST5EDT,366,1", false, false},
      {"EST5EDT,M3.2.0/168,M11.1.0", false, false},
      {"EST5,M3.2.0,M11.1.0", false, false},
  };
  for (const Case& c : cases) {
    Rule rule{};
    EXPECT_EQ(read_rule(c.rule, c.rule + std::strlen(c.rule), rule), c.sound) << c.rule;
    if (c.sound) {
      EXPECT_EQ(rule.dates_given, c.dates_given) << c.rule;
    }
  }
}

// Seconds since 1970 of a UT date and time, by the C++ library's calendar: the zone code's own
// date arithmetic decodes the local times, and must not also make the instants.
constexpr std::int64_t at(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / month / day};
  return std::int64_t{date.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
}

// The UT offset of the local time that `zone` gives at `second`, decoded by the C++ library's
// calendar.
std::int64_t offset_at(const ::Zone& zone, std::int64_t second) {
  const LocalTime t = local_time(zone, second);
  return at(static_cast<int>(t.year), t.month, t.day, t.hour, t.minute, t.second) - second;
}

std::string shown(const LocalTime& t) {
  return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
         " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
         std::to_string(t.second);
}

LocalTime in_rule(const char* text, std::int64_t second) {
  ::Zone zone{};
  zone_from_rule(text, text + std::strlen(text), zone);
  return local_time(zone, second);
}

LocalTime in_file(const Zone& z, std::int64_t second) {
  const Bytes bytes = tzif(z);
  ::Zone zone{};
  EXPECT_TRUE(zone_from_file(bytes.data(), bytes.size(), zone));
  return local_time(zone, second);
}

// Where glibc's own reading is limited (rules before 1970, whose changes it puts in 1970, and
// changes that fall in another UT year than their own), the rules decide as POSIX reads them.
TEST(PosixRule, LocalTimesWhereThePosixReadingDecides) {
  struct Case {
    const char* rule;
    std::int64_t second;
    const char* local;
  };
  const Case cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", at(1950, 7, 1, 12), "1950-7-1 8:0:0"},
      {"EST5EDT,M3.2.0,M11.1.0", at(1950, 1, 1, 12), "1950-1-1 7:0:0"},
      {"EST5EDT,M3.2.0,M11.1.0", at(1, 7, 1, 12), "1-7-1 8:0:0"},
      // Summer time all year: the end of each year meets the start of the next.
      {"EST5EDT,0/0,J365/25", at(2024, 1, 1, 2), "2023-12-31 22:0:0"},
      {"EST5EDT,0/0,J365/25", at(2024, 7, 1), "2024-6-30 20:0:0"},
      // A start that falls in the UT year before its own: 1 January 01:00 at UT+3.
      {"AAA-3BBB,J1/1,J300", at(2023, 12, 31, 22), "2024-1-1 2:0:0"},
      {"AAA-3BBB,J1/1,J300", at(2023, 12, 31, 21, 59, 59), "2024-1-1 0:59:59"},
      // Both changes of 2025 fall in January 2026, after the second: 2024's start decides.
      {"AAA0BBB,J365/167,J365/100", at(2026, 1, 2), "2026-1-2 1:0:0"},
      {"AAA5BBB,365/12,365/0", at(2026, 1, 1, 2), "2025-12-31 22:0:0"},
      // Summer time that starts and ends at one instant: standard time all year.
      {"EST5EDT,M3.2.0/2,M3.2.0/3", at(2024, 3, 10, 7), "2024-3-10 2:0:0"},
      {"EST5EDT,M3.2.0/2,M3.2.0/3", at(2024, 7, 1), "2024-6-30 19:0:0"},
      // Southern summer, across the new year.
      {"AAA-10BBB,M10.1.0,M4.1.0/3", at(2024, 1, 1), "2024-1-1 11:0:0"},
      {"AAA-10BBB,M10.1.0,M4.1.0/3", at(2024, 7, 1), "2024-7-1 10:0:0"},
      // Summer time with no dates: the United States' since 2007.
      {"FOO5BAR", at(2024, 3, 10, 6, 59, 59), "2024-3-10 1:59:59"},
      {"FOO5BAR", at(2024, 3, 10, 7), "2024-3-10 3:0:0"},
      // Not a rule: UTC.
      {"Nowhere/Atlantis", at(2024, 7, 1, 12), "2024-7-1 12:0:0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(in_rule(c.rule, c.second)), c.local) << c.rule << " at " << c.second;
    // A rule with dates decides alike as the footer of a file, past its last transition.
    Rule rule{};
    if (read_rule(c.rule, c.rule + std::strlen(c.rule), rule) && rule.dates_given &&
        c.second >= 2000) {
      EXPECT_EQ(shown(in_file(Zone{.footer = c.rule}, c.second)), c.local)
          << "the footer " << c.rule << " at " << c.second;
    }
  }
}

// The cases that RFC 8536 decides, and where glibc and musl each read otherwise.
TEST(ZoneFile, LocalTimesWhereTheFormatDecides) {
  const std::int64_t t = at(2024, 7, 1);
  // Before the first transition: type 0, even when it is summer time and a footer follows.
  EXPECT_EQ(shown(in_file(Zone{.transitions = 1, .first_time = t + 1}, t)), "2024-7-1 1:0:0");
  EXPECT_EQ(
      shown(in_file(
          Zone{.transitions = 2, .types = 2, .first_time = t + 1, .offsets = {7200, 3600}}, t)),
      "2024-7-1 2:0:0");
  // No transitions: the footer throughout, or else type 0 (here summer time).
  EXPECT_EQ(
      shown(in_file(Zone{.transitions = 0, .types = 2, .footer = "EST5", .indicators = 0}, t)),
      "2024-6-30 19:0:0");
  EXPECT_EQ(
      shown(in_file(
          Zone{.transitions = 0, .types = 2, .footer = "", .indicators = 0, .offsets = {-7200}},
          t)),
      "2024-6-30 22:0:0");
  // From the last transition on: the footer, or the last transition's type.
  EXPECT_EQ(shown(in_file(Zone{.footer = "EST5"}, 2000)), "1969-12-31 19:33:20");
  EXPECT_EQ(shown(in_file(Zone{.footer = "EST5"}, 1999)), "1970-1-1 2:33:19");
  EXPECT_EQ(shown(in_file(Zone{.footer = ""}, t)), "2024-7-1 1:0:0");
  EXPECT_EQ(shown(in_file(Zone{.footer = ""}, 1999)), "1970-1-1 2:33:19");
  EXPECT_EQ(shown(in_file(Zone{.footer = ""}, 1000)), "1970-1-1 2:16:40");
}

// The version 2+ part begins where the first header's counts say, and the version 1 data, which
// a reader may skip unread, decides nothing.
TEST(ZoneFile, VersionOneBlockSkippedByItsCounts) {
  // A full first block: 3 times of 4 bytes and their 3 indices, 2 types of 6 bytes, 6
  // designation bytes, 2 and 2 indicators: 37 bytes after the header.
  const Bytes file = tzif(Zone{.full_first_block = true});
  constexpr std::size_t part = 44 + 37;
  struct Case {
    const char* what;
    std::size_t count_at;  // the first header's count to change (0: none)
    std::uint32_t count;
    std::size_t limit;
    bool found;
  };
  const Case cases[] = {
      {"the file's own counts", 0, 0, 262144, true},
      {"a limit at the part's start", 0, 0, part, true},
      {"a limit a byte before it", 0, 0, part - 1, false},
      {"a designation count past the limit", 40, 6 + 300000, 262144, false},
      {"2^29 leap records: 2^32 bytes more", 28, 1U << 29U, 262144, false},
      {"time and type counts that wrap 32 bits", 32, 0x33333334, 262144, false},
      {"no type", 36, 0, 262144, false},
  };
  for (const Case& c : cases) {
    Bytes bytes = file;
    if (c.count_at != 0) {
      Bytes count;
      tzif_builder::put_32(count, c.count);
      std::memcpy(&bytes[c.count_at], count.data(), 4);
    }
    std::size_t offset = 0;
    EXPECT_EQ(tzif_second_part(bytes.data(), c.limit, offset), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(offset, part) << c.what;
    }
  }
  Bytes version_1 = file;
  version_1[4] = '1';
  std::size_t offset = 0;
  EXPECT_FALSE(tzif_second_part(version_1.data(), 262144, offset)) << "a version 1 file";

  // Every byte of the version 1 data damaged: no time ascends, no index or offset is in range,
  // no designation ends.  The file reads as its version 2+ data says, whole or by its part.
  Bytes damaged = file;
  std::memset(&damaged[44], 0xff, 37);
  ::Zone whole{};
  ::Zone by_part{};
  ASSERT_TRUE(zone_from_file(damaged.data(), damaged.size(), whole));
  ASSERT_TRUE(zone_from_second_part(damaged.data() + part, damaged.size() - part, by_part));
  for (const ::Zone* zone : {&whole, &by_part}) {
    EXPECT_EQ(shown(local_time(*zone, 999)), "1970-1-1 1:16:39");
    EXPECT_EQ(shown(local_time(*zone, 1500)), "1970-1-1 2:25:0");
  }
  EXPECT_EQ(whole.file.times, by_part.file.times);
  EXPECT_EQ(whole.file.times, damaged.data() + part + 44);
}

TEST(ZoneFile, LeapSeconds) {
  const Zone zone{.transitions = 1,
                  .footer = "",
                  .offsets = {0},
                  .leaps = {{at(1972, 7, 1), 1}, {at(1973, 1, 1) + 1, 2}}};
  struct Case {
    std::int64_t second;
    const char* local;
  };
  const Case cases[] = {
      {at(1972, 6, 30, 23, 59, 59), "1972-6-30 23:59:59"},
      {at(1972, 7, 1), "1972-6-30 23:59:60"},
      {at(1972, 7, 1) + 1, "1972-7-1 0:0:0"},
      {at(1973, 1, 1), "1972-12-31 23:59:59"},
      {at(1973, 1, 1) + 1, "1972-12-31 23:59:60"},
      {at(1973, 1, 1) + 2, "1973-1-1 0:0:0"},
      {at(2024, 7, 1), "2024-6-30 23:59:58"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(in_file(zone, c.second)), c.local) << c.second;
  }
  // A negative leap second skips 23:59:59; an expiry record changes nothing.
  const Zone negative{.transitions = 1,
                      .footer = "",
                      .offsets = {0},
                      .leaps = {{at(1972, 7, 1) - 1, -1}, {at(1990, 1, 1), -1}}};
  EXPECT_EQ(shown(in_file(negative, at(1972, 7, 1) - 2)), "1972-6-30 23:59:58");
  EXPECT_EQ(shown(in_file(negative, at(1972, 7, 1) - 1)), "1972-7-1 0:0:0");
  EXPECT_EQ(shown(in_file(negative, at(1990, 1, 1))), "1990-1-1 0:0:1");
}

// Every second that a clock can give converts without overflow (UBSan checks), and seconds past
// 2^40 give a year that a report cannot show.
TEST(ZoneFile, EverySecondConverts) {
  const Bytes file = tzif(Zone{.leaps = {{0, 1}}});
  ::Zone zones[3]{};
  ASSERT_TRUE(zone_from_file(file.data(), file.size(), zones[0]));
  const char rule[] = "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1";
  zone_from_rule(rule, rule + sizeof rule - 1, zones[1]);
  zone_from_rule("", "", zones[2]);
  const std::int64_t extremes[] = {INT64_MIN, INT64_MIN + 1, -(std::int64_t{1} << 40) - 1,
                                   INT64_MAX, INT64_MAX - 1, (std::int64_t{1} << 40) + 1};
  for (const ::Zone& zone : zones) {
    for (const std::int64_t second : extremes) {
      const LocalTime local = local_time(zone, second);
      EXPECT_TRUE(local.year < 1 || local.year > 32767) << second << ": " << shown(local);
    }
    EXPECT_EQ(local_time(zone, at(1, 1, 1, 12)).year, 1);
    EXPECT_EQ(local_time(zone, at(32767, 12, 31, 12)).year, 32767);
  }
}

// The indices are checked a word of 8 at a time while there are 128 types or fewer, and not at
// all from 256 on.  On each side of those limits, a file with an index of each type, in words and
// after the last word, reads right at every transition; an index out of range is refused at each
// place of a word and after the last word.
TEST(ZoneFile, IndicesOnEachSideOfTheFastChecks) {
  for (const std::uint32_t types : {2U, 127U, 128U, 129U, 130U, 255U, 256U}) {
    const std::uint32_t transitions = 2 * types + 5;  // whole words, then a tail
    std::vector<std::int32_t> offsets;
    for (std::uint32_t i = 0; i < types; ++i) {
      offsets.push_back(60 * static_cast<std::int32_t>(i) - 3600);
    }
    const Zone zone{.transitions = transitions,
                    .types = types,
                    .footer = "",  // the last transition's type from it on
                    .indicators = types,
                    .offsets = offsets};
    const Bytes bytes = tzif(zone);
    ::Zone read{};
    ASSERT_TRUE(zone_from_file(bytes.data(), bytes.size(), read)) << types << " types";
    int wrong = 0;
    for (std::uint32_t i = 0; i < transitions; ++i) {
      const std::int64_t second = zone.first_time + zone.step * i;
      if (offset_at(read, second) != offsets[i % types] && ++wrong <= 3) {
        ADD_FAILURE() << types << " types, transition " << i << ": offset "
                      << offset_at(read, second) << ", expected " << offsets[i % types];
      }
    }
    const std::size_t indices = TIMES + 8 * std::size_t{transitions};
    for (const std::uint32_t at : {0U, 5U, 7U, 8U, transitions - 1}) {
      for (const std::uint32_t index : {types, 255U}) {
        if (index >= types && index < 256) {
          Bytes bad = bytes;
          bad[indices + at] = static_cast<unsigned char>(index);
          EXPECT_FALSE(sound(bad)) << types << " types, index " << index << " at " << at;
        }
      }
    }
  }
}

// Damaged copies of a file whose every part holds data, as the end-to-end tests make them from a
// real one, each in a buffer of exactly its size, so that a read of a byte past it shows under
// AddressSanitizer (the sanitize preset): every cut and every header count set to 0, to its
// largest value or past the file is refused, and seeded bit flips read or are refused.
TEST(ZoneFile, DamagedFilesAreReadWithinTheirBytes) {
  const Zone full{.transitions = 20,
                  .types = 4,
                  .indicators = 4,
                  .leaps = {{78796800, 1}, {94694401, 2}},
                  .full_first_block = true};
  const Bytes whole = tzif(full);
  const auto read = [](const Bytes& bytes, std::size_t size) {
    const std::unique_ptr<unsigned char[]> exact(new unsigned char[size]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), exact.get());
    ::Zone zone{};
    const bool sound = zone_from_file(exact.get(), size, zone);
    if (sound) {
      for (const std::int64_t second : {INT64_MIN, std::int64_t{-1}, std::int64_t{0},
                                        std::int64_t{10500}, std::int64_t{94694401}, INT64_MAX}) {
        (void)local_time(zone, second);
      }
    }
    return sound;
  };
  ASSERT_TRUE(read(whole, whole.size()));
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(read(whole, size)) << "cut at " << size;
  }
  const std::size_t second_header = 44 + 20 * 5 + 4 * 6 + 6 + 2 * 8 + 2 * 4;
  for (const std::size_t header : {std::size_t{0}, second_header}) {
    ASSERT_EQ(std::string(whole.begin() + static_cast<std::ptrdiff_t>(header),
                          whole.begin() + static_cast<std::ptrdiff_t>(header) + 4),
              "TZif");
    for (std::size_t field = 0; field < 6; ++field) {
      for (const std::uint32_t value :
           {0U, 0xffffffffU, static_cast<std::uint32_t>(whole.size() + 1)}) {
        Bytes bad = whole;
        Bytes count;
        tzif_builder::put_32(count, value);
        std::memcpy(&bad[header + 20 + 4 * field], count.data(), 4);
        EXPECT_FALSE(read(bad, bad.size()))
            << "count " << field << " at " << header << " = " << value;
      }
    }
  }
  std::mt19937 flips(8536);
  for (int number = 0; number < 3000; ++number) {
    Bytes bad = whole;
    for (int n = 1 + static_cast<int>(flips() % 4); n > 0; --n) {
      bad[flips() % bad.size()] ^= static_cast<unsigned char>(1U << (flips() % 8));
    }
    (void)read(bad, bad.size());
  }
}

}  // namespace
