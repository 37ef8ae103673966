// A preloaded library that makes write(2) and close(2) on standard output, and the clock, fail on
// demand, so that the real program meets the faults that a disk, a pipe, a signal or a broken
// clock can give it.
//
//   AHORA_WRITE_FAULT=eintr    the first write is interrupted (EINTR) before it takes anything
//   AHORA_WRITE_FAULT=trickle  every write takes one byte
//   AHORA_WRITE_FAULT=short    the first write takes 10 bytes, the next fails with ENOSPC
//   AHORA_WRITE_FAULT=zero     every write takes nothing and gives no error
//   AHORA_CLOSE_FAULT=eio      close closes, then fails with EIO, as NFS may on a lost write
//   AHORA_CLOCK_FAULT=einval   clock_gettime fails with EINVAL, as it does for a clock that the
//                              kernel cannot read
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <ctime>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);
using ClockFunction = int (*)(clockid_t, timespec*);

bool fault_is(const char* variable, const char* mode) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::strcmp(value, mode) == 0;
}

int stdout_writes = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (fd != STDOUT_FILENO || size == 0) {
    return real(fd, bytes, size);
  }
  const int nth = ++stdout_writes;
  if (fault_is("AHORA_WRITE_FAULT", "eintr") && nth == 1) {
    errno = EINTR;
    return -1;
  }
  if (fault_is("AHORA_WRITE_FAULT", "trickle")) {
    return real(fd, bytes, 1);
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
  const int result = real(fd);
  if (fd == STDOUT_FILENO && result == 0 && fault_is("AHORA_CLOSE_FAULT", "eio")) {
    errno = EIO;
    return -1;
  }
  return result;
}

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
  static const auto real = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (fault_is("AHORA_CLOCK_FAULT", "einval")) {
    errno = EINVAL;
    return -1;
  }
  return real(clock, now);
}
