// The zone code at the edges of its input: damaged files that end at an inaccessible page, the
// byte before a footer, clocks of too many fields, and the default dates of a rule.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "../../src/posix/zone.hpp"
#include "tzif_builder.hpp"

namespace {

using tzif_builder::Bytes;
using tzif_builder::tzif;

// A copy of some bytes that ends where an inaccessible page begins: a read of one byte past the
// end is a SIGSEGV in any build, not only under AddressSanitizer.
class GuardedBytes {
 public:
  explicit GuardedBytes(const Bytes& bytes) : size_(bytes.size()) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (size_ + page - 1) / page;
    length_ = (pages + 1) * page;
    void* const mapping =
        mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
      return;
    }
    base_ = static_cast<unsigned char*>(mapping);
    if (mprotect(base_ + pages * page, page, PROT_NONE) != 0) {
      return;
    }
    data_ = base_ + pages * page - size_;
    if (size_ != 0) {
      std::memcpy(data_, bytes.data(), size_);
    }
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes() {
    if (base_ != nullptr) {
      munmap(base_, length_);
    }
  }
  // Null where the pages could not be set up.
  [[nodiscard]] const unsigned char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::size_t length_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
};

// Whether `bytes`, read from a buffer that ends at an inaccessible page, are a sound zone file;
// a sound one is also converted at a few seconds.
bool reads_within(const Bytes& bytes) {
  const GuardedBytes guarded(bytes);
  EXPECT_NE(guarded.data(), nullptr) << "no guard page";
  if (guarded.data() == nullptr) {
    return false;
  }
  Zone zone{};
  const bool sound = zone_from_file(guarded.data(), guarded.size(), zone);
  if (sound) {
    for (const std::int64_t second : {INT64_MIN, std::int64_t{0}, std::int64_t{1500}, INT64_MAX}) {
      (void)local_time(zone, second);
    }
  }
  return sound;
}

// The bytes of `zone`'s file up to its data block's end, where the footer begins.
Bytes without_footer(const tzif_builder::Zone& zone) {
  Bytes bytes = tzif(zone);
  bytes.resize(bytes.size() - zone.footer.size() - 2);
  return bytes;
}

TEST(ZoneFileEnd, DamagedFilesAreReadWithinTheirBytes) {
  const tzif_builder::Zone plain{};
  const tzif_builder::Zone full{.transitions = 20,
                                .types = 4,
                                .indicators = 4,
                                .leaps = {{78796800, 1}, {94694401, 2}},
                                .full_first_block = true};
  // A UT-indicator count under the type count, in a file that ends at its indicators: a check
  // that took one indicator a type would read past the end.
  const tzif_builder::Zone fewer_isut{.indicators = 1, .standard_indicators = 2};
  Bytes single_line_feed = without_footer(plain);
  single_line_feed.push_back('\n');
  Bytes block_too_long = without_footer(plain);
  block_too_long.pop_back();
  struct Case {
    const char* what;
    Bytes bytes;
    bool sound;
  };
  const Case cases[] = {
      {"a sound file", tzif(plain), true},
      {"a sound file with leap records and a full first block", tzif(full), true},
      {"a sound file with an empty footer", tzif(tzif_builder::Zone{.footer = ""}), true},
      {"a footer of a single line feed", single_line_feed, false},
      {"no footer", without_footer(plain), false},
      {"a data block one byte longer than the file", block_too_long, false},
      {"fewer UT indicators than types, ending at them", without_footer(fewer_isut), false},
      {"fewer UT indicators than types, with a footer", tzif(fewer_isut), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reads_within(c.bytes), c.sound) << c.what;
  }
  for (const tzif_builder::Zone& zone : {plain, full}) {
    const Bytes whole = tzif(zone);
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(reads_within(cut)) << "cut at " << size << " of " << whole.size();
    }
  }
}

// The data block's size summed in 64 bits: a count whose records come to 2^32 bytes and a few
// more must not wrap to a size that fits the file.  Each file holds records that its check
// takes to the end of the buffer, so that a wrapped size reads past it.
TEST(ZoneFileEnd, CountsWhoseSizesPass32Bits) {
  const auto file = [](std::uint32_t times, std::uint32_t types, std::uint32_t leaps) {
    Bytes bytes = tzif_builder::header(0, 1, 1, 0, 0, 0);
    bytes.insert(bytes.end(), 7, 0);  // one type of UT, one designation byte
    const Bytes second = tzif_builder::header(times, types, 1, 0, 0, leaps);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
  };
  // 9 x 477218589 = 2^32 + 5: ascending times.
  Bytes times = file(477218589U, 1, 0);
  for (std::int64_t time = 1; time <= 100; ++time) {
    tzif_builder::put_64(times, time);
  }
  // 6 x 715827883 = 2^32 + 2: types of UT.
  Bytes types = file(0, 715827883U, 0);
  types.insert(types.end(), 600, 0);
  // 12 x 357913942 = 2^32 + 8: one type, then leap records 28 days less a second apart.
  Bytes leaps = file(0, 1, 357913942U);
  leaps.insert(leaps.end(), 7, 0);
  for (std::int32_t n = 0; n < 100; ++n) {
    tzif_builder::put_64(leaps, std::int64_t{2419199} * n);
    tzif_builder::put_32(leaps, static_cast<std::uint32_t>(n + 1));
  }
  EXPECT_FALSE(reads_within(times)) << "transitions";
  EXPECT_FALSE(reads_within(types)) << "types";
  EXPECT_FALSE(reads_within(leaps)) << "leap records";
}

// A rule that is not sound gives UTC, never the part of it that was read.
TEST(PosixRule, BrokenRulesGiveUtc) {
  for (const char* text : {"FOO5BAR,M3.2.0", "EST5EDT,M3.2.0,", "EST5EDT4,M3",
                           "CET-1CEST,M3.5.0,M10.5.0/3x", "EST5:00:00:30", "<+05>-5x"}) {
    Zone zone{};
    zone_from_rule(text, text + std::strlen(text), zone);
    for (const std::int64_t second : {1704096307, 1720000000}) {  // January, July 2024
      const LocalTime local = local_time(zone, second);
      EXPECT_EQ(local.hour * 3600 + local.minute * 60 + local.second, second % 86400)
          << text << " at " << second;
    }
  }
}

// The same file in a buffer of its exact size, as the damaged-file test holds its copies: a read
// past it shows under AddressSanitizer.
TEST(ZoneFileEnd, FewerUtIndicatorsThanTypesInAnExactBuffer) {
  const Bytes bytes = without_footer(tzif_builder::Zone{.indicators = 1, .standard_indicators = 2});
  const std::vector<unsigned char> exact(bytes.begin(), bytes.end());
  Zone zone{};
  EXPECT_FALSE(zone_from_file(exact.data(), exact.size(), zone));
}

// The footer is a line of its own: the byte before it is a line feed, whatever follows.
TEST(ZoneFileFooter, OpensWithALineFeed) {
  const tzif_builder::Zone zone{};
  const Bytes sound = tzif(zone);
  const std::size_t line_feed = sound.size() - zone.footer.size() - 2;
  ASSERT_EQ(sound[line_feed], '\n');
  Zone read{};
  ASSERT_TRUE(zone_from_file(sound.data(), sound.size(), read));
  for (const char first : {'X', ' ', '\0', '\r'}) {
    Bytes bad = sound;
    bad[line_feed] = static_cast<unsigned char>(first);
    EXPECT_FALSE(zone_from_file(bad.data(), bad.size(), read)) << "first byte " << int{first};
  }
}

// A clock is hh[:mm[:ss]]: a fourth field is no part of it, in an offset or a time of change.
TEST(PosixRuleClock, AtMostThreeFields) {
  struct Case {
    const char* rule;
    bool sound;
  };
  const Case cases[] = {
      {"EST5:00:00", true},
      {"EST5:00:00:30", false},
      {"EST5EDT4:00:00,M3.2.0,M11.1.0", true},
      {"EST5EDT4:00:00:30,M3.2.0,M11.1.0", false},
      {"EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00", true},
      {"EST5EDT,M3.2.0/2:00:00:30,M11.1.0", false},
      {"EST5EDT,M3.2.0,M11.1.0/2:00:00:30", false},
  };
  for (const Case& c : cases) {
    Rule rule{};
    EXPECT_EQ(read_rule(c.rule, c.rule + std::strlen(c.rule), rule), c.sound) << c.rule;
  }
}

// A rule with summer time and no dates changes as the United States do since 2007: the second
// Sunday of March and the first of November, at 02:00 local time.  2024: 10 March, 3 November.
TEST(PosixRule, DefaultDatesOfSummerTime) {
  struct Case {
    std::int64_t second;
    std::int32_t day, month, hour, minute, seconds;
  };
  const Case cases[] = {
      {1710053999, 10, 3, 1, 59, 59},  // 2024-03-10 06:59:59 UT
      {1710054000, 10, 3, 3, 0, 0},    // 07:00:00 UT
      {1730030400, 27, 10, 8, 0, 0},   // 2024-10-27 12:00 UT, past the last Sunday of October
      {1730289600, 30, 10, 8, 0, 0},   // 2024-10-30 12:00 UT
      {1730613599, 3, 11, 1, 59, 59},  // 2024-11-03 05:59:59 UT
      {1730613600, 3, 11, 1, 0, 0},    // 06:00:00 UT
  };
  const std::string text = "FOO5BAR";
  Zone zone{};
  zone_from_rule(text.data(), text.data() + text.size(), zone);
  for (const Case& c : cases) {
    const LocalTime local = local_time(zone, c.second);
    EXPECT_EQ((std::vector<std::int64_t>{local.year, local.month, local.day, local.hour,
                                         local.minute, local.second}),
              (std::vector<std::int64_t>{2024, c.month, c.day, c.hour, c.minute, c.seconds}))
        << "at " << c.second;
  }
}

}  // namespace
