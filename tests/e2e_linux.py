#!/usr/bin/env python3
"""End-to-end runs of a Linux program of another architecture under QEMU's user mode (or of the
host's own architecture without it), with the clock pinned by libfaketime and the zone set: the
shared table of readings, the failures.

usage: e2e_linux.py NAME AHORA PIN LIBFAKETIME [EMULATOR...]

EMULATOR is QEMU's command line with its options (-L and the folder of the C library), none for
the host's own architecture.  PIN says where libfaketime goes, and LIBFAKETIME is the library for
that place:

  guest     into the program (amd64, arm64): the target's libfaketime, preloaded by the program's
            own dynamic loader, replaces the C library's clock functions as it does on the host.
            QEMU here is statically linked, so the preload reaches the program alone.

  emulator  into QEMU itself (every other target): the host's libfaketime, preloaded into a
            dynamically linked QEMU, and kept from the program with QEMU's -U.  A 32-bit program
            built with a 64-bit time_t calls __time64 and __clock_gettime64, which the target's
            libfaketime does not replace, and most targets have no libfaketime that dpkg can
            install beside the host's.  The clock reaches the program through the system call
            (clock_gettime64 on a 32-bit target), and QEMU's user mode answers every system call
            of the program with the host C library's clock_gettime, which libfaketime pins.  The
            program, its C library and their clock path run unchanged, byte for byte as shipped;
            only the answer of the (emulated) kernel is pinned, as a clock set to that instant
            would give it.
"""
import sys

from harness import (Checks, base_env, check_write_failures, pinned_env, prove_pinned,
                     prove_reached, run as run_in)
from report_cases import MADRID, REPORTS

NAME, AHORA, PIN, LIBFAKETIME = sys.argv[1:5]
EMULATOR = sys.argv[5:]
if PIN not in ("guest", "emulator"):
    sys.exit(f"unknown pin {PIN!r}: guest or emulator")
if PIN == "emulator" and not EMULATOR:
    sys.exit("the emulator pin needs an emulator")
COMMAND = [*EMULATOR, *(["-U", "LD_PRELOAD"] if PIN == "emulator" else []), AHORA]
checks = Checks(NAME)

# A minute past the last second that a 32-bit time_t holds, 2038-01-19 03:14:07 UTC.
PAST_2038 = 2**31 - 1 + 61


def run(env, **how):
    return run_in(COMMAND, env, timeout=120, **how)


def at(epoch, zone=MADRID):
    return pinned_env(LIBFAKETIME, epoch, zone)


# The pinning must reach the program, or nothing below means anything: an unpinned run cannot
# show 2038.  The host's libfaketime is first proved on GNU date, as on the host.
if PIN == "emulator":
    prove_pinned(at(PAST_2038), "2038-01-19 04:15:08")
prove_reached(" ".join(COMMAND), run(at(PAST_2038)).stdout, b"M.19.1.2038, 04:15:08")

# The same bytes as the host program gives for the same readings.
for epoch, zone, line in REPORTS:
    result = run(at(epoch, zone))
    checks.report(f"{epoch} in {zone}", result, line)

result = run(at(1200110857200))  # 1 January 40000
checks.failure("year 40000", result, b"clock out of range (years 1 to 32767)")
checks.check("year 40000: stdout", result.stdout, b"")

# Unpinned with a closed stdout: libfaketime keeps a shared-memory file open, which would take
# the free descriptor 1.
check_write_failures(checks, lambda **how: run(at(1704096307), **how),
                     lambda **how: run(base_env(), **how))

checks.finish()
