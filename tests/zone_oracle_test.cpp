// The zone code against the C library as the oracle: every zone file under the zone directory
// (AHORA_ZONE_DIRECTORY, else /usr/share/zoneinfo), at each of its transitions and a second
// either side and at seeded instants from 1901 to 2500, and a table of TZ rules, at every change
// that the C library shows from 1970 to 2200 and a second either side, against localtime_r.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../src/posix/zone.hpp"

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

}  // namespace
