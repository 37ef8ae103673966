// Zone files for the tests, built byte by byte: a version 2 file with a minimal first block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tzif_builder {

using Bytes = std::vector<unsigned char>;

inline void put_32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
}

inline void put_64(Bytes& bytes, std::int64_t value) {
  put_32(bytes, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32U));
  put_32(bytes, static_cast<std::uint32_t>(value));
}

struct Leap {
  std::int64_t time;
  std::int32_t correction;
};

// A version 2 file with a minimal first block: `transitions` changes, `step` seconds apart from
// `first_time`, cycling through `types` local time types.  Type i has the offset
// offsets[i % size] (default: 3600 for even types, 7200 for odd ones), isdst i % 2 (or the other
// way round with `summer_first`) and designation "AB" or "CD"; every type is flagged in both
// indicator arrays.
struct Zone {
  std::uint32_t transitions = 3;
  std::uint32_t types = 2;
  std::string footer = "CET-1CEST,M3.5.0,M10.5.0/3";
  std::uint32_t indicators = 2;  // entries in each indicator array: 0 or `types`
  std::int64_t first_time = 0;
  std::int64_t step = 1000;
  std::vector<std::int32_t> offsets = {3600, 7200};
  std::vector<Leap> leaps = {};
  bool summer_first = false;
};

inline Bytes header(std::uint32_t time, std::uint32_t type, std::uint32_t chars,
                    std::uint32_t flags, std::uint32_t leaps) {
  Bytes bytes(20, 0);
  std::memcpy(bytes.data(), "TZif2", 5);
  for (const std::uint32_t count : {flags, flags, leaps, time, type, chars}) {
    put_32(bytes, count);
  }
  return bytes;
}

inline Bytes tzif(const Zone& zone) {
  Bytes bytes = header(0, 1, 1, 0, 0);
  bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0});  // one type of UT, one designation byte
  const auto leap_count = static_cast<std::uint32_t>(zone.leaps.size());
  const Bytes second = header(zone.transitions, zone.types, 6, zone.indicators, leap_count);
  bytes.insert(bytes.end(), second.begin(), second.end());
  for (std::uint32_t i = 0; i < zone.transitions; ++i) {
    put_64(bytes, zone.first_time + zone.step * std::int64_t{i});
  }
  for (std::uint32_t i = 0; i < zone.transitions; ++i) {
    bytes.push_back(static_cast<unsigned char>(i % zone.types));
  }
  for (std::uint32_t i = 0; i < zone.types; ++i) {
    put_32(bytes, static_cast<std::uint32_t>(zone.offsets[i % zone.offsets.size()]));
    bytes.push_back(static_cast<unsigned char>((i + (zone.summer_first ? 1 : 0)) % 2));
    bytes.push_back(static_cast<unsigned char>(3 * (i % 2)));
  }
  const char designations[] = "AB\0CD";  // and its own NUL
  bytes.insert(bytes.end(), designations, designations + sizeof designations);
  for (const Leap& leap : zone.leaps) {
    put_64(bytes, leap.time);
    put_32(bytes, static_cast<std::uint32_t>(leap.correction));
  }
  bytes.insert(bytes.end(), 2 * zone.indicators, 1);
  bytes.push_back('\n');
  bytes.insert(bytes.end(), zone.footer.begin(), zone.footer.end());
  bytes.push_back('\n');
  return bytes;
}

}  // namespace tzif_builder
