// A pinned clock for Wine's 32-bit loader, preloaded into it: the real-time clock answers the
// instant in FAKETIME (decimal seconds since 1970, libfaketime's FAKETIME_FMT=%s, as the tests
// set it), frozen.  Debian's 32-bit Wine is built with a 64-bit time_t and asks glibc for
// __clock_gettime64, __time64 and __gettimeofday64, none of which the 32-bit libfaketime
// replaces.  Built with _TIME_BITS=64, the C library's own declarations name those symbols, so
// these definitions take their place.  Every other clock, and every run without FAKETIME, gets
// the C library's answer.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static_assert(sizeof(time_t) == 8, "build with -D_TIME_BITS=64");

namespace {

// Whether the clock is pinned, and to what; a FAKETIME that is not a number stops the run.
bool pinned(time_t& seconds) {
  const char* text = getenv("FAKETIME");
  if (text == nullptr) {
    return false;
  }
  char* end = nullptr;
  const int saved = errno;
  errno = 0;
  seconds = strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0) {
    static const char message[] = "pinned clock: FAKETIME is not a number of seconds\n";
    (void)write(STDERR_FILENO, message, sizeof message - 1);
    _exit(125);
  }
  errno = saved;
  return true;
}

// The C library's own definition of `name`.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  time_t seconds = 0;
  if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && pinned(seconds)) {
    now->tv_sec = seconds;
    now->tv_nsec = 0;
    return 0;
  }
  return next<int (*)(clockid_t, struct timespec*)>("__clock_gettime64")(clock, now);
}

extern "C" time_t time(time_t* now) noexcept {
  time_t seconds = 0;
  if (!pinned(seconds)) {
    return next<time_t (*)(time_t*)>("__time64")(now);
  }
  if (now != nullptr) {
    *now = seconds;
  }
  return seconds;
}

extern "C" int gettimeofday(struct timeval* now, void* zone) noexcept {
  time_t seconds = 0;
  if (!pinned(seconds)) {
    return next<int (*)(struct timeval*, void*)>("__gettimeofday64")(now, zone);
  }
  now->tv_sec = seconds;
  now->tv_usec = 0;
  return 0;
}
