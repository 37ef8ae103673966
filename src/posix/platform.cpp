// The POSIX layer: the clock from clock_gettime(2), turned into local time from the zone that TZ
// names, read once into memory and checked; write(2) and close(2) on the standard streams.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "../clock.hpp"
#include "../platform.hpp"
#include "tzif.hpp"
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

// How many calls in a row EINTR may interrupt before they moved a byte.  With no signal handler
// installed a real interruption does not repeat; a filter that answers EINTR to every call must
// not hold the run for ever, and its EINTR is then the call's failure.  A call that moves bytes
// starts the count again, so that a long transfer in small pieces is never cut short.
constexpr int INTERRUPTED_TRIES = 16;

// pread(2) through syscall(2): the 64-bit offset takes two registers on 32-bit targets, an
// aligned pair on ARM and MIPS.  Offsets here are below the zone limit, so the high word is 0.
long read_at(int fd, unsigned char* bytes, std::size_t size, std::size_t offset) {
#if __SIZEOF_LONG__ == 8
  return syscall(SYS_pread64, fd, bytes, size, offset);
#else
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define AHORA_OFFSET_WORDS offset, 0
#else
#define AHORA_OFFSET_WORDS 0, offset
#endif
#if defined(__i386__)
  return syscall(SYS_pread64, fd, bytes, size, AHORA_OFFSET_WORDS);
#elif defined(__arm__) || defined(__mips__)
  return syscall(SYS_pread64, fd, bytes, size, 0, AHORA_OFFSET_WORDS);
#else
#error "how this target passes pread64's 64-bit offset"
#endif
#undef AHORA_OFFSET_WORDS
#endif
}

// Bytes from `offset` into [bytes, bytes + capacity), until the file ends or the room does: true
// with `got` bytes read, false where a read fails.
bool read_from(int fd, std::size_t offset, unsigned char* bytes, std::size_t capacity,
               std::size_t& got) {
  got = 0;
  int interrupted = 0;
  while (got < capacity) {
    const long n = read_at(fd, bytes + got, capacity - got, offset + got);
    if (n == 0) {
      return true;
    }
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      interrupted = 0;
    } else if (errno != EINTR || ++interrupted == INTERRUPTED_TRIES) {
      return false;
    }
  }
  return true;
}

// The version 2+ part of the zone file at `path` (its second header to its end) in zone_bytes,
// read to the file's end: true where the file ended within the limit.  Read by offset: the first
// header, whose counts say where that part begins, then that part alone; the version 1 block
// between them is never read, and a file whose part would begin past the limit is larger than it.
// No stat call decides anything (a container's filter may refuse every one of them).  Opened
// without blocking: a FIFO, a pipe or a terminal cannot be read by offset (ESPIPE), whatever a
// writer put in it; a directory fails with EISDIR; a device such as /dev/zero has no header.  A
// file whose stat size says more than it holds (sysfs says 4096) gives what it holds, which the
// check then judges, as it judges a file that changes while it is read.
bool read_zone_file(const char* path, std::size_t& size) {
  const int fd = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd < 0) {
    return false;
  }
  // The descriptor is left open (close-on-exec) for the run: a close would cost a system call
  // and tell nothing.  The part is read over the header, which is no longer needed, at the start
  // of the buffer, whose first page holds data that start-up has written.
  std::size_t offset = 0;
  unsigned char beyond = 0;  // where a full buffer looks for one byte more
  std::size_t more = 0;
  return read_from(fd, 0, zone_bytes, TZIF_HEADER_SIZE, size) && size == TZIF_HEADER_SIZE &&
         tzif_second_part(zone_bytes, ZONE_FILE_LIMIT, offset) &&
         read_from(fd, offset, zone_bytes, ZONE_FILE_LIMIT - offset, size) &&
         (offset + size < ZONE_FILE_LIMIT ||
          (read_from(fd, ZONE_FILE_LIMIT, &beyond, 1, more) && more == 0));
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
  return append(name) && read_zone_file(path, size) &&
         zone_from_second_part(zone_bytes, size, zone);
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

// The local civil time of the run, or nullptr and the system's reason in `reason`.  The clock
// is read once, at the first request, and every request of the run is answered from that one
// reading: it gives the date and the time of day of one instant, so they always agree, and a
// run makes one clock_gettime rather than three.  clock_gettime reports a clock that cannot be
// read apart from the time, where time() gives -1, which is also a second.
const LocalTime* local_now(const char*& reason) {
  static LocalTime now;
  static const char* failure = nullptr;
  static bool read = false;
  if (!read) {
    read = true;
    timespec clock{};
    if (clock_gettime(CLOCK_REALTIME, &clock) != 0) {
      failure = std::strerror(errno);
    } else {
      static Zone zone;  // a file zone points into zone_bytes, which outlives it
      load_zone(zone);
      now = local_time(zone, clock.tv_sec);
    }
  }
  reason = failure;
  return failure == nullptr ? &now : nullptr;
}

// Every byte, or the reason why not.  A write that takes nothing and gives no error is taken for
// a full device, as the GNU tools take it.
const char* write_all(int fd, const char* bytes, std::size_t size) {
  int interrupted = 0;
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR && ++interrupted < INTERRUPTED_TRIES) {
      continue;
    }
    if (written <= 0) {
      return std::strerror(written < 0 ? errno : ENOSPC);
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    interrupted = 0;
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
  // Some file systems report a failed write only when the file is closed.  Closed by the system
  // call, as the zone file is read, so that every build judges alike: musl's close(3) takes EINTR
  // for success, glibc's does not.  After EINTR, Linux has released the descriptor, but whether
  // the data reached the file (NFS, FUSE) is unknown: that is a failed close too.
  if (syscall(SYS_close, STDOUT_FILENO) != 0) {
    return std::strerror(errno);
  }
  return nullptr;
}

const LineEnd TEXT_LINE_END = LineEnd::lf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_all(STDERR_FILENO, bytes, size);
}
