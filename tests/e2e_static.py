#!/usr/bin/env python3
"""The real static program: the same bytes as the host program at the same second of the real
clock, in zones of every kind, and the same failures when its report cannot be written.

usage: e2e_static.py STATIC-AHORA HOST-AHORA
"""
import re
import sys
import time

from harness import MADRID, Checks, base_env, check_write_failures
from harness import run as run_in

STATIC, HOST = sys.argv[1], sys.argv[2]
checks = Checks("e2e.static")

# Zone files by name and by a leading colon, odd offsets, both sides of the date line, POSIX rules,
# names that no file has (UTC for both), and no TZ at all (the system's zone).  EST5EDT names a
# file, though it reads as a rule: the file is what both programs take.
ZONES = [MADRID, ":Europe/Madrid", "EST5EDT", ":EST5EDT", "America/St_Johns", "Asia/Kathmandu",
         "Pacific/Chatham", "Pacific/Kiritimati", "Pacific/Pago_Pago", "Japan",
         "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30", "Nowhere/Atlantis", "", None]

REPORT = re.compile(rb"\r\nAhora es: [DLMXJVS]\.\d+\.\d+\.\d+, \d\d:\d\d:\d\d\r\n")


def run(program, env, **how):
    return run_in([program], env, **how)


def zone_env(zone):
    env = base_env(MADRID if zone is None else zone)
    if zone is None:
        del env["TZ"]
    return env


def within_one_second(env):
    """Both programs' runs inside one second of the real clock, clear of its edges: glibc's
    time() reads a clock that may lag the precise one by a few milliseconds."""
    for _ in range(10):
        fraction = time.time() % 1
        if not 0.02 <= fraction <= 0.8:
            time.sleep((1.02 - fraction) % 1)
        start = time.time()
        host, static = run(HOST, env), run(STATIC, env)
        end = time.time()
        if int(start) == int(end) and end % 1 <= 0.98:
            return host, static
    sys.exit("FAIL the two programs could not be run within one second")


for zone in ZONES:
    host, static = within_one_second(zone_env(zone))
    name = "no TZ" if zone is None else f"TZ={zone!r}"
    checks.expect(f"{name}: the host program reports", host.returncode == 0 and
                  REPORT.fullmatch(host.stdout) is not None, repr(host))
    checks.check(f"{name}: static against host",
                 (static.returncode, static.stdout, static.stderr),
                 (host.returncode, host.stdout, host.stderr))

# The report counts as written only when the system took all of it.
check_write_failures(checks, lambda **how: run(STATIC, base_env(), **how))

checks.finish()
