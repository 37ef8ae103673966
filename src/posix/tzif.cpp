// The zone file format (RFC 8536): the checks of a file, and where its version 2+ data lies.
#include "tzif.hpp"

#include <cstddef>
#include <cstdint>

#include "rule.hpp"

namespace {

// magic "TZif", version, 15 reserved bytes, then six 32-bit big-endian counts.
constexpr std::size_t HEADER_SIZE = TZIF_HEADER_SIZE;

struct Counts {
  std::uint32_t isut;
  std::uint32_t isstd;
  std::uint32_t leap;
  std::uint32_t time;
  std::uint32_t type;
  std::uint32_t chars;
};

std::uint32_t read_count(const unsigned char* p) { return static_cast<std::uint32_t>(tzif_32(p)); }

bool has_magic(const unsigned char* p) {
  return p[0] == 'T' && p[1] == 'Z' && p[2] == 'i' && p[3] == 'f';
}

// The counts of the header at `header`, when RFC 8536 allows them: a type and a designation byte
// at least, and each indicator array empty or one entry a type.
bool read_counts(const unsigned char* header, Counts& counts) {
  counts = {read_count(header + 20), read_count(header + 24), read_count(header + 28),
            read_count(header + 32), read_count(header + 36), read_count(header + 40)};
  return has_magic(header) && counts.type != 0 && counts.chars != 0 &&
         (counts.isstd == 0 || counts.isstd == counts.type) &&
         (counts.isut == 0 || counts.isut == counts.type);
}

// The size of the data block that `counts` announce, with times of `time_size` bytes, when it fits
// in `room` bytes.  Six 32-bit counts of at most 13 bytes each come to less than 2^40: the sum
// cannot overflow 64 bits.
bool data_size(const Counts& counts, std::size_t time_size, std::size_t room, std::size_t& size) {
  const std::uint64_t total =
      std::uint64_t{counts.time} * (time_size + 1) + std::uint64_t{counts.type} * TZIF_TYPE_SIZE +
      counts.chars + std::uint64_t{counts.leap} * (time_size + 4) + counts.isstd + counts.isut;
  size = static_cast<std::size_t>(total);
  return total <= room;
}

// Whether each of the `count` bytes is below `limit`, a word at a time: every file's check
// reads all its transitions' types.  With `limit` at most 128, adding 128 - limit to a byte below
// 128 sets its top bit exactly when the byte is `limit` or more; a byte of 128 or more has its top
// bit already, and any carry that it makes into its neighbour comes only where the answer is
// already no.
bool all_below(const unsigned char* bytes, std::uint32_t count, std::uint32_t limit) {
  using Word = std::uint64_t;
  constexpr Word ones = ~Word{0} / 255;
  std::uint32_t i = 0;
  if (limit <= 128) {
    const Word add = ones * (128 - limit);
    for (; count - i >= 8; i += 8) {
      // One expression, which compilers turn into one load where the target has unaligned
      // loads, and never into a call to memcpy.  Which byte lands in which lane is no matter.
      const unsigned char* const b = bytes + i;
      const Word word = Word{b[0]} | Word{b[1]} << 8U | Word{b[2]} << 16U | Word{b[3]} << 24U |
                        Word{b[4]} << 32U | Word{b[5]} << 40U | Word{b[6]} << 48U |
                        Word{b[7]} << 56U;
      if ((((word + add) | word) & ones * 128) != 0) {
        return false;
      }
    }
  }
  for (; i < count; ++i) {
    if (bytes[i] >= limit) {
      return false;
    }
  }
  return true;
}

bool times_ascend(const unsigned char* times, std::uint32_t count) {
  if (count == 0) {
    return true;
  }
  // Four at a time: the loop runs over every transition of every file, and its own test and
  // step would cost nearly as much as the comparisons.
  const unsigned char* p = times + TZIF_TIME_SIZE;
  const unsigned char* const end = times + TZIF_TIME_SIZE * count;
  std::int64_t previous = tzif_64(times);
  for (; static_cast<std::size_t>(end - p) >= 4 * TZIF_TIME_SIZE; p += 4 * TZIF_TIME_SIZE) {
    const std::int64_t a = tzif_64(p);
    const std::int64_t b = tzif_64(p + 8);
    const std::int64_t c = tzif_64(p + 16);
    const std::int64_t d = tzif_64(p + 24);
    if (a <= previous || b <= a || c <= b || d <= c) {
      return false;
    }
    previous = d;
  }
  for (; p != end; p += TZIF_TIME_SIZE) {
    const std::int64_t time = tzif_64(p);
    if (time <= previous) {
      return false;
    }
    previous = time;
  }
  return true;
}

// The types and, after them, the designations: `chars` bytes that end in a NUL.
bool types_are_sound(const unsigned char* types, const Counts& counts) {
  for (std::uint32_t i = 0; i < counts.type; ++i) {
    const unsigned char* const type = types + TZIF_TYPE_SIZE * i;
    const std::int32_t offset = tzif_32(type);
    if (offset < TZIF_LEAST_OFFSET || offset > TZIF_MOST_OFFSET || type[4] > 1 ||
        type[5] >= counts.chars) {
      return false;
    }
  }
  return types[TZIF_TYPE_SIZE * counts.type + counts.chars - 1] == '\0';
}

bool leaps_are_sound(const unsigned char* leaps, std::uint32_t count) {
  // A month holds 28 days at least, and one of them may lose a second.
  constexpr std::int64_t least_gap = std::int64_t{28} * 86400 - 1;
  std::int64_t previous_time = 0;
  std::int32_t previous_correction = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t time = tzif_64(leaps + TZIF_LEAP_SIZE * i);
    const std::int32_t correction = tzif_32(leaps + TZIF_LEAP_SIZE * i + 8);
    // In 64 bits, a correction's step cannot overflow; and a time past one at or after 1970 is
    // at most INT64_MAX from it.
    const bool expiry = i != 0 && i + 1 == count && correction == previous_correction;
    const std::int64_t step = std::int64_t{correction} - previous_correction;
    const bool spaced =
        i == 0 ? time >= 0 : time > previous_time && time - previous_time >= least_gap;
    if (!spaced || (step != 1 && step != -1 && !expiry)) {
      return false;
    }
    previous_time = time;
    previous_correction = correction;
  }
  return true;
}

// isstd then isut, `types` each: 0 or 1, and a UT type is standard.
bool indicators_are_sound(const unsigned char* isstd, const Counts& counts) {
  const unsigned char* const isut = isstd + counts.isstd;
  for (std::uint32_t i = 0; i < counts.type; ++i) {
    const unsigned std_flag = counts.isstd == 0 ? 0U : isstd[i];
    const unsigned ut_flag = counts.isut == 0 ? 0U : isut[i];
    if (std_flag > 1 || ut_flag > 1 || (ut_flag == 1 && std_flag == 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool tzif_second_part(const unsigned char* header, std::size_t limit, std::size_t& offset) {
  // Version 2 or later: the 32-bit first block is skipped by its counts, and never read.
  Counts first;
  std::size_t first_size = 0;
  if (limit < HEADER_SIZE || header[4] < '2' || !read_counts(header, first) ||
      !data_size(first, 4, limit - HEADER_SIZE, first_size)) {
    return false;
  }
  offset = HEADER_SIZE + first_size;
  return true;
}

bool read_tzif_second_part(const unsigned char* bytes, std::size_t size, TzifData& data,
                           Rule& footer_rule) {
  const unsigned char* const header = bytes;
  Counts counts;
  std::size_t block = 0;
  if (size < HEADER_SIZE || !read_counts(header, counts) ||
      !data_size(counts, TZIF_TIME_SIZE, size - HEADER_SIZE, block)) {
    return false;
  }
  data.times = header + HEADER_SIZE;
  data.indices = data.times + TZIF_TIME_SIZE * counts.time;
  data.types = data.indices + counts.time;
  data.leaps = data.types + TZIF_TYPE_SIZE * counts.type + counts.chars;
  data.time_count = counts.time;
  data.leap_count = counts.leap;
  const unsigned char* const isstd = data.leaps + TZIF_LEAP_SIZE * counts.leap;
  // With 256 types or more, every index byte names one.
  if ((counts.type < 256 && !all_below(data.indices, counts.time, counts.type)) ||
      !times_ascend(data.times, counts.time) || !types_are_sound(data.types, counts) ||
      !leaps_are_sound(data.leaps, counts.leap) || !indicators_are_sound(isstd, counts)) {
    return false;
  }
  // The footer: a rule between two line feeds, or nothing, and then the end of the file.
  const unsigned char* const footer = header + HEADER_SIZE + block;
  const unsigned char* const end = bytes + size;
  if (end - footer < 2 || footer[0] != '\n' || end[-1] != '\n') {
    return false;
  }
  data.footer = reinterpret_cast<const char*>(footer + 1);
  data.footer_end = reinterpret_cast<const char*>(end - 1);
  return data.footer == data.footer_end || (read_rule(data.footer, data.footer_end, footer_rule) &&
                                            (!footer_rule.has_dst || footer_rule.dates_given));
}

bool read_tzif(const unsigned char* bytes, std::size_t size, TzifData& data, Rule& footer_rule) {
  std::size_t offset = 0;
  return size >= HEADER_SIZE && tzif_second_part(bytes, size, offset) &&
         read_tzif_second_part(bytes + offset, size - offset, data, footer_rule);
}
