#!/usr/bin/env python3
"""The static program's own objects, linked with a clock that the test sets (AHORA_PINNED_EPOCH),
so that the program's zone code, in its musl build, turns every instant of the shared table into the local time: changes of
summer time, far years, odd offsets, a POSIX TZ rule.

usage: e2e_static_pinned.py AHORA-PINNED
"""
import sys

from harness import Checks, base_env, prove_reached
from harness import run as run_in
from report_cases import MADRID, REPORTS

PINNED = sys.argv[1]
checks = Checks("e2e.static.pinned")


def run(epoch, zone=MADRID):
    env = base_env(zone) if epoch is None else base_env(zone, AHORA_PINNED_EPOCH=str(epoch))
    return run_in([PINNED], env)


# The program must take its clock from the test: with no instant it refuses to run at all (a build
# that read the real clock would report now), and a pinned instant decades ago is what it reports.
unset = run(None)
if unset.returncode != 125 or unset.stdout != b"":
    sys.exit(f"FAIL the pinned clock is not linked in: with no instant the program gave status "
             f"{unset.returncode} and {unset.stdout!r}")
prove_reached("the pinned build", run(951865199).stdout, b"M.29.2.2000, 23:59:59")

# Before 1901 Madrid keeps local mean time, 14 minutes and 44 seconds behind UTC.
CASES = REPORTS + [
    (-1, MADRID, "Ahora es: J.1.1.1970, 00:59:59"),
    (-2208988800, MADRID, "Ahora es: D.31.12.1899, 23:45:16"),
    (-62135595916, MADRID, "Ahora es: L.1.1.1, 00:00:00"),  # the first second a report can show
]
for epoch, zone, line in CASES:
    result = run(epoch, zone)
    checks.report(f"{epoch} in {zone}", result, line)

# Readings that the report cannot hold are refused, with nothing on stdout.
for epoch in [1200110857200, -62135595917]:  # 1 January 40000; the last second of year 0
    result = run(epoch)
    checks.failure(f"{epoch}", result, b"clock out of range (years 1 to 32767)")
    checks.check(f"{epoch}: stdout", result.stdout, b"")

checks.finish()
