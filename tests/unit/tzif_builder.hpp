// Zone files for the tests, built byte by byte: a version 2 file with a minimal first block.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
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
// indicator arrays.  The first block is one type of UT, or with `full_first_block` the same data
// as the second with 32-bit times.
struct Zone {
  std::uint32_t transitions = 3;
  std::uint32_t types = 2;
  std::string footer = "CET-1CEST,M3.5.0,M10.5.0/3";
  std::uint32_t indicators = 2;  // entries in each indicator array: 0 or `types`
  std::optional<std::uint32_t> standard_indicators = {};  // in isstd, where not `indicators`
  std::int64_t first_time = 0;
  std::int64_t step = 1000;
  std::vector<std::int32_t> offsets = {3600, 7200};
  std::vector<Leap> leaps = {};
  bool summer_first = false;
  bool full_first_block = false;
};

inline Bytes header(std::uint32_t time, std::uint32_t type, std::uint32_t chars, std::uint32_t isut,
                    std::uint32_t isstd, std::uint32_t leaps) {
  Bytes bytes(20, 0);
  std::memcpy(bytes.data(), "TZif2", 5);
  for (const std::uint32_t count : {isut, isstd, leaps, time, type, chars}) {
    put_32(bytes, count);
  }
  return bytes;
}

// The header and data block of `zone`, with times of `time_size` bytes (4 or 8).
inline void put_block(Bytes& bytes, const Zone& zone, std::size_t time_size) {
  const auto put_time = [&](std::int64_t time) {
    if (time_size == 8) {
      put_64(bytes, time);
    } else {
      put_32(bytes, static_cast<std::uint32_t>(time));
    }
  };
  const auto leap_count = static_cast<std::uint32_t>(zone.leaps.size());
  const std::uint32_t isstd = zone.standard_indicators.value_or(zone.indicators);
  const Bytes counts = header(zone.transitions, zone.types, 6, zone.indicators, isstd, leap_count);
  bytes.insert(bytes.end(), counts.begin(), counts.end());
  for (std::uint32_t i = 0; i < zone.transitions; ++i) {
    put_time(zone.first_time + zone.step * std::int64_t{i});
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
    put_time(leap.time);
    put_32(bytes, static_cast<std::uint32_t>(leap.correction));
  }
  bytes.insert(bytes.end(), isstd + zone.indicators, 1);
}

inline Bytes tzif(const Zone& zone) {
  Bytes bytes;
  if (zone.full_first_block) {
    put_block(bytes, zone, 4);
  } else {
    bytes = header(0, 1, 1, 0, 0, 0);
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0});  // one type of UT, one designation byte
  }
  put_block(bytes, zone, 8);
  bytes.push_back('\n');
  bytes.insert(bytes.end(), zone.footer.begin(), zone.footer.end());
  bytes.push_back('\n');
  return bytes;
}

}  // namespace tzif_builder
