// The POSIX layer: the C library's local time, and write(2) and close(2) on the standard streams.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "../clock.hpp"
#include "../platform.hpp"
#include "zone.hpp"

namespace {

// The local civil time now, as the C library gives it for the zone of the process (TZ), or the
// system's reason why not.  The conversion depends on nothing but the second, and a run reads the
// clock three times or more within a second, so each second is converted once.
//
// clock_gettime reports a clock that cannot be read apart from the time, where time() gives -1,
// which is also a second (1969-12-31 23:59:59 UTC); with a 32-bit time_t it fails past 2038 with
// EOVERFLOW, never wrapping round to 1970 or 1901.
const char* local_now(std::tm& fields) {
  static std::tm converted{};
  static std::time_t converted_second = 0;
  static bool have_converted = false;

  timespec clock{};
  if (clock_gettime(CLOCK_REALTIME, &clock) != 0) {
    return std::strerror(errno);
  }
  const std::time_t now = clock.tv_sec;
  if (!have_converted || now != converted_second) {
    have_converted = false;
    settle_zone();
    if (localtime_r(&now, &converted) == nullptr) {
      return std::strerror(errno);
    }
    converted_second = now;
    have_converted = true;
  }
  fields = converted;
  return nullptr;
}

// Every byte, or the reason why not.  A write that takes nothing and gives no error is taken for
// a full device, as the GNU tools take it.
const char* write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return std::strerror(written < 0 ? errno : ENOSPC);
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return nullptr;
}

}  // namespace

const char* request_date(ClockDate& date) {
  std::tm fields{};
  if (const char* reason = local_now(fields)) {
    return reason;
  }
  // tm_year counts from 1900 and may be as large as an int: saturate rather than overflow.
  // INT32_MAX, not <limits>: the static build has C headers and a few thin C++ ones only.
  constexpr int last_year = INT32_MAX;
  date.year = fields.tm_year > last_year - 1900 ? last_year : fields.tm_year + 1900;
  date.month = fields.tm_mon + 1;
  date.day = fields.tm_mday;
  return nullptr;
}

const char* request_time(ClockTime& time) {
  std::tm fields{};
  if (const char* reason = local_now(fields)) {
    return reason;
  }
  time.hour = fields.tm_hour;
  time.minute = fields.tm_min;
  time.second = fields.tm_sec;
  return nullptr;
}

const char* write_output(const char* bytes, std::size_t size) {
  if (const char* reason = write_all(STDOUT_FILENO, bytes, size)) {
    return reason;
  }
  // Some file systems report a failed write only when the file is closed.
  if (close(STDOUT_FILENO) != 0) {
    return std::strerror(errno);
  }
  return nullptr;
}

const LineEnd TEXT_LINE_END = LineEnd::lf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_all(STDERR_FILENO, bytes, size);
}
