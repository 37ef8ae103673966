#!/usr/bin/env python3
"""End-to-end runs of a Linux program of another architecture under QEMU's user mode (or of the
host's own architecture without it), with the clock pinned and the zone set: the shared table of
readings, the instants past 2038, the failures.

usage: e2e_linux.py NAME AHORA guest LIBFAKETIME [EMULATOR...]
       e2e_linux.py NAME AHORA pinned AHORA-PINNED HOST-AHORA [EMULATOR...]

EMULATOR is QEMU's command line with its options (-L and the folder of the C library, or for a
static program an empty folder, which shows that it needs no file of one), none for the host's
own architecture.  The third word says how the clock is pinned:

  guest     by the target's libfaketime (amd64, arm64), preloaded by the program's own dynamic
            loader, which replaces the C library's clock functions as it does on the host.  QEMU
            here is statically linked, so the preload reaches the program alone.

  pinned    by the program's own objects linked again with the tests' clock (pinned_clock.cpp,
            AHORA-PINNED), for every other target and every static program: no libfaketime pins
            a 32-bit program's 64-bit time_t, a static program has no loader to preload one, and
            a static QEMU (Debian 13's qemu-user) takes no preload either, so this holds under a
            static QEMU as under a dynamic one.  The pinned build's report proves the code that
            turns an instant into the report, which it shares object for object with AHORA; the
            reading of the clock, the one part that it replaces, is proved on AHORA itself, the
            bytes as shipped: at the same second of the real clock it writes what the host
            program writes, in zones of each kind, and it fails on a failing write as the host
            program does.
"""
import sys

from harness import (MADRID, Checks, base_env, check_write_failures, pinned_env, prove_reached,
                     run as run_in)
from report_cases import REPORTS
from zone_runs import REPORT, within_one_second, zone_env

NAME, AHORA, PIN = sys.argv[1:4]
if PIN == "guest":
    LIBFAKETIME = sys.argv[4]
    EMULATOR = sys.argv[5:]
elif PIN == "pinned":
    PINNED, HOST = sys.argv[4:6]
    EMULATOR = sys.argv[6:]
else:
    sys.exit(f"unknown pin {PIN!r}: guest or pinned")
checks = Checks(NAME)

# A minute past the last second that a 32-bit time_t holds, 2038-01-19 03:14:07 UTC.
PAST_2038 = 2**31 - 1 + 61


def run(program, env, **how):
    return run_in([*EMULATOR, program], env, timeout=120, **how)


if PIN == "guest":
    def at(epoch, zone=MADRID):
        return run(AHORA, pinned_env(LIBFAKETIME, epoch, zone))

    # The pinning must reach the program, or nothing below means anything: an unpinned run
    # cannot show 2038.
    prove_reached(AHORA, at(PAST_2038).stdout, b"M.19.1.2038, 04:15:08")
    cases = REPORTS
else:
    def at(epoch, zone=MADRID):
        return run(PINNED, base_env(zone, AHORA_PINNED_EPOCH=str(epoch)))

    # The pinned build must take its clock from the test: with no instant it refuses to run at
    # all (a build that read the real clock would report now), and it reports the pinned instant.
    unset = run(PINNED, base_env())
    if unset.returncode != 125 or unset.stdout != b"":
        sys.exit(f"FAIL the pinned clock is not linked into {PINNED}: with no instant it gave "
                 f"status {unset.returncode} and {unset.stdout!r}")
    prove_reached(PINNED, at(PAST_2038).stdout, b"M.19.1.2038, 04:15:08")
    # Before 1901 Madrid keeps local mean time, 14 minutes and 44 seconds behind UTC.
    cases = REPORTS + [
        (-1, MADRID, "Ahora es: J.1.1.1970, 00:59:59"),
        (-2208988800, MADRID, "Ahora es: D.31.12.1899, 23:45:16"),
        (-62135595916, MADRID, "Ahora es: L.1.1.1, 00:00:00"),  # the first second a report shows
    ]

# The same bytes as the host program gives for the same readings.
for epoch, zone, line in cases:
    checks.report(f"{epoch} in {zone}", at(epoch, zone), line)

for epoch in [1200110857200, -62135595917]:  # 1 January 40000; the last second of year 0
    if PIN == "guest" and epoch < 0:
        continue  # libfaketime takes no instant before 1970
    result = at(epoch)
    checks.failure(f"{epoch}", result, b"clock out of range (years 1 to 32767)")
    checks.check(f"{epoch}: stdout", result.stdout, b"")

if PIN == "guest":
    # Unpinned with a closed stdout: libfaketime keeps a shared-memory file open, which would take
    # the free descriptor 1.
    check_write_failures(checks, lambda **how: run(AHORA, pinned_env(LIBFAKETIME, 1704096307),
                                                   **how),
                         lambda **how: run(AHORA, base_env(), **how))
else:
    # The program as shipped, with the real clock: a file zone, a rule, a name that no file has,
    # and no TZ at all, each against the host program at the same second.
    for zone in [MADRID, "America/St_Johns", "CET-1CEST,M3.5.0,M10.5.0/3", "Nowhere/Atlantis",
                 None]:
        env = zone_env(zone)
        host, shipped = within_one_second([lambda: run_in([HOST], env),
                                           lambda: run(AHORA, env)])
        label = "no TZ" if zone is None else f"TZ={zone!r}"
        checks.expect(f"{label}: the host program reports", host.returncode == 0 and
                      REPORT.fullmatch(host.stdout) is not None, repr(host))
        checks.check(f"{label}: {AHORA} against the host program",
                     (shipped.returncode, shipped.stdout, shipped.stderr),
                     (host.returncode, host.stdout, host.stderr))
    check_write_failures(checks, lambda **how: run(AHORA, base_env(), **how))

checks.finish()
