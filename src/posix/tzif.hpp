// The zone file format (RFC 8536): a file's bytes checked, and its version 2+ data block read
// where it lies, with nothing copied; where a reader finds the version 2+ part without the
// version 1 block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rule.hpp"

// The version 2+ data of a sound zone file.  Every pointer points into the file's own bytes,
// which must outlive it.
struct TzifData {
  const unsigned char* times;    // time_count transition times, 64-bit, strictly ascending
  const unsigned char* indices;  // time_count local time type indices, each naming a type
  const unsigned char* types;    // one record or more: UT offset (32-bit), isdst, designation
  const unsigned char* leaps;    // leap_count records: occurrence (64-bit), correction (32-bit)
  std::uint32_t time_count;
  std::uint32_t leap_count;
  const char* footer;  // the TZ string [footer, footer_end), empty or a rule with its dates
  const char* footer_end;
};

// Sizes of the records, in bytes.
inline constexpr std::size_t TZIF_TIME_SIZE = 8;
inline constexpr std::size_t TZIF_TYPE_SIZE = 6;
inline constexpr std::size_t TZIF_LEAP_SIZE = 12;

// The UT offsets that a sound file may give: RFC 8536's range, over -25 and under 26 hours.
inline constexpr std::int32_t TZIF_LEAST_OFFSET = -89999;
inline constexpr std::int32_t TZIF_MOST_OFFSET = 93599;

// The size of a file's first header, the one that a reader takes first.
inline constexpr std::size_t TZIF_HEADER_SIZE = 44;

// Where the version 2+ part of a file (its second header, data and footer) begins: the offset
// past the first header and the version 1 data block that its counts announce, when `header`
// holds the first TZIF_HEADER_SIZE bytes of a version 2 or later file whose first header is as
// read_tzif requires, and that part begins at most `limit` bytes into the file.  The version 1
// data itself is never read: a reader may skip it.  Returns false otherwise.
bool tzif_second_part(const unsigned char* header, std::size_t limit, std::size_t& offset);

// Fills `data` when [bytes, bytes + size) is the version 2+ part of a sound zone file, from its
// second header to its end, as read_tzif checks it; the same, with the same pointers into it,
// as read_tzif of the whole file.
bool read_tzif_second_part(const unsigned char* bytes, std::size_t size, TzifData& data,
                           Rule& footer_rule);

// Fills `data` when [bytes, bytes + size) is a sound version 2 or later zone file:
// - both headers have the magic, at least one local time type and one designation byte, isstd
//   and isut counts of 0 or the type count, and data blocks that fit the file;
// - the version 2+ block's transitions ascend strictly, each names a type that exists;
// - each type's offset lies in TZIF_LEAST_OFFSET to TZIF_MOST_OFFSET, its isdst is 0 or 1 and
//   its designation starts inside the designations, which end in a NUL;
// - the indicators are 0 or 1, and a type that is UT is standard;
// - the leap records: the first at or after 1970 with a correction of +1 or -1, each later one
//   at least 28 days less a second after the one before, its correction one more or one less,
//   or the same for the last alone (the table's expiry);
// - the footer, a line of its own at the end, is empty or a TZ rule that read_rule accepts
//   with dates of change for any summer time.
// `footer_rule` then holds the footer's rule, where it has one.  Returns false, leaving both
// unspecified, otherwise.
bool read_tzif(const unsigned char* bytes, std::size_t size, TzifData& data, Rule& footer_rule);

// Big-endian two's complement fields of the file, in the one expression that compilers turn
// into a load and a byte swap.
constexpr std::int64_t tzif_64(const unsigned char* p) {
  using U = std::uint64_t;
  return static_cast<std::int64_t>(U{p[0]} << 56U | U{p[1]} << 48U | U{p[2]} << 40U |
                                   U{p[3]} << 32U | U{p[4]} << 24U | U{p[5]} << 16U |
                                   U{p[6]} << 8U | U{p[7]});  // modular since C++20
}

constexpr std::int32_t tzif_32(const unsigned char* p) {
  using U = std::uint32_t;
  return static_cast<std::int32_t>(U{p[0]} << 24U | U{p[1]} << 16U | U{p[2]} << 8U | U{p[3]});
}
