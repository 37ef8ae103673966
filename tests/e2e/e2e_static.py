#!/usr/bin/env python3
"""The real static program: the same bytes as the host program at the same second of the real
clock, in zones of every kind, and the same failures when its report cannot be written.

usage: e2e_static.py STATIC-AHORA HOST-AHORA
"""
import sys

from harness import MADRID, Checks, base_env, check_write_failures
from harness import run as run_in
from zone_runs import REPORT, within_one_second, zone_env

STATIC, HOST = sys.argv[1], sys.argv[2]
checks = Checks("e2e.static")

# Zone files by name and by a leading colon, odd offsets, both sides of the date line, POSIX rules,
# names that no file has (UTC for both), and no TZ at all (the system's zone).  EST5EDT names a
# file, though it reads as a rule: the file is what both programs take.
ZONES = [MADRID, ":Europe/Madrid", "EST5EDT", ":EST5EDT", "America/St_Johns", "Asia/Kathmandu",
         "Pacific/Chatham", "Pacific/Kiritimati", "Pacific/Pago_Pago", "Japan",
         "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30", "Nowhere/Atlantis", "", None]

def run(program, env, **how):
    return run_in([program], env, **how)


for zone in ZONES:
    env = zone_env(zone)
    host, static = within_one_second([lambda: run(HOST, env), lambda: run(STATIC, env)])
    name = "no TZ" if zone is None else f"TZ={zone!r}"
    checks.expect(f"{name}: the host program reports", host.returncode == 0 and
                  REPORT.fullmatch(host.stdout) is not None, repr(host))
    checks.check(f"{name}: static against host",
                 (static.returncode, static.stdout, static.stderr),
                 (host.returncode, host.stdout, host.stderr))

# The report counts as written only when the system took all of it.
check_write_failures(checks, lambda **how: run(STATIC, base_env(), **how))

checks.finish()
