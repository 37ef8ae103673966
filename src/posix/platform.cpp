// The POSIX layer: the clock from clock_gettime(2), turned into local time from the zone that TZ
// names, read once into memory and checked; write(2) and close(2) on the standard streams.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "../clock.hpp"
#include "../platform.hpp"
#include "zone.hpp"
#include "zone_buffer.hpp"

namespace {

// ---- The zone: TZ resolved as the GNU C library resolves it ----
//
// Files are opened and read through syscall(2), and the environment is read through environ: in
// a dynamically linked program each C library function that it imports costs some 700
// instructions of binding at every start, more than the whole reading of a zone file.

constexpr char ZONE_DIRECTORY[] = "/usr/share/zoneinfo/";  // where TZDIR is not set
constexpr char SYSTEM_ZONE[] = "/etc/localtime";           // where TZ is not set

// The value of `name`=... in `variable`, or nullptr.
const char* value_of(const char* variable, const char* name) {
  for (; *name != '\0'; ++name, ++variable) {
    if (*variable != *name) {
      return nullptr;
    }
  }
  return *variable == '=' ? variable + 1 : nullptr;
}

const char* end_of(const char* text) {
  while (*text != '\0') {
    ++text;
  }
  return text;
}

// The kernel's struct statx as far as stx_size; its layout is the same on every architecture.
struct FileStatus {
  std::uint32_t mask;
  std::uint32_t block_size;
  std::uint64_t attributes;
  std::uint32_t links;
  std::uint32_t user;
  std::uint32_t group;
  std::uint16_t mode;
  std::uint16_t spare;
  std::uint64_t inode;
  std::uint64_t size;
  unsigned char rest[208];
};
static_assert(sizeof(FileStatus) == 256, "struct statx is 256 bytes");

// Whether `fd` is a regular file, and its size.  Where statx does not answer (a kernel before
// Linux 4.11, a filter that refuses it, an emulator that fills in nothing), fstat does.
bool regular_file_size(int fd, std::size_t& size) {
  constexpr unsigned wanted = 0x1U | 0x200U;  // STATX_TYPE | STATX_SIZE; musl 1.2.3 lacks them
  FileStatus status;                          // filled by the kernel; read only where it answered
  if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, wanted, &status) == 0 &&
      (status.mask & wanted) == wanted) {
    size = static_cast<std::size_t>(status.size);
    return S_ISREG(status.mode) && status.size <= ZONE_FILE_LIMIT;
  }
  struct stat fallback;  // filled by the kernel; read only where fstat succeeded
  if (fstat(fd, &fallback) != 0 || !S_ISREG(fallback.st_mode) || fallback.st_size < 0) {
    return false;
  }
  size = static_cast<std::size_t>(fallback.st_size);
  constexpr auto limit = static_cast<decltype(fallback.st_size)>(ZONE_FILE_LIMIT);
  return fallback.st_size <= limit;
}

// How often a read or write that EINTR interrupts is tried in all.  With no signal handler
// installed a real interruption does not repeat; a filter that answers EINTR to every call must
// not hold the run for ever, and its EINTR is then the call's failure.
constexpr int INTERRUPTED_TRIES = 16;

// The regular file at `path` in zone_bytes, as much of it as its size said.  Opened without
// blocking, so that a FIFO or a device is refused at once rather than waited on; a file that
// changes while it is read gives whatever bytes were read, which the check then judges.
bool read_zone_file(const char* path, std::size_t& size) {
  const int fd = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd < 0) {
    return false;
  }
  std::size_t expected = 0;
  bool read_all = regular_file_size(fd, expected);
  size = 0;
  int tries = 0;
  while (read_all && size < expected) {
    const long got = syscall(SYS_read, fd, zone_bytes + size, expected - size);
    if (got < 0 && errno == EINTR && ++tries < INTERRUPTED_TRIES) {
      continue;
    }
    if (got <= 0) {
      read_all = got == 0;
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  // The descriptor is left open (close-on-exec) for the run: a close would cost a system call
  // and tell nothing.
  return read_all;
}

// The zone file that `name` gives, as glibc finds one: an absolute path, or a name under
// `directory` (TZDIR, or the system's zone directory where it is unset or empty).
bool load_zone_file(const char* name, const char* directory, Zone& zone) {
  // The names are copied byte by byte, bounded at each byte: no call to memcpy, which the
  // fortified build would leave unprotected.  The system's directory, of known size, is copied
  // inline.  The path is built at the start of zone_bytes, which the file's bytes overwrite once
  // it is open: 4 KiB more of stack would cost a page fault at every run.
  constexpr std::size_t path_capacity = 4096;
  static_assert(path_capacity <= ZONE_FILE_LIMIT, "the path fits in the zone buffer");
  char* const path = reinterpret_cast<char*>(zone_bytes);
  std::size_t length = 0;
  const auto append = [&](const char* text) {
    for (; *text != '\0'; ++text) {
      if (length + 1 >= path_capacity) {
        return false;
      }
      path[length++] = *text;
    }
    path[length] = '\0';
    return true;
  };
  if (*name != '/') {
    if (directory == nullptr || *directory == '\0') {
      __builtin_memcpy(path, ZONE_DIRECTORY, sizeof ZONE_DIRECTORY - 1);
      length = sizeof ZONE_DIRECTORY - 1;
    } else if (!(append(directory) && append("/"))) {
      return false;
    }
  }
  std::size_t size = 0;
  return append(name) && read_zone_file(path, size) && zone_from_file(zone_bytes, size, zone);
}

// glibc's order: no TZ is the system's zone, an empty one the file "Universal"; a leading ':' is
// dropped; the value is a zone file if it names a sound one, else a rule, else UTC.
void load_zone(Zone& zone) {
  const char* tz = nullptr;
  const char* directory = nullptr;
  for (char* const* variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    if (tz == nullptr) {
      tz = value_of(*variable, "TZ");
    }
    if (directory == nullptr) {
      directory = value_of(*variable, "TZDIR");
    }
  }
  const char* name = tz == nullptr ? SYSTEM_ZONE : *tz == '\0' ? "Universal" : tz;
  if (*name == ':') {
    ++name;
  }
  if (*name == '\0' || !load_zone_file(name, directory, zone)) {
    zone_from_rule(name, end_of(name), zone);
  }
}

// The local civil time now, or nullptr and the system's reason in `reason`.  clock_gettime
// reports a clock that cannot be read apart from the time, where time() gives -1, which is also a
// second.  A run reads the clock three times or more within a second, so each second is converted
// once.
const LocalTime* local_now(const char*& reason) {
  static Zone zone;
  static bool loaded = false;
  static LocalTime converted;
  static std::int64_t converted_second = 0;
  timespec clock{};
  if (clock_gettime(CLOCK_REALTIME, &clock) != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  if (!loaded) {
    load_zone(zone);
  }
  if (!loaded || clock.tv_sec != converted_second) {
    converted = local_time(zone, clock.tv_sec);
    converted_second = clock.tv_sec;
    loaded = true;
  }
  return &converted;
}

// Every byte, or the reason why not.  A write that takes nothing and gives no error is taken for
// a full device, as the GNU tools take it.
const char* write_all(int fd, const char* bytes, std::size_t size) {
  int tries = 0;
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR && ++tries < INTERRUPTED_TRIES) {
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
  const char* reason = nullptr;
  const LocalTime* const now = local_now(reason);
  if (now == nullptr) {
    return reason;
  }
  // The nearest 32-bit year; INT32_MAX, not <limits>: the static build has few C++ headers.
  date.year = now->year > INT32_MAX   ? INT32_MAX
              : now->year < INT32_MIN ? INT32_MIN
                                      : static_cast<std::int32_t>(now->year);
  date.month = now->month;
  date.day = now->day;
  return nullptr;
}

const char* request_time(ClockTime& time) {
  const char* reason = nullptr;
  const LocalTime* const now = local_now(reason);
  if (now == nullptr) {
    return reason;
  }
  time.hour = now->hour;
  time.minute = now->minute;
  time.second = now->second;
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
