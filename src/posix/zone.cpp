// The local time of a second in a zone file or under a TZ rule.
#include "zone.hpp"

#include <cstddef>
#include <cstdint>

#include "civil.hpp"
#include "rule.hpp"
#include "tzif.hpp"

namespace {

// How many of the `count` records of `size` bytes at `records`, each opening with an ascending
// 64-bit time, have a time at or before `second`.
std::uint32_t count_at_or_before(const unsigned char* records, std::size_t size,
                                 std::uint32_t count, std::int64_t second) {
  std::uint32_t low = 0;       // records below low are at or before the second
  std::uint32_t high = count;  // those from high on are after it
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (tzif_64(records + size * middle) <= second) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::int32_t type_offset(const TzifData& file, std::uint32_t type) {
  return tzif_32(file.types + TZIF_TYPE_SIZE * type);
}

std::int32_t file_offset(const Zone& zone, std::int64_t second) {
  const TzifData& file = zone.file;
  const std::uint32_t before =
      count_at_or_before(file.times, TZIF_TIME_SIZE, file.time_count, second);
  if (file.time_count == 0) {
    return zone.has_rule ? rule_offset(zone.rule, second) : type_offset(file, 0);
  }
  if (before == 0) {
    return type_offset(file, 0);
  }
  if (before == file.time_count && zone.has_rule) {
    return rule_offset(zone.rule, second);
  }
  return type_offset(file, file.indices[before - 1]);
}

// The zone of a file whose check gave `sound`, its data in zone.file.
bool file_zone(bool sound, Zone& zone) {
  if (!sound) {
    return false;
  }
  zone.from_file = true;
  zone.has_rule = zone.file.footer != zone.file.footer_end;
  return true;
}

}  // namespace

bool zone_from_file(const unsigned char* bytes, std::size_t size, Zone& zone) {
  return file_zone(read_tzif(bytes, size, zone.file, zone.rule), zone);
}

bool zone_from_second_part(const unsigned char* bytes, std::size_t size, Zone& zone) {
  return file_zone(read_tzif_second_part(bytes, size, zone.file, zone.rule), zone);
}

void zone_from_rule(const char* text, const char* end, Zone& zone) {
  zone.from_file = false;
  zone.has_rule = true;
  if (!read_rule(text, end, zone.rule)) {
    const char utc[] = "UTC0";
    (void)read_rule(utc, utc + 4, zone.rule);
  }
}

LocalTime local_time(const Zone& zone, std::int64_t second) {
  constexpr std::int64_t limit = std::int64_t{1} << 40;
  const std::int64_t t = second < -limit ? -limit : second > limit ? limit : second;
  std::int32_t offset = 0;
  std::int32_t correction = 0;
  std::int32_t leap_second = 0;
  if (!zone.from_file) {
    offset = rule_offset(zone.rule, t);
  } else {
    offset = file_offset(zone, t);
    const TzifData& file = zone.file;
    const std::uint32_t leaps = count_at_or_before(file.leaps, TZIF_LEAP_SIZE, file.leap_count, t);
    if (leaps != 0) {
      const unsigned char* const leap = file.leaps + TZIF_LEAP_SIZE * (leaps - 1);
      correction = tzif_32(leap + 8);
      const std::int32_t before = leaps == 1 ? 0 : tzif_32(leap - TZIF_LEAP_SIZE + 8);
      leap_second = tzif_64(leap) == t && correction > before ? 1 : 0;
    }
  }
  // A 32-bit offset and correction beside |t| <= 2^40: nothing here comes near 2^63.
  const std::int64_t local = t + offset - correction;
  const std::int64_t days = floor_div(local, SECONDS_PER_DAY);
  const auto of_day = static_cast<std::int32_t>(local - days * SECONDS_PER_DAY);
  const CivilDate date = civil_from_days(days);
  return {date.year,     date.month,       date.day,
          of_day / 3600, of_day / 60 % 60, of_day % 60 + leap_second};
}
