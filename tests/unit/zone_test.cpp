// The zone code over crafted bytes: the checks of a zone file (a sound file, each way that one
// can be unsound), the reading of TZ rules, and local times where the format and POSIX decide.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../../src/posix/civil.hpp"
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
      {"EST5 ", false, false},
      {"EST25", false, false},
      {"EST5:60", false, false},
      {"EST123", false, false},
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

// Seconds since 1970 of a UT date and time.
constexpr std::int64_t at(std::int64_t year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0) {
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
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

}  // namespace
