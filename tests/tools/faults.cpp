// A preloaded library that makes the program's reads of the zone file, its write(2) and close(2)
// on standard output, and the clock, fail on demand, so that the real program meets the faults
// that a disk, a pipe, a signal or a broken clock can give it.  The program reads and closes
// through syscall(2), which is replaced here too.
//
//   AHORA_READ_FAULT=eintr     every read by offset (pread64) is interrupted (EINTR)
//   AHORA_READ_FAULT=stutter   every other read is interrupted, and the others take one byte
//   AHORA_READ_FAULT=eintr:N   the first N reads are interrupted, the later ones read
//   AHORA_WRITE_FAULT=eintr    the first write is interrupted (EINTR) before it takes anything
//   AHORA_WRITE_FAULT=eintr:N  the first N writes are interrupted, the later ones write
//   AHORA_WRITE_FAULT=eio      the first write fails with EIO, the later ones write
//   AHORA_WRITE_FAULT=trickle  every write takes one byte
//   AHORA_WRITE_FAULT=stutter  every other write is interrupted, and the others take two bytes
//   AHORA_WRITE_FAULT=short    the first write takes 10 bytes, the next fails with ENOSPC
//   AHORA_WRITE_FAULT=zero     every write takes nothing and gives no error
//   AHORA_CLOSE_FAULT=eio      close closes, then fails with EIO, as NFS may on a lost write
//   AHORA_CLOSE_FAULT=eintr    close closes, then fails with EINTR, as Linux may on a signal
//   AHORA_CLOCK_FAULT=einval   clock_gettime fails with EINVAL, as it does for a clock that the
//                              kernel cannot read
//   AHORA_CLOCK_FAULT=once     the first clock_gettime answers, every later one fails so
//   AHORA_OPEN_FAULT=abort     an open through syscall(2), as of the zone file, ends the process
//                              by SIGABRT: a run that must open nothing
//   AHORA_WRITE_LOG=PATH       each write(2) call on standard output adds a line to PATH
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);
using ClockFunction = int (*)(clockid_t, timespec*);
using SyscallFunction = long (*)(long, ...);

bool fault_is(const char* variable, const char* mode) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::strcmp(value, mode) == 0;
}

// N of a mode "`mode`:N" in `variable`, or -1.
long fault_count(const char* variable, const char* mode) {
  const char* value = std::getenv(variable);
  const std::size_t length = std::strlen(mode);
  if (value == nullptr || std::strncmp(value, mode, length) != 0 || value[length] != ':') {
    return -1;
  }
  return std::strtol(value + length + 1, nullptr, 10);
}

int stdout_writes = 0;
int reads = 0;
int clock_reads = 0;

// A close that has closed, then the fault's error, if any.
int close_result(int fd, int result) {
  if (fd == STDOUT_FILENO && result == 0) {
    if (fault_is("AHORA_CLOSE_FAULT", "eio")) {
      errno = EIO;
      return -1;
    }
    if (fault_is("AHORA_CLOSE_FAULT", "eintr")) {
      errno = EINTR;
      return -1;
    }
  }
  return result;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (fd != STDOUT_FILENO || size == 0) {
    return real(fd, bytes, size);
  }
  const int nth = ++stdout_writes;
  if (const char* log = std::getenv("AHORA_WRITE_LOG")) {
    const int fd_log = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    (void)real(fd_log, "write\n", 6);
    (void)close(fd_log);
  }
  if ((fault_is("AHORA_WRITE_FAULT", "eintr") && nth == 1) ||
      nth <= fault_count("AHORA_WRITE_FAULT", "eintr")) {
    errno = EINTR;
    return -1;
  }
  if (fault_is("AHORA_WRITE_FAULT", "eio") && nth == 1) {
    errno = EIO;
    return -1;
  }
  if (fault_is("AHORA_WRITE_FAULT", "trickle")) {
    return real(fd, bytes, 1);
  }
  if (fault_is("AHORA_WRITE_FAULT", "stutter")) {
    if (nth % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return real(fd, bytes, size < 2 ? size : 2);
  }
  if (fault_is("AHORA_WRITE_FAULT", "short")) {
    if (nth > 1) {
      errno = ENOSPC;
      return -1;
    }
    return real(fd, bytes, size < 10 ? size : 10);
  }
  if (fault_is("AHORA_WRITE_FAULT", "zero")) {
    return 0;
  }
  return real(fd, bytes, size);
}

extern "C" int close(int fd) {
  static const auto real = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  return close_result(fd, real(fd));
}

extern "C" long syscall(long number, ...) noexcept {
  static const auto real = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
  long a[6];
  va_list arguments;
  va_start(arguments, number);
  for (long& argument : a) {
    argument = va_arg(arguments, long);
  }
  va_end(arguments);
  if (number == SYS_openat && fault_is("AHORA_OPEN_FAULT", "abort")) {
    std::raise(SIGABRT);
  }
  if (number == SYS_pread64) {
    const int nth = ++reads;
    if (fault_is("AHORA_READ_FAULT", "eintr") ||
        (fault_is("AHORA_READ_FAULT", "stutter") && nth % 2 == 1) ||
        nth <= fault_count("AHORA_READ_FAULT", "eintr")) {
      errno = EINTR;
      return -1;
    }
    if (fault_is("AHORA_READ_FAULT", "stutter") && a[2] > 1) {
      a[2] = 1;
    }
  }
  const long result = real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  if (number == SYS_close) {
    return close_result(static_cast<int>(a[0]), static_cast<int>(result));
  }
  return result;
}

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
  static const auto real = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (fault_is("AHORA_CLOCK_FAULT", "einval") ||
      (fault_is("AHORA_CLOCK_FAULT", "once") && ++clock_reads > 1)) {
    errno = EINVAL;
    return -1;
  }
  return real(clock, now);
}
