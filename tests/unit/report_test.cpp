// The report's and the diagnostics' exact bytes, and the formatter against snprintf.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "report.hpp"

namespace {

// The string's length comes from format_report's result, not from a closing NUL, so a surplus or
// missing byte shows in the comparison.
std::string report(const ClockReading& reading, char letter) {
  char out[REPORT_CAPACITY];
  return {out, format_report(reading, letter, out)};
}

TEST(Report, ExactBytes) {
  struct Case {
    ClockReading reading;
    char letter;
    const char* bytes;
  };
  const Case cases[] = {
      {{2024, 1, 1, 9, 5, 7}, 'L', "\r\nAhora es: L.1.1.2024, 09:05:07\r\n"},
      {{2000, 2, 29, 23, 59, 59}, 'M', "\r\nAhora es: M.29.2.2000, 23:59:59\r\n"},
      {{2000, 3, 1, 0, 0, 0}, 'X', "\r\nAhora es: X.1.3.2000, 00:00:00\r\n"},
      {{1980, 12, 31, 10, 0, 59}, 'M', "\r\nAhora es: M.31.12.1980, 10:00:59\r\n"},
      {{1, 1, 1, 0, 0, 0}, 'L', "\r\nAhora es: L.1.1.1, 00:00:00\r\n"},
      {{32767, 12, 31, 23, 59, 60}, 'V', "\r\nAhora es: V.31.12.32767, 23:59:60\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report(c.reading, c.letter), c.bytes);
  }
}

// The two-digit width is a minimum: 255 keeps its three digits, and negative dates keep their
// sign. The reading lists the year first, the report the day first.
TEST(Report, FieldsWidenWithTheirSign) {
  EXPECT_EQ(report({-32768, -128, -1, 255, 255, 200}, 'D'),
            "\r\nAhora es: D.-1.-128.-32768, 255:255:200\r\n");
}

// What the C library prints for `format` with one or two arguments, every line feed then
// written as CR LF.
std::string reference(const char* format, std::int32_t first, std::int32_t second = 0) {
  // The longest output here has two numbers of 11 characters, a point and two line feeds, 25
  // bytes, so snprintf cuts nothing and n is the number of bytes in raw.
  char raw[64];
  // A format with one conversion leaves the second argument over, which snprintf ignores. The
  // casts give %d the int that it requires.
  const int n =
      std::snprintf(raw, sizeof raw, format, static_cast<int>(first), static_cast<int>(second));
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (raw[i] == '\n') {
      out += '\r';
    }
    out += raw[i];
  }
  return out;
}

// put_format moves out.next past what it wrote, so the text runs from raw to there and needs no
// closing NUL. Line feeds grow to two bytes, which makes 27 the longest output, well inside raw.
std::string ours(const char* format, std::int32_t first, std::int32_t second = 0) {
  const std::int32_t args[] = {first, second};
  char raw[64];
  TextBuffer out{raw, raw + sizeof raw};
  put_format(out, format, args);
  return {raw, out.next};
}

TEST(Formatter, MatchesSnprintf) {
  const char* const formats[] = {"%d", "%02d", "<%05d>", "%07d\n", "x%01d", "\n%d.%02d\n"};
  const std::int32_t fixed[] = {
      0,
      1,
      -1,
      9,
      10,
      -9,
      -10,
      99,
      100,
      -99,
      -100,
      127,
      -128,
      255,
      32767,
      -32768,
      std::numeric_limits<std::int32_t>::max(),
      std::numeric_limits<std::int32_t>::min(),
  };
  for (const char* format : formats) {
    for (const std::int32_t v : fixed) {
      EXPECT_EQ(ours(format, v, -v / 3), reference(format, v, -v / 3)) << format << " " << v;
    }
  }
  // The start value is fixed and unsigned arithmetic wraps, so every run tries the same numbers
  // and a failure can be repeated.
  std::uint32_t x = 1;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1664525U + 1013904223U;
    // The shift is 0 to 30, always less than the 32 bits of x. A shift of 30 leaves a value from 0
    // to 3; only a shift of 0 can keep the top bit and so give a negative number.
    const auto v = static_cast<std::int32_t>(x >> (x % 31));  // every magnitude, either sign
    for (const char* format : {"%d", "%02d", "\n%d.%d\n"}) {
      ASSERT_EQ(ours(format, v, -v / 7), reference(format, v, -v / 7)) << format << " " << v;
    }
  }
  for (char letter : WEEKDAY_LETTERS) {
    // A range-for over a character array visits its closing NUL as well, which is no letter.
    if (letter != '\0') {
      EXPECT_EQ(ours("%c.", letter), reference("%c.", letter));
    }
  }
}

TEST(Formatter, NeverWritesPastItsBuffer) {
  char raw[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  // The formatter is told of 5 of the 8 bytes. The whole text would be CR LF, -2147483647, CR LF;
  // CR, LF, '-', '2' and '1' fill the 5, and the three '#' behind them must survive.
  TextBuffer out{raw, raw + 5};
  const std::int32_t v = -2147483647;
  put_format(out, "\n%d\n", &v);
  EXPECT_EQ(out.next, raw + 5);
  EXPECT_EQ(std::string(raw, 8), "\r\n-21###");
}

TEST(Formatter, ConversionsAcceptsOnlyWhatItFormats) {
  struct Case {
    const char* format;
    int expected;
  };
  const Case cases[] = {
      // REPORT_FORMAT's count is a static_assert of report.hpp; this is the same shape.
      {"\n%c.%d.%d.%d, %02d:%02d:%02d\n", 7},
      {"no conversion", 0},
      {"%c%d%09d", 3},
      {"%s", -1},
      {"%", -1},
      {"%5d", -1},
      {"%0d", -1},
      {"%0xd", -1},
      {"%0", -1},
      {"%05x", -1},
      {"%%", -1},
      {"%ld", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conversions(c.format), c.expected) << c.format;
  }
}

std::string diagnostic(const char* what, const char* reason, LineEnd line_end) {
  char out[DIAGNOSTIC_CAPACITY];
  return {out, format_diagnostic(what, reason, line_end, out)};
}

TEST(Diagnostic, OneLineInThePlatformsLineEnd) {
  // The cases keep only a pointer to this text, so it must outlive them. It must also stay longer
  // than the room left for a reason, or nothing would be cut.
  const std::string long_reason(300, 'r');
  // 22 is the 20 characters of "ahora: write error: " and 2 for CR LF. The cut is the same for
  // both line ends, so the CR LF line fills DIAGNOSTIC_CAPACITY exactly and the LF line is one
  // byte shorter.
  const std::string cut = "ahora: write error: " + std::string(DIAGNOSTIC_CAPACITY - 22, 'r');
  struct Case {
    const char* what;
    const char* reason;
    LineEnd line_end;
    std::string bytes;
  };
  // A null reason and an empty one both leave out the colon and space after what.
  const Case cases[] = {
      {"the date kept changing", nullptr, LineEnd::lf, "ahora: the date kept changing\n"},
      {"write error", "", LineEnd::crlf, "ahora: write error\r\n"},  // a system with no text
      {"write error", "No space left on device", LineEnd::lf,
       "ahora: write error: No space left on device\n"},
      {"write error", "disk full", LineEnd::crlf, "ahora: write error: disk full\r\n"},
      // A reason longer than the line is cut, and the line still ends.
      {"write error", long_reason.c_str(), LineEnd::lf, cut + "\n"},
      {"write error", long_reason.c_str(), LineEnd::crlf, cut + "\r\n"},
  };
  for (const Case& c : cases) {
    const std::string got = diagnostic(c.what, c.reason, c.line_end);
    EXPECT_EQ(got, c.bytes);
    EXPECT_LE(got.size(), DIAGNOSTIC_CAPACITY);
  }
}

}  // namespace
