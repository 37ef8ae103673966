#!/usr/bin/env python3
"""Every static program with the clock's sources refused in turn: clock_gettime refused with
EPERM or with ENOSYS (SECCOMP-RUN; on x86-64 i386's clock_gettime64 too), gettimeofday allowed or
refused with the same error, and the vDSO there or hidden (NO-VDSO: AT_SYSINFO_EHDR and
AT_SYSINFO taken out of the auxiliary vector at exec, as a kernel booted with vdso=0 starts a
program).  Where a source answers, the report of the real second, against glibc's localtime_r
(Python's time.localtime) in Asia/Tokyo; where none does, exit 1, nothing on standard output and
one line, "ahora: cannot read the date: " and the refused call's reason, never a report of 1970.

The sources, as the static programs ask them: the vDSO, then the clock_gettime system call, then
gettimeofday where clock_gettime does not exist (ENOSYS); a refusal (EPERM) is the answer.  A
program under QEMU's user mode is QEMU, which reads the host's clock for it: NO-VDSO hides the
host's vDSO from QEMU, and QEMU's clock calls then meet the filter.  Debian 12's QEMU gives its
guest no vDSO; a later QEMU's guest vDSO makes the system call, which QEMU answers so, and
hiding QEMU's own hides every clock that does not pass the filter.

Where the machine cannot make the setting (no seccomp, no ptrace, no vDSO to hide), the script
says so in one line and counts as skipped (harness.cannot_run), or fails under CI=true.

usage: e2e_static_clock.py SECCOMP-RUN NO-VDSO STATIC [NAME=COMMAND...]

Each NAME=COMMAND is one more static program: a command line with ',' between its words (a
program of another architecture under QEMU, say).
"""
import concurrent.futures
import platform
import sys
import time

from harness import Checks, cannot_run
from zone_runs import attempt, oracle_report, within_one_second, zone_env

SECCOMP_RUN, NO_VDSO, STATIC = sys.argv[1:4]
PROGRAMS = [("static/ahora", [STATIC])] + [
    (name, command.split(",")) for name, command in (arg.split("=", 1) for arg in sys.argv[4:])]
TEST = "e2e.static.clock"
ZONE = "Asia/Tokyo"
checks = Checks(TEST)

# The i386 static program also natively, where the kernel runs it: its own clock calls.
for name, command in list(PROGRAMS):
    if (name == "static.i386" and platform.machine() == "x86_64" and
            attempt(command[-1:], zone_env("UTC0"))[0] == 0):
        PROGRAMS.append(("static.i386, run natively", command[-1:]))

# What this machine gives: a filter, a tracer, and a vDSO whose clock reads without the kernel
# (Python's time.time() is glibc's clock_gettime, which takes the vDSO where there is one).
CLOCK = [sys.executable, "-c", "import time; print(int(time.time()))"]
VDSO = [sys.executable, "-c", "import ctypes; libc = ctypes.CDLL(None); "
        "libc.getauxval.restype = ctypes.c_ulong; print(libc.getauxval(33))"]  # AT_SYSINFO_EHDR
for probe, what in [([SECCOMP_RUN, "true"], "a seccomp filter"), ([NO_VDSO, "true"], "ptrace")]:
    got = attempt(probe, zone_env("UTC0"))
    if got[0] != 0:
        lines = got[2].decode(errors="replace").strip().splitlines()
        cannot_run(TEST, f"{what}: {probe[0]} exits {got[0]}{': ' + lines[-1] if lines else ''}")
seen, hidden = (attempt(wrapper + VDSO, zone_env("UTC0")) for wrapper in ([], [NO_VDSO]))
if seen[0] != 0 or seen[1] == b"0\n":
    cannot_run(TEST, f"this kernel gives programs no vDSO: {seen!r}")
checks.check("NO-VDSO hides the vDSO", hidden, (0, b"0\n", b""))
refused = attempt([SECCOMP_RUN, "--refuse=clock_gettime:EPERM"] + CLOCK, zone_env("UTC0"))
if refused[0] != 0:
    cannot_run(TEST, "the vDSO's clock enters the kernel here (a clock source without a vDSO "
                     f"reading), so the filter refuses it: {refused!r}")
checks.check("NO-VDSO: the clock system call refused", attempt(
    [SECCOMP_RUN, "--refuse=clock_gettime:EPERM", NO_VDSO] + CLOCK, zone_env("UTC0"))[0], 1)

REPORT = "the report"
# clock_gettime's error, gettimeofday refused with it, the vDSO there: the outcome.
CASES = [
    ("EPERM", False, True, REPORT),
    ("EPERM", True, True, REPORT),
    ("ENOSYS", False, True, REPORT),
    ("ENOSYS", True, True, REPORT),
    ("EPERM", False, False, b"Operation not permitted"),
    ("EPERM", True, False, b"Operation not permitted"),
    ("ENOSYS", False, False, REPORT),
    ("ENOSYS", True, False, b"Function not implemented"),
]


def one(job):
    """The run of one case, and the real second that it ran in."""
    (_, command), (error, gettimeofday, vdso, _) = job
    argv = [SECCOMP_RUN, f"--refuse=clock_gettime:{error}"]
    argv += [f"--refuse=gettimeofday:{error}"] if gettimeofday else []
    argv += ([] if vdso else [NO_VDSO]) + command
    return within_one_second([lambda: attempt(argv, zone_env(ZONE), timeout=10),
                              lambda: int(time.time())])


JOBS = [(program, case) for program in PROGRAMS for case in CASES]
with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
    RESULTS = list(pool.map(one, JOBS))
for ((label, _), (error, gettimeofday, vdso, expected)), (got, epoch) in zip(JOBS, RESULTS):
    name = (f"{label}, clock_gettime {error}, gettimeofday "
            f"{'refused' if gettimeofday else 'allowed'}, {'the' if vdso else 'no'} vDSO")
    if expected == REPORT:
        checks.check(name, got, (0, oracle_report(ZONE, epoch), b""))
    else:
        checks.check(name, got, (1, b"", b"ahora: cannot read the date: " + expected + b"\n"))
checks.finish()
