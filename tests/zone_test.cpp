// The zone file check and the POSIX rule check over crafted bytes: a sound file, each way that
// one can be unsound, and a table of rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../src/posix/zone.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

// Most significant byte first, as TZif stores its numbers: 3600 goes out as 00 00 0E 10.
void put_32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
}

// A version 2 file with an empty first block: `transitions` changes between `types` local time
// types (each with designation "AB" or "CD"), every type flagged in both indicator arrays.
struct Zone {
  std::uint32_t transitions = 3;
  // Must not be 0 while there are transitions, because tzif() takes each index modulo this count.
  std::uint32_t types = 2;
  std::string footer = "CET-1CEST,M3.5.0,M10.5.0/3";
  std::uint32_t indicators = 2;  // entries in each indicator array: 0 or `types`
};

Bytes header(std::uint32_t time, std::uint32_t type, std::uint32_t chars, std::uint32_t flags) {
  // Magic, version and 15 reserved zero bytes make 20; the six counts that follow bring the header
  // to 44.
  Bytes bytes(20, 0);
  std::memcpy(bytes.data(), "TZif2", 5);
  // The order is fixed by the format: two indicator counts, leap seconds (none here), transitions,
  // types, designation bytes. A count's place here gives its offset, so the low byte of the type
  // count is at 20 + 4 * 4 + 3 = 39.
  for (const std::uint32_t count : {flags, flags, std::uint32_t{0}, time, type, chars}) {
    put_32(bytes, count);
  }
  return bytes;
}

Bytes tzif(const Zone& zone) {
  Bytes bytes = header(0, 0, 0, 0);
  const Bytes second = header(zone.transitions, zone.types, 6, zone.indicators);
  bytes.insert(bytes.end(), second.begin(), second.end());
  for (std::uint32_t i = 0; i < zone.transitions; ++i) {
    // The high half of a 64-bit time. With the low half, the default zone changes at 0, 1000 and
    // 2000, in ascending order.
    put_32(bytes, 0);
    put_32(bytes, 1000 * i);
  }
  for (std::uint32_t i = 0; i < zone.transitions; ++i) {
    bytes.push_back(static_cast<unsigned char>(i % zone.types));
  }
  for (std::uint32_t i = 0; i < zone.types; ++i) {
    // Six bytes per type: offset, daylight flag, designation index. Even types get 3600, 0 and 0
    // ("AB"); odd ones get 7200, 1 and 3 ("CD").
    put_32(bytes, 3600 * (i % 2 + 1));
    bytes.push_back(static_cast<unsigned char>(i % 2));
    bytes.push_back(static_cast<unsigned char>(3 * (i % 2)));
  }
  const char designations[] = "AB\0CD";  // and its own NUL
  // sizeof counts the closing NUL too, giving the 6 bytes that the second header announces.
  bytes.insert(bytes.end(), designations, designations + sizeof designations);
  bytes.insert(bytes.end(), 2 * zone.indicators, 0);
  bytes.push_back('\n');
  bytes.insert(bytes.end(), zone.footer.begin(), zone.footer.end());
  bytes.push_back('\n');
  return bytes;
}

bool sound(const Bytes& bytes) { return tzif_is_sound(bytes.data(), bytes.size()); }

// Offsets into a file of tzif(Zone{}): the second header, its data.
constexpr std::size_t SECOND = 44;
// The second header and three 8-byte times come before the indices, so this is 112. It holds only
// for the default counts; a zone with other counts needs its own offset.
constexpr std::size_t INDICES = SECOND + 44 + 3 * 8;
constexpr std::size_t TYPES = INDICES + 3;

TEST(ZoneFile, SoundFilesPass) {
  EXPECT_TRUE(sound(tzif(Zone{})));
  EXPECT_TRUE(sound(tzif(Zone{.footer = ""})));
  EXPECT_TRUE(sound(tzif(Zone{.transitions = 0, .indicators = 0})));
  EXPECT_TRUE(sound(tzif(Zone{.transitions = 40, .types = 200, .indicators = 200})));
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
      {"second magic", SECOND + 3, 'X'},
      {"no local time type", SECOND + 39, 0},
      {"no designations", SECOND + 43, 0},
      {"a transition's type out of range", INDICES + 1, 2},
      {"utoff of -2^31", TYPES, 0x80},
      {"isdst neither 0 nor 1", TYPES + 4, 2},
      {"designation index out of range", TYPES + 5, 6},
      {"designations not NUL-terminated", TYPES + 12 + 5, 'E'},
  };
  // Each case patches one field of a fresh file, so a refusal can't come from an earlier case's
  // damage.
  for (const Case& c : cases) {
    Bytes bytes = tzif(Zone{});
    if (c.at == TYPES) {
      // The default offset is 3600, so setting the top byte alone would give 0x80000E10 and miss
      // the exact minimum.
      std::memset(&bytes[TYPES], 0, 4);  // utoff of 0x80000000
    }
    bytes[c.at] = c.value;
    EXPECT_FALSE(sound(bytes)) << c.what;
  }
  EXPECT_FALSE(sound(tzif(Zone{.indicators = 1}))) << "indicators for some types only";
  // Footers: a rule between two line feeds at the very end of the file.
  for (const char* footer :
       {"CET-1CEST", "CET-1CEST,M3.5.0", "<CET", "CET-1\nCEST,M3.5.0,M10.5.0", "CET-25"}) {
    // "CET-1CEST" is refused here for want of dates, though the rule check by itself accepts that
    // form and reports it through needs_dates.
    EXPECT_FALSE(sound(tzif(Zone{.footer = footer}))) << footer;
  }
  Bytes longer = tzif(Zone{});
  longer.push_back('\n');
  EXPECT_FALSE(sound(longer)) << "a byte after the footer";
  // Every cut of a sound file is unsound, whatever the size of the word that the check reads.
  const Bytes whole = tzif(Zone{.transitions = 37, .types = 5, .indicators = 5});
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(tzif_is_sound(whole.data(), size)) << "cut at " << size;
  }
}

TEST(ZoneFile, EveryTransitionsTypeIsChecked) {
  // The values around 128 cross the top bit of an index byte. 255 is the largest count whose first
  // bad index, the count itself, still fits in a byte.
  for (const std::uint32_t types : {1U, 2U, 127U, 128U, 129U, 255U}) {
    const Zone zone{.transitions = 19, .types = types, .indicators = 0};
    const std::size_t indices = SECOND + 44 + 19 * 8;
    // 19 is no multiple of a power-of-two word size above 1, so bad indices also land in the
    // remainder after the last whole word.
    for (std::size_t i = 0; i < 19; ++i) {
      Bytes bytes = tzif(zone);
      bytes[indices + i] = static_cast<unsigned char>(types);
      EXPECT_FALSE(sound(bytes)) << types << " types, transition " << i;
      // The highest valid index in the same place must pass, which pins the limit from both sides.
      bytes[indices + i] = static_cast<unsigned char>(types - 1);
      EXPECT_TRUE(sound(bytes)) << types << " types, transition " << i;
    }
  }
}

TEST(ZoneFile, HugeCountsDoNotWrap) {
  for (std::size_t field = 0; field < 6; ++field) {
    for (const std::size_t start : {std::size_t{0}, SECOND}) {
      Bytes bytes = tzif(Zone{});
      // In 32 bits, 0xffffffff times 8 wraps to 4294967288, and adding that to an offset moves it
      // back by 8. A size computed that way could seem to fit the file.
      std::memset(&bytes[start + 20 + 4 * field], 0xff, 4);
      EXPECT_FALSE(sound(bytes)) << "count " << field << " at " << start;
    }
  }
}

TEST(PosixRule, TableOfRules) {
  struct Case {
    const char* rule;
    bool sound;
    bool needs_dates;
  };
  // Several rows sit on either side of a limit: a change time of 167 hours passes and 168 fails,
  // day 365 passes and 366 fails, and day 0 passes plain but not after J.
  const Case cases[] = {
      {"EST5", true, false},
      {"<+0545>-5:45", true, false},
      {"<-00>0", true, false},
      {"ABC+12:34:56", true, false},
      {"CET-1CEST,M3.5.0,M10.5.0/3", true, false},
      {"IST-2IDT,M3.4.4/26,M10.5.0", true, false},
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true, false},
      {"AAA3BBB2,J60/167,300/-167:59:59", true, false},
      {"AAA3BBB,0,365", true, false},
      {"EST5EDT", true, true},
      {"EST5EDT4", true, true},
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
    bool needs_dates = false;
    // The end pointer excludes the terminating NUL, and the whole range has to be a rule: "EST5 "
    // fails for its last space.
    EXPECT_EQ(posix_rule_is_sound(c.rule, c.rule + std::strlen(c.rule), needs_dates), c.sound)
        << c.rule;
    EXPECT_EQ(needs_dates, c.needs_dates) << c.rule;
  }
}

}  // namespace
