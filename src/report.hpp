// WEEKDAY_LETTERS, the report format, and the one formatter that every build uses: the report,
// and the one-line diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clock.hpp"
#include "platform.hpp"

// Weekday initials in Spanish, Sunday first: domingo, lunes, martes, miércoles, jueves, viernes,
// sábado.
inline constexpr char WEEKDAY_LETTERS[] = "DLMXJVS";

// Arguments: the weekday letter, day, month, year, hour, minute, second.
inline constexpr char REPORT_FORMAT[] = "\nAhora es: %c.%d.%d.%d, %02d:%02d:%02d\n";

// Bytes laid into a fixed buffer.  What does not fit is dropped, never written past the end.
struct TextBuffer {
  char* next;
  char* end;
};

namespace detail {

constexpr void put_byte(TextBuffer& out, char c) {
  if (out.next != out.end) {
    *out.next++ = c;
  }
}

// printf's "%0Nd": at least `width` characters, zeros after the sign.
constexpr void put_decimal(TextBuffer& out, std::int32_t value, int width) {
  // The magnitude is taken in unsigned arithmetic, which holds that of INT32_MIN.
  std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  if (value < 0) {
    put_byte(out, '-');
    --width;
  }
  char digits[10];  // in reverse
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0U);
  for (; width > length; --width) {
    put_byte(out, '0');
  }
  while (length > 0) {
    put_byte(out, digits[--length]);
  }
}

}  // namespace detail

// Every character of the report passes here, and every line feed leaves as CR LF: that is the
// report's format on every platform.
constexpr void put_char(TextBuffer& out, char c) {
  if (c == '\n') {
    detail::put_byte(out, '\r');
  }
  detail::put_byte(out, c);
}

constexpr void put_text(TextBuffer& out, const char* text) {
  for (; *text != '\0'; ++text) {
    put_char(out, *text);
  }
}

// How many arguments `format` converts, or -1 when a '%' in it starts none of "%c", "%d" and
// "%0Nd" (N one digit): the conversions that put_format knows.
constexpr int conversions(const char* format) {
  int count = 0;
  while (*format != '\0') {
    if (*format++ != '%') {
      continue;
    }
    if (*format == '0') {
      if (format[1] < '0' || format[1] > '9') {
        return -1;
      }
      format += 2;
    }
    if (*format != 'c' && *format != 'd') {
      return -1;
    }
    ++format;
    ++count;
  }
  return count;
}

// printf's "%c", "%d" and "%0Nd" over 32-bit arguments, taken in order; they print as snprintf
// prints them.  The program's formats are constants, so conversions() checks each of them, and
// its arguments, when the program is compiled.
constexpr void put_format(TextBuffer& out, const char* format, const std::int32_t* args) {
  while (*format != '\0') {
    const char c = *format++;
    if (c != '%') {
      put_char(out, c);
      continue;
    }
    int width = 0;
    if (*format == '0') {
      width = format[1] - '0';
      format += 2;
    }
    const std::int32_t arg = *args++;
    if (*format++ == 'c') {
      put_char(out, static_cast<char>(arg));
    } else {
      detail::put_decimal(out, arg, width);
    }
  }
}

inline constexpr std::size_t REPORT_CAPACITY = 64;

// Lays the report for `reading` with the weekday initial `letter` into `out` and returns its
// length: the empty line, then the report line, each ended by CR LF.
constexpr std::size_t format_report(const ClockReading& reading, char letter,
                                    char (&out)[REPORT_CAPACITY]) {
  const std::int32_t args[] = {
      letter,       reading.day,    reading.month,  reading.year,
      reading.hour, reading.minute, reading.second,
  };
  static_assert(conversions(REPORT_FORMAT) == sizeof args / sizeof args[0]);
  TextBuffer buffer{out, out + REPORT_CAPACITY};
  put_format(buffer, REPORT_FORMAT, args);
  return static_cast<std::size_t>(buffer.next - out);
}

namespace detail {

// The longest report: every field at the widest value its type can hold.
constexpr std::size_t longest_report() {
  char out[REPORT_CAPACITY]{};
  const ClockReading widest{-32768, -128, -128, 255, 255, 255};
  return format_report(widest, 'S', out);
}

}  // namespace detail

static_assert(detail::longest_report() < REPORT_CAPACITY, "the report must never be cut short");

inline constexpr std::size_t DIAGNOSTIC_CAPACITY = 120;

// Lays "ahora: what", or "ahora: what: reason" where there is a reason (neither nullptr nor
// empty), into `out`, ended by `line_end`, and returns its length.  A reason too long for the line
// is cut; the line end is always there.
constexpr std::size_t format_diagnostic(const char* what, const char* reason, LineEnd line_end,
                                        char (&out)[DIAGNOSTIC_CAPACITY]) {
  TextBuffer buffer{out, out + DIAGNOSTIC_CAPACITY - 2};
  put_text(buffer, "ahora: ");
  put_text(buffer, what);
  if (reason != nullptr && *reason != '\0') {
    put_text(buffer, ": ");
    put_text(buffer, reason);
  }
  buffer.end += 2;
  if (line_end == LineEnd::crlf) {
    put_char(buffer, '\n');
  } else {
    detail::put_byte(buffer, '\n');
  }
  return static_cast<std::size_t>(buffer.next - out);
}
