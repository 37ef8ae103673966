// The clock of the pinned test build of static/ahora: linked with --wrap=time and
// --wrap=clock_gettime, the program's calls come here and get the instant in AHORA_PINNED_EPOCH
// (decimal seconds since 1970, maybe negative), which musl's own zone code then converts.
// C headers: this file is built only against musl, which has no C++ library headers here.
#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern "C" {
int __real_clock_gettime(clockid_t clock, struct timespec* now);
time_t __wrap_time(time_t* now);
int __wrap_clock_gettime(clockid_t clock, struct timespec* now);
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
  return seconds;
}

}  // namespace

time_t __wrap_time(time_t* now) {
  const time_t seconds = pinned_epoch();
  if (now != nullptr) {
    *now = seconds;
  }
  return seconds;
}

int __wrap_clock_gettime(clockid_t clock, struct timespec* now) {
  if (clock != CLOCK_REALTIME) {
    return __real_clock_gettime(clock, now);
  }
  now->tv_sec = pinned_epoch();
  now->tv_nsec = 0;
  return 0;
}
