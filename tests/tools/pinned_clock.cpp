// The tests' pinned clock, linked with a program's own objects and --wrap=clock_gettime and
// --wrap=__clock_gettime64 (the name that a 32-bit C library with a 64-bit time_t gives it): the
// program's reads of CLOCK_REALTIME come here and get the instant in AHORA_PINNED_EPOCH (decimal
// seconds since 1970, maybe negative), which the program's own zone code then converts.
// C headers: this file is built against glibc and against musl, which has no C++ library headers
// here.
#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern "C" {
int __wrap_clock_gettime(clockid_t clock, struct timespec* now);
int __wrap___clock_gettime64(clockid_t clock, struct timespec* now);
}

namespace {

// The pinned instant; a test that forgot to set it must not quietly read the real clock.
time_t pinned_epoch() {
  const char* text = getenv("AHORA_PINNED_EPOCH");
  char* end = nullptr;
  errno = 0;
  const long long seconds = text == nullptr ? 0 : strtoll(text, &end, 10);
  if (text == nullptr || end == text || *end != '\0' || errno != 0) {
    static const char message[] = "pinned clock: AHORA_PINNED_EPOCH is not a number of seconds\n";
    (void)write(STDERR_FILENO, message, sizeof message - 1);
    _exit(125);
  }
  return static_cast<time_t>(seconds);
}

// The program reads CLOCK_REALTIME alone; any other clock fails, so that a program that came to
// read one would show it rather than get the real clock unpinned.
int pinned_clock_gettime(clockid_t clock, struct timespec* now) {
  if (clock != CLOCK_REALTIME) {
    errno = EINVAL;
    return -1;
  }
  now->tv_sec = pinned_epoch();
  now->tv_nsec = 0;
  return 0;
}

}  // namespace

int __wrap_clock_gettime(clockid_t clock, struct timespec* now) {
  return pinned_clock_gettime(clock, now);
}

int __wrap___clock_gettime64(clockid_t clock, struct timespec* now) {
  return pinned_clock_gettime(clock, now);
}
