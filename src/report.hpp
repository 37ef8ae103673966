// WEEKDAY_LETTERS, the report format, and the one formatter that every build uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clock.hpp"

// Weekday initials in Spanish, Sunday first: domingo, lunes, martes, miércoles, jueves, viernes,
// sábado.
inline constexpr char WEEKDAY_LETTERS[] = "DLMXJVS";

// Arguments: the weekday letter, day, month, year, hour, minute, second.
inline constexpr char REPORT_FORMAT[] = "\nAhora es: %c.%d.%d.%d, %02d:%02d:%02d\n";

// Bytes laid into a fixed buffer.  What does not fit is dropped, never written past the end.
struct TextBuffer {
  char* data;
  std::size_t capacity;
  std::size_t size;
};

namespace detail {

constexpr void put_byte(TextBuffer& out, char c) {
  if (out.size < out.capacity) {
    out.data[out.size++] = c;
  }
}

constexpr void put_repeated(TextBuffer& out, char c, int count) {
  for (; count > 0; --count) {
    put_byte(out, c);
  }
}

// printf's "%d", in a field of at least `width`, padded on the left with blanks or after the sign
// with zeros.
constexpr void put_decimal(TextBuffer& out, std::int32_t value, int width, bool zeros) {
  // The magnitude is taken in unsigned arithmetic, which holds that of INT32_MIN.
  std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char digits[10]{};  // in reverse
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0U);
  const int padding = width - length - (value < 0 ? 1 : 0);
  if (!zeros) {
    put_repeated(out, ' ', padding);
  }
  if (value < 0) {
    put_byte(out, '-');
  }
  if (zeros) {
    put_repeated(out, '0', padding);
  }
  while (length > 0) {
    put_byte(out, digits[--length]);
  }
}

}  // namespace detail

// Every character that the program writes passes here, and every line feed leaves as CR LF.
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

// printf's "%c", "%d" and "%Nd"/"%0Nd" (N from 0 to 99) over 32-bit arguments, taken in order;
// they print as snprintf prints them.  Other text, any other conversion ("%%" among them) and a
// conversion that finds no argument left are copied as they stand.
constexpr void put_format(TextBuffer& out, const char* format, const std::int32_t* args,
                          std::size_t count) {
  std::size_t next = 0;
  while (*format != '\0') {
    if (*format != '%') {
      put_char(out, *format++);
      continue;
    }
    const char* spec = format + 1;
    const bool zeros = *spec == '0';
    spec += zeros ? 1 : 0;
    int width = 0;
    for (int i = 0; i < 2 && *spec >= '0' && *spec <= '9'; ++i) {
      width = 10 * width + (*spec++ - '0');
    }
    if ((*spec != 'c' && *spec != 'd') || next == count) {
      while (format != spec) {
        put_char(out, *format++);  // and the letter after it goes as plain text
      }
      continue;
    }
    const std::int32_t arg = args[next++];
    if (*spec == 'c') {
      detail::put_repeated(out, ' ', width - 1);
      put_char(out, static_cast<char>(arg));
    } else {
      detail::put_decimal(out, arg, width, zeros);
    }
    format = spec + 1;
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
  TextBuffer buffer{out, REPORT_CAPACITY, 0};
  put_format(buffer, REPORT_FORMAT, args, sizeof args / sizeof args[0]);
  return buffer.size;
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
