// clock_gettime(2) of the static program, in place of musl's, which is weak: a system call at each
// read.  musl's looks the vDSO up at its first call, and that touches three pages (the vDSO's
// header and code, the kernel's clock data) whose faults cost more than the few reads of a run.
// Where the C library's timespec is not the one of SYS_clock_gettime (32-bit targets, whose
// 64-bit reading is SYS_clock_gettime64, absent before Linux 5.1), musl's own stays.
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

#ifndef SYS_clock_gettime64
extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
  return static_cast<int>(syscall(SYS_clock_gettime, clock, now));
}
#endif
