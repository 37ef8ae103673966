// A libFuzzer target of the zone code: any bytes, read as a zone file and as a TZ rule, and the
// local time of seconds across the whole range, the file's own transitions among them.  Built by
// clang with AddressSanitizer and UndefinedBehaviorSanitizer, which turn any overflow or stray
// read into a crash; a local time out of its fields' ranges aborts too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../../src/posix/zone.hpp"

namespace {

void convert(const Zone& zone, std::int64_t second) {
  const LocalTime t = local_time(zone, second);
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60) {
    std::abort();
  }
}

void convert_all(const Zone& zone, std::int64_t chosen) {
  const std::int64_t seconds[] = {INT64_MIN,
                                  -(std::int64_t{1} << 40) - 1,
                                  -2147483648LL,
                                  -1,
                                  0,
                                  2147483647,
                                  4102444800,
                                  INT64_MAX,
                                  chosen,
                                  chosen + 1,
                                  chosen - 1};
  for (const std::int64_t second : seconds) {
    convert(zone, second);
  }
  if (zone.from_file) {
    const std::uint32_t count = zone.file.time_count < 64 ? zone.file.time_count : 64;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::int64_t transition = tzif_64(zone.file.times + TZIF_TIME_SIZE * i);
      convert(zone, transition);
      convert(zone, transition - (transition == INT64_MIN ? 0 : 1));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  const auto chosen =
      static_cast<std::int64_t>(bits % (std::uint64_t{1} << 62)) - (std::int64_t{1} << 61);
  Zone zone{};
  if (zone_from_file(data, size, zone)) {
    convert_all(zone, chosen);
  }
  const char* const text = reinterpret_cast<const char*>(data);
  zone_from_rule(text, text + size, zone);
  convert_all(zone, chosen);
  return 0;
}
