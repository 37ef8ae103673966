// The POSIX layer: the C library's local time, and write(2) and close(2) on the standard streams.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "../platform.hpp"
#include "zone.hpp"

namespace {

int last_error = 0;

// The local civil time now, as the C library gives it for the zone of the process (TZ).  The
// conversion depends on nothing but the second, and a run reads the clock three times or more
// within a second, so each second is converted once.
//
// clock_gettime reports a clock that cannot be read apart from the time, where time() gives -1,
// which is also a second (1969-12-31 23:59:59 UTC); with a 32-bit time_t it fails past 2038 with
// EOVERFLOW, never wrapping round to 1970 or 1901.
bool local_now(std::tm& fields) {
  static std::tm converted{};
  static std::time_t converted_second = 0;
  static bool have_converted = false;

  timespec clock{};
  if (clock_gettime(CLOCK_REALTIME, &clock) != 0) {
    last_error = errno;
    have_converted = false;
    return false;
  }
  const std::time_t now = clock.tv_sec;
  if (!have_converted || now != converted_second) {
    settle_zone();
    if (localtime_r(&now, &converted) == nullptr) {
      last_error = errno;
      have_converted = false;
      return false;
    }
    converted_second = now;
    have_converted = true;
  }
  fields = converted;
  return true;
}

// Every byte, or false.  A write that takes nothing and gives no error is taken for a full
// device, as the GNU tools take it.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      last_error = written < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool request_date(ClockDate& date) {
  std::tm fields{};
  if (!local_now(fields)) {
    return false;
  }
  // tm_year counts from 1900 and may be as large as an int: saturate rather than overflow.
  // INT32_MAX, not <limits>: the static build has C headers and a few thin C++ ones only.
  constexpr int last_year = INT32_MAX;
  date.year = fields.tm_year > last_year - 1900 ? last_year : fields.tm_year + 1900;
  date.month = fields.tm_mon + 1;
  date.day = fields.tm_mday;
  return true;
}

bool request_time(ClockTime& time) {
  std::tm fields{};
  if (!local_now(fields)) {
    return false;
  }
  time.hour = fields.tm_hour;
  time.minute = fields.tm_min;
  time.second = fields.tm_sec;
  return true;
}

bool write_output(const char* bytes, std::size_t size) {
  if (!write_all(STDOUT_FILENO, bytes, size)) {
    return false;
  }
  // Some file systems report a failed write only when the file is closed.
  if (close(STDOUT_FILENO) != 0) {
    last_error = errno;
    return false;
  }
  return true;
}

const LineEnd TEXT_LINE_END = LineEnd::lf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_all(STDERR_FILENO, bytes, size);  // nowhere left to report a failure
}

const char* failure_reason() { return last_error == 0 ? nullptr : std::strerror(last_error); }
