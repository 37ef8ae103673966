// The zone code against the C library as the oracle: every zone file under the zone directory
// (AHORA_ZONE_DIRECTORY, else /usr/share/zoneinfo), at each of its transitions and a second
// either side and at seeded instants from 1901 to 2500, and a table of TZ rules, at every change
// that the C library shows from 1970 to 2200 and a second either side, against localtime_r.
// Then rules whose changes fall in another UT year than their own, at fixed instants near every
// year's end: the C library agrees where it reads them soundly, and differs where it is limited;
// and each of its other limits that the manual page names, shown by a case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../src/posix/zone.hpp"
#include "tzif_builder.hpp"

namespace {

std::string shown(std::int64_t year, int month, int day, int hour, int minute, int second) {
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + " " +
         std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
}

// The C library's local time of `second` in the zone of TZ, as the text of shown().
std::string oracle(std::int64_t second) {
  const auto t = static_cast<std::time_t>(second);
  std::tm fields{};
  if (localtime_r(&t, &fields) == nullptr) {
    return "none";
  }
  return shown(fields.tm_year + std::int64_t{1900}, fields.tm_mon + 1, fields.tm_mday,
               fields.tm_hour, fields.tm_min, fields.tm_sec);
}

std::string ours(const Zone& zone, std::int64_t second) {
  const LocalTime t = local_time(zone, second);
  return shown(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void use_zone(const std::string& tz) {
  ASSERT_EQ(setenv("TZ", tz.c_str(), 1), 0);
  tzset();
}

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// The day number of a date, 0 for 1970-01-01, by the C++ library's calendar: the zone code's own
// date arithmetic must not decode what it encoded.
std::int64_t day_number(std::int64_t year, int month, int day) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{static_cast<int>(year)} / month / day};
  return date.time_since_epoch().count();
}

std::filesystem::path zone_directory() {
  const char* directory = std::getenv("AHORA_ZONE_DIRECTORY");
  return directory != nullptr ? directory : "/usr/share/zoneinfo";
}

TEST(ZoneOracle, EveryZoneFile) {
  constexpr std::int64_t first = -2177452800;  // 1901-01-01
  constexpr std::int64_t last = 16756761599;   // 2500-12-31 23:59:59
  std::mt19937_64 seeds(8536);
  int files = 0;
  int leap_files = 0;
  std::size_t compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           zone_directory(), std::filesystem::directory_options::follow_directory_symlink)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "TZif") {
      continue;
    }
    const std::string name = entry.path().string();
    Zone zone{};
    ASSERT_TRUE(zone_from_file(bytes.data(), bytes.size(), zone)) << name;
    ++files;
    leap_files += zone.file.leap_count != 0 ? 1 : 0;
    use_zone(":" + name);
    std::vector<std::int64_t> instants;
    for (std::uint32_t i = 0; i < zone.file.time_count; ++i) {
      const std::int64_t transition = tzif_64(zone.file.times + TZIF_TIME_SIZE * i);
      instants.insert(instants.end(), {transition - 1, transition, transition + 1});
    }
    for (std::uint32_t i = 0; i < zone.file.leap_count; ++i) {
      const std::int64_t leap = tzif_64(zone.file.leaps + TZIF_LEAP_SIZE * i);
      instants.insert(instants.end(), {leap - 1, leap, leap + 1});
    }
    std::uniform_int_distribution<std::int64_t> instant(first, last);
    for (int i = 0; i < 300; ++i) {
      instants.push_back(instant(seeds));
    }
    compared += instants.size();
    int differences = 0;
    for (const std::int64_t second : instants) {
      if (ours(zone, second) != oracle(second) && ++differences <= 3) {
        ADD_FAILURE() << name << " at " << second << ": " << ours(zone, second)
                      << ", the C library " << oracle(second);
      }
    }
  }
  // Floors that Debian 12's tzdata and Debian 13's with tzdata-legacy both clear (1,796 and 1,198
  // files, 940,629 and 652,998 instants, 598 leap-second zones under right/ in each): a zone
  // directory without its right/ tree, or with few files, fails rather than passing on little.
  EXPECT_GT(files, 1000) << "zone files under " << zone_directory();
  EXPECT_GT(compared, std::size_t{500000}) << "instants compared";
  EXPECT_GT(leap_files, 500) << "zone files with leap seconds under " << zone_directory()
                             << " (right/, which Debian 13 ships in tzdata-legacy)";
}

// Rules whose changes fall well inside their own UT year, read as the C library reads them from
// 1970 on; the rest are the unit tests' cases.
TEST(ZoneOracle, TableOfRules) {
  const char* const rules[] = {
      "EST5EDT,M3.2.0,M11.1.0",  // Mm.w.d, the default time of 02:00
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "<+0545>-5:45",                                   // quoted names, minutes
      "<-0330>3:30<-0230>,M3.2.0/-1,M11.1.0/25",        // times below 0 and above 24 hours
      "AAA-4:30:15BBB-5:45:30,J60/1:30,J300/26:15:45",  // Jn, offsets with seconds
      "XXX2YYY,59,299/0",                               // n, the summer offset left out
      "AAA3BBB,J59/167,J300/-167",                      // the extreme times of day
      "AAA-3BBB,M1.5.6/100,M12.1.0/-100",
      "IST-2IDT,M3.4.4/26,M10.5.0",
      "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
      "NZST-12NZDT,M9.5.0,M4.1.0/3",  // southern summer
      "AAA0BBB,0/0,J365/0",           // a change at the first second of each year
      "EST5EDT,M3.2.0/2,M3.2.0/3",    // summer time that starts and ends at one instant
      "AAA+24BBB-24,M2.1.0,M11.5.6",  // the largest offsets
      "UTC0",
      "EST5",
      "ABC+24:00:00",
      "ABC-24",
  };
  constexpr std::int64_t first = 0;          // 1970-01-01
  constexpr std::int64_t last = 7258118400;  // 2200-01-01
  constexpr std::int64_t step = 6 * 3600;
  for (const char* text : rules) {
    const char* const end = text + std::char_traits<char>::length(text);
    Rule rule{};
    ASSERT_TRUE(read_rule(text, end, rule)) << text;
    Zone zone{};
    zone_from_rule(text, end, zone);
    use_zone(text);
    // Every change that the oracle shows, found between samples and then to the second.
    int differences = 0;
    int changes = 0;
    for (std::int64_t t = first; t < last; t += step) {
      std::vector<std::int64_t> instants = {t};
      const auto offset_at = [](std::int64_t second) {
        const auto clock = static_cast<std::time_t>(second);
        std::tm fields{};
        localtime_r(&clock, &fields);
        return fields.tm_gmtoff;
      };
      if (offset_at(t) != offset_at(t + step)) {
        std::int64_t low = t;  // the offset changes after low, at or before high
        std::int64_t high = t + step;
        while (high - low > 1) {
          const std::int64_t middle = low + (high - low) / 2;
          (offset_at(middle) == offset_at(low) ? low : high) = middle;
        }
        instants.insert(instants.end(), {low, high, high + 1});
        ++changes;
      }
      for (const std::int64_t second : instants) {
        if (ours(zone, second) != oracle(second) && ++differences <= 3) {
          ADD_FAILURE() << text << " at " << second << ": " << ours(zone, second)
                        << ", the C library " << oracle(second);
        }
      }
    }
    EXPECT_EQ(changes > 0, rule.has_dst && std::string(text) != "EST5EDT,M3.2.0/2,M3.2.0/3")
        << text << ": " << changes << " changes";
  }
}

// The UT offset of a local time, in seconds east: ours, and the C library's under TZ.
std::int64_t our_offset(const Zone& zone, std::int64_t second) {
  const LocalTime t = local_time(zone, second);
  return day_number(t.year, t.month, t.day) * SECONDS_PER_DAY + t.hour * 3600 + t.minute * 60 +
         t.second - second;
}

std::int64_t oracle_offset(std::int64_t second) {
  const auto t = static_cast<std::time_t>(second);
  std::tm fields{};
  return localtime_r(&t, &fields) != nullptr ? fields.tm_gmtoff : -1;
}

// Changes that fall up to 8 days into the next UT year or the one before: the latest change at or
// before a second decides, whatever its year, and at the first seconds of a year that may be one
// of two years back.  The C library takes the changes of the second's UT year alone: where that
// gives the same answer it must agree, and elsewhere it must differ, as the manual page says.
TEST(ZoneOracle, ChangesInAnotherUtYear) {
  enum class Years : std::uint8_t { every, after_common, after_leap };
  struct Case {
    const char* rule;
    std::int64_t from_new_year;  // seconds from 1 January 00:00 UT of each year
    Years years;                 // those whose year before is of this kind
    std::int64_t offset;         // seconds east of UT
    // Whether the C library gives `offset` too.  Where it does not, that expectation is of the C
    // library alone: it shows the limit that the manual page names, and fails only where the C
    // library changes; `offset` is what holds this program.
    bool oracle_agrees;
  };
  constexpr std::int64_t day = SECONDS_PER_DAY;
  constexpr std::int64_t hour = 3600;
  const Case cases[] = {
      // Both changes of a year in the next one: the start of two years back decides until the
      // end of the year before, on 4 January; then that year's start, on 6 January.
      {"AAA0BBB,J365/167,J365/100", day, Years::every, hour, true},
      {"AAA0BBB,J365/167,J365/100", 3 * day + 3 * hour - 1, Years::every, hour, true},
      {"AAA0BBB,J365/167,J365/100", 3 * day + 3 * hour, Years::every, 0, false},
      {"AAA0BBB,J365/167,J365/100", 5 * day + 23 * hour - 1, Years::every, 0, false},
      {"AAA0BBB,J365/167,J365/100", 5 * day + 23 * hour, Years::every, hour, true},
      // Day 365 of a common year is 1 January of the next: its end at 04:00 UT, its start at
      // 17:00; in a leap year, 31 December.
      {"AAA5BBB,365/12,365/0", 2 * hour, Years::every, -4 * hour, true},
      {"AAA5BBB,365/12,365/0", 10 * hour, Years::after_common, -5 * hour, false},
      {"AAA5BBB,365/12,365/0", 10 * hour, Years::after_leap, -4 * hour, true},
      {"AAA5BBB,365/12,365/0", 17 * hour, Years::after_common, -4 * hour, true},
      // The latest change that a rule can give: 8 January 23:59:59 UT, after a common year.
      {"AAA24:59:59BBB,365/167,M6.1.0", 8 * day - 2, Years::after_common, -89999, false},
      {"AAA24:59:59BBB,365/167,M6.1.0", 8 * day - 1, Years::after_common, -86399, true},
      {"AAA24:59:59BBB,365/167,M6.1.0", 8 * day, Years::after_leap, -86399, true},
      // Changes in the UT year before their own: a start at 1 January 01:00, 3 hours east.
      {"AAA-3BBB,J1/1,J300", -2 * hour - 1, Years::every, 3 * hour, true},
      {"AAA-3BBB,J1/1,J300", -2 * hour, Years::every, 4 * hour, false},
      // A whole summer in the year before, from 25 December 01:00 to 27 December 19:00 UT; and
      // the earliest change that a rule can give, 24 December 00:00:01 UT.
      {"AAA0BBB,J1/-167,J1/-100", -6 * day - 23 * hour - 1, Years::every, 0, true},
      {"AAA0BBB,J1/-167,J1/-100", -6 * day - 23 * hour, Years::every, hour, false},
      {"AAA0BBB,J1/-167,J1/-100", -4 * day - 5 * hour, Years::every, 0, true},
      {"AAA-24:59:59BBB,0/-167,M6.1.0", -8 * day, Years::every, 89999, true},
      {"AAA-24:59:59BBB,0/-167,M6.1.0", -8 * day + 1, Years::every, 93599, false},
      // A year's end that meets the next year's start at 05:00 UT: summer time throughout.
      {"EST5EDT,0/0,J365/25", 2 * hour, Years::every, -4 * hour, false},
      {"EST5EDT,0/0,J365/25", 5 * hour, Years::every, -4 * hour, true},
      // ...and at the first second of each year, where the C library's reading is the rule's.
      {"AAA0BBB,0/0,J365/25", -1, Years::every, hour, true},
      {"AAA0BBB,0/0,J365/25", 0, Years::every, hour, true},
  };
  for (const Case& c : cases) {
    const char* const end = c.rule + std::char_traits<char>::length(c.rule);
    Zone zone{};
    zone_from_rule(c.rule, end, zone);
    ASSERT_TRUE(zone.rule.dates_given) << c.rule;
    use_zone(c.rule);
    int years = 0;
    for (std::int64_t year = 1971; year <= 2200; ++year) {
      const bool after_leap = std::chrono::year{static_cast<int>(year) - 1}.is_leap();
      const Years kind = after_leap ? Years::after_leap : Years::after_common;
      if (c.years != Years::every && c.years != kind) {
        continue;
      }
      ++years;
      const std::int64_t second = day_number(year, 1, 1) * day + c.from_new_year;
      EXPECT_EQ(our_offset(zone, second), c.offset) << c.rule << " at " << second;
      EXPECT_EQ(oracle_offset(second) == c.offset, c.oracle_agrees)
          << c.rule << " at " << second << ": the C library " << oracle_offset(second);
    }
    EXPECT_GT(years, 50) << c.rule;
  }
}

// Mm.5.d is the last weekday d of month m: in February of a leap year whose 29th is that weekday,
// the 29th.  Every weekday in every February from 1971 to 2200, the change at 12:00 UT (a rule of
// UT and an hour), the day found by the C++ library's calendar, and the C library agreeing.
TEST(ZoneOracle, LastWeekdayOfFebruary) {
  int leap_days = 0;
  for (int weekday = 0; weekday < 7; ++weekday) {
    // Appended, not "..." + string: GCC 12 for 32-bit targets warns of an overlap (-Wrestrict)
    // in the string that operator+ inserts into.
    std::string rule = "AAA0BBB,M2.5.";
    rule += std::to_string(weekday);
    rule += "/12,M10.5.0";
    Zone zone{};
    zone_from_rule(rule.c_str(), rule.c_str() + rule.size(), zone);
    ASSERT_TRUE(zone.rule.dates_given) << rule;
    use_zone(rule);
    for (int year = 1971; year <= 2200; ++year) {
      using namespace std::chrono;
      const sys_days last{std::chrono::year{year} / February /
                          std::chrono::weekday{static_cast<unsigned>(weekday)}[std::chrono::last]};
      leap_days += year_month_day{last}.day() == day{29} ? 1 : 0;
      const std::int64_t change = last.time_since_epoch().count() * SECONDS_PER_DAY + 12 * 3600;
      for (const std::int64_t second : {change - 1, change}) {
        const std::int64_t expected = second < change ? 0 : 3600;
        EXPECT_EQ(our_offset(zone, second), expected) << rule << " in " << year << " at " << second;
        EXPECT_EQ(oracle_offset(second), expected) << rule << " in " << year << ": the C library";
      }
    }
  }
  EXPECT_GT(leap_days, 50) << "leap years whose 29 February is the weekday";
}

// The C library's limits as the manual page names them, each shown where it reads otherwise:
// our local time, which it must not give.  A file that we refuse gives UTC.
TEST(ZoneOracle, WhereTheCLibraryIsLimited) {
  struct Case {
    const char* limit;
    const char* rule;  // TZ, or nullptr for `file`
    tzif_builder::Zone file;
    std::int64_t second;
    const char* ours;
  };
  const std::int64_t july_1950 = day_number(1950, 7, 1) * SECONDS_PER_DAY;
  const Case cases[] = {
      {"the changes of a year before 1970 put in 1970: standard time in a northern summer",
       "EST5EDT,M3.2.0,M11.1.0",
       {},
       july_1950 + 12 * 3600,
       "1950-7-1 8:0:0"},
      {"the changes of a year before 1970 put in 1970: summer time in a southern winter",
       "NZST-12NZDT,M9.5.0,M4.1.0/3",
       {},
       july_1950,
       "1950-7-1 12:0:0"},
      {"the first standard-time type rather than type 0 before the first transition",
       nullptr,
       {.transitions = 2,
        .footer = "",
        .first_time = 1000,
        .offsets = {7200, 3600},
        .summer_first = true},
       999,
       "1970-1-1 2:16:39"},
      {"transitions out of order",
       nullptr,
       {.footer = "", .first_time = 2000, .step = -1000},
       1500,
       "1970-1-1 0:25:0"},
      {"leap records unchecked: a first correction of 2",
       nullptr,
       {.transitions = 1, .footer = "", .offsets = {0}, .leaps = {{1000000, 2}}},
       2000000,
       "1970-1-24 3:33:20"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    Zone zone{};
    tzif_builder::Bytes bytes;
    if (c.rule != nullptr) {
      zone_from_rule(c.rule, c.rule + std::char_traits<char>::length(c.rule), zone);
      use_zone(c.rule);
    } else {
      // A file of its own for each case, kept to the end: the C library reads a file again
      // only for a new TZ, and not where its inode and time of change are those of the last.
      files.push_back(testing::TempDir() + "ahora-zone-" + std::to_string(getpid()) + "-" +
                      std::to_string(files.size()));
      const std::string& path = files.back();
      bytes = tzif_builder::tzif(c.file);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      if (!zone_from_file(bytes.data(), bytes.size(), zone)) {
        zone_from_rule(path.c_str(), path.c_str() + path.size(), zone);
      }
      use_zone(path);
    }
    EXPECT_EQ(ours(zone, c.second), c.ours) << c.limit;
    // Of the C library alone: its limit is still there, as the manual page says.  A change of
    // this program fails the line above, never this one.
    EXPECT_NE(oracle(c.second), c.ours) << c.limit << ": the C library agrees";
  }
  for (const std::string& path : files) {
    std::remove(path.c_str());
  }
}

}  // namespace
