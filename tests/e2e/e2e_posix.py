#!/usr/bin/env python3
"""End-to-end runs of the host program in zones that are not UTC, its clock pinned.

usage: e2e_posix.py AHORA LIBFAKETIME
       e2e_posix.py AHORA --pinned AHORA-PINNED

With LIBFAKETIME, the program as shipped is run with its clock pinned by the preload.  With
--pinned, where no libfaketime is installed, the readings go to the program's own objects linked
again with the tests' clock (pinned_clock.cpp, AHORA-PINNED), and the shipped program's own
reading of the real clock is held against the C library's local time of the same second
(Python's time.localtime), in zones of each kind; the write failures are the shipped program's.
"""
import sys
import time

from harness import (Checks, base_env, check_write_failures, pinned_env, prove_pinned,
                     prove_reached, run as run_in)
from report_cases import MADRID, REPORTS
from zone_runs import oracle_report, within_one_second, zone_env

AHORA = sys.argv[1]
PINNED = sys.argv[3] if sys.argv[2] == "--pinned" else None
LIBFAKETIME = None if PINNED else sys.argv[2]
checks = Checks("e2e.posix.pinned" if PINNED else "e2e.posix")


def run(epoch, zone=MADRID, args=(), **how):
    if PINNED:
        return run_in([PINNED, *args], base_env(zone, AHORA_PINNED_EPOCH=str(epoch)), **how)
    return run_in([AHORA, *args], pinned_env(LIBFAKETIME, epoch, zone), **how)


# The pinning must take effect, or nothing below means anything.
if PINNED:
    # With no instant the pinned build refuses to run at all: one that read the real clock would
    # report now.
    unset = run_in([PINNED], base_env())
    if unset.returncode != 125 or unset.stdout != b"":
        sys.exit(f"FAIL the pinned clock is not linked into {PINNED}: with no instant it gave "
                 f"status {unset.returncode} and {unset.stdout!r}")
else:
    for epoch, zone, clock in [(1704096307, MADRID, "2024-01-01 09:05:07"),
                               (1704096307, "Pacific/Pago_Pago", "2023-12-31 21:05:07")]:
        prove_pinned(pinned_env(LIBFAKETIME, epoch, zone), clock)
prove_reached("the program", run(1704096307).stdout, b"L.1.1.2024, 09:05:07")

for epoch, zone, line in REPORTS:
    result = run(epoch, zone)
    checks.report(f"{epoch} in {zone}", result, line)

# Arguments are ignored, whatever they look like.
plain = run(1704096307)
for args in [["--help"], ["-v", "extra", ""], ["%s%n%d"], ["x" * 100000]]:
    result = run(1704096307, args=args)
    checks.check(f"arguments {args[0][:10]!r}...: output",
                 (result.stdout, result.stderr, result.returncode),
                 (plain.stdout, plain.stderr, plain.returncode))

# The second that time() gives for a failure is a second like any other.  (libfaketime takes a
# leading minus for an offset, so the instant is given as a local time.)
if PINNED:
    result = run(-1, "UTC")
else:
    before_1970 = base_env("UTC", LD_PRELOAD=LIBFAKETIME, FAKETIME="1969-12-31 23:59:59")
    prove_pinned(before_1970, "1969-12-31 23:59:59")
    result = run_in([AHORA], before_1970)
checks.check("1969-12-31 23:59:59 UTC", (result.returncode, result.stdout, result.stderr),
             (0, b"\r\nAhora es: X.31.12.1969, 23:59:59\r\n", b""))

# A reading that the report cannot hold is refused, with nothing on stdout.
result = run(1200110857200)  # 1 January 40000
checks.failure("year 40000", result, b"clock out of range (years 1 to 32767)")
checks.check("year 40000: stdout", result.stdout, b"")


if PINNED:
    # The program as shipped reads the real clock: a file zone, a rule, a name that no file has,
    # and no TZ at all, each against the C library's local time of that second.
    for zone in [MADRID, "America/St_Johns", "CET-1CEST,M3.5.0,M10.5.0/3", "Nowhere/Atlantis",
                 None]:
        env = zone_env(zone)
        now, shipped = within_one_second([lambda: int(time.time()),
                                          lambda env=env: run_in([AHORA], env)])
        expected = oracle_report("UTC0" if zone == "Nowhere/Atlantis" else zone, now)
        label = "no TZ" if zone is None else f"TZ={zone!r}"
        checks.check(f"{label}: the real clock", (shipped.returncode, shipped.stdout,
                                                  shipped.stderr), (0, expected, b""))

# The report counts as written only when the system took all of it.  Unpinned with a closed
# stdout: libfaketime keeps a shared-memory file open, which would take the free descriptor 1.
if PINNED:
    check_write_failures(checks, lambda **how: run_in([AHORA], base_env(), **how))
else:
    check_write_failures(
        checks, lambda **how: run(1704096307, **how),
        lambda **how: run_in([AHORA], base_env(), **how))

checks.finish()
