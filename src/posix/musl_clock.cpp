// clock_gettime(2) of the static program, in place of musl's, which is weak: a system call at each
// read.  musl's looks the vDSO up at its first call, and that touches three pages (the vDSO's
// header and code, the kernel's clock data) whose faults cost more than the one read of a run.
// Where the system call fails (a container's filter may refuse it with EPERM or ENOSYS, and the
// vDSO, which never enters the kernel, still reads the clock), musl's own is asked: a program of
// another build reads the clock wherever this one can.  Where the C library's timespec is not the
// one of SYS_clock_gettime (32-bit targets, whose 64-bit reading is SYS_clock_gettime64, absent
// before Linux 5.1), musl's own stays.
#include <cerrno>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

#ifndef SYS_clock_gettime64
// musl's clock_gettime under its own name, of which the public one is a weak alias.
extern "C" int __clock_gettime(clockid_t clock, struct timespec* now);

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
  if (syscall(SYS_clock_gettime, clock, now) == 0) {
    return 0;
  }
  // Where the system call and the vDSO give ENOSYS, musl's own takes gettimeofday(2)'s reading
  // without looking at its result, and returns 0 with the microseconds, times 1000, of whatever
  // `now` held.  A count that no clock gives shows that none answered: no reading, and the
  // reason is the refused call's.
  const int refused = errno;
  now->tv_nsec = -1;
  if (__clock_gettime(clock, now) != 0) {
    return -1;
  }
  if (now->tv_nsec < 0 || now->tv_nsec >= 1000000000) {
    errno = refused;
    return -1;
  }
  return 0;
}
#endif
