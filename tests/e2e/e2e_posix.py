#!/usr/bin/env python3
"""End-to-end runs of the host program, its clock pinned by libfaketime, in zones that are not UTC.

usage: e2e_posix.py AHORA LIBFAKETIME
"""
import sys

from harness import (Checks, base_env, check_write_failures, pinned_env, prove_pinned,
                     prove_reached, run as run_in)
from report_cases import MADRID, REPORTS

AHORA, LIBFAKETIME = sys.argv[1], sys.argv[2]
checks = Checks("e2e.posix")


def run(epoch, zone=MADRID, args=(), **how):
    return run_in([AHORA, *args], pinned_env(LIBFAKETIME, epoch, zone), **how)


# The pinning must take effect, or nothing below means anything.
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
before_1970 = base_env("UTC", LD_PRELOAD=LIBFAKETIME, FAKETIME="1969-12-31 23:59:59")
prove_pinned(before_1970, "1969-12-31 23:59:59")
result = run_in([AHORA], before_1970)
checks.check("1969-12-31 23:59:59 UTC", (result.returncode, result.stdout, result.stderr),
             (0, b"\r\nAhora es: X.31.12.1969, 23:59:59\r\n", b""))

# A reading that the report cannot hold is refused, with nothing on stdout.
result = run(1200110857200)  # 1 January 40000
checks.failure("year 40000", result, b"clock out of range (years 1 to 32767)")
checks.check("year 40000: stdout", result.stdout, b"")

# The report counts as written only when the system took all of it.  Unpinned with a closed
# stdout: libfaketime keeps a shared-memory file open, which would take the free descriptor 1.
check_write_failures(
    checks, lambda **how: run(1704096307, **how),
    lambda **how: run_in([AHORA], base_env(), **how))

checks.finish()
