#!/usr/bin/env python3
"""The system's zone with no TZ: Asia/Tokyo's file mounted over /etc/localtime in a mount
namespace of the test's own (unshare, which needs root), so that the system's zone is not the UTC
of the machines that the tests run on.  With no TZ, and with no TZ but another TZDIR, the report
is Tokyo's; with TZ, the system's zone plays no part.  Each report is a literal at a pinned
second.  Where the machine cannot make the namespace, the script says so in one line and counts
as skipped (harness.cannot_run), or fails under CI=true.

usage: e2e_zones_system.py UNSHARE AHORA-PINNED...

Each AHORA-PINNED is a program's objects linked with the tests' clock (AHORA_PINNED_EPOCH).
"""
import os
import subprocess
import sys
import tempfile

from harness import Checks, cannot_run

UNSHARE = sys.argv[1]
PROGRAMS = [os.path.abspath(program) for program in sys.argv[2:]]
TEST = "e2e.zones.system"
TOKYO_FILE = "/usr/share/zoneinfo/Asia/Tokyo"
JULY = 1720000000  # 2024-07-03 09:46:40 UT, a Wednesday
checks = Checks(TEST)

# In the namespace: the file mounted, proved in place, then the command with the environment
# that follows it on the command line.
MOUNTED = ('mount --bind "$1" /etc/localtime && cmp -s "$1" /etc/localtime || exit 99; '
           'shift; exec env -i "$@"')

if os.geteuid() != 0:
    cannot_run(TEST, "a mount namespace needs root")
if not os.path.exists("/etc/localtime"):
    cannot_run(TEST, "no /etc/localtime to mount a zone over")
with open("/etc/localtime", "rb") as system, open(TOKYO_FILE, "rb") as tokyo:
    if system.read() == tokyo.read():
        sys.exit("FAIL the system's zone is Asia/Tokyo already: the test would prove nothing")


def run(copy, env, argv):
    variables = [f"{name}={value}" for name, value in env.items()]
    result = subprocess.run([UNSHARE, "-m", "sh", "-c", MOUNTED, "sh", copy, *variables, *argv],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                            check=False)
    return (result.returncode, result.stdout, result.stderr)


with tempfile.TemporaryDirectory() as scratch:
    copy = os.path.join(scratch, "localtime")
    with open(TOKYO_FILE, "rb") as source, open(copy, "wb") as target:
        target.write(source.read())
    probe = run(copy, {}, ["true"])
    if probe[0] != 0:
        cannot_run(TEST, f"unshare -m and a bind mount over /etc/localtime failed: {probe!r}")
    # GNU date reads the mounted file as the system's zone: the mount is what the programs see.
    date = run(copy, {}, ["date", "-d", f"@{JULY}", "+%H:%M:%S"])
    if date != (0, b"18:46:40\n", b""):
        sys.exit(f"FAIL the system's zone in the namespace is not Tokyo's: date gave {date!r}")
    cases = [
        ("no TZ", {}, "X.3.7.2024, 18:46:40"),
        ("no TZ, another TZDIR", {"TZDIR": "/nonexistent"}, "X.3.7.2024, 18:46:40"),
        ("TZ=Europe/Madrid", {"TZ": "Europe/Madrid"}, "X.3.7.2024, 11:46:40"),
        ("TZ=UTC0", {"TZ": "UTC0"}, "X.3.7.2024, 09:46:40"),
    ]
    for program in PROGRAMS:
        # The pinned clock first: with no instant the program refuses to run; with one, it
        # reports it.
        unset = run(copy, {"TZ": "UTC0"}, [program])
        if unset[0] != 125 or unset[1] != b"":
            sys.exit(f"FAIL the pinned clock is not linked into {program}: {unset!r}")
        for what, env, line in cases:
            checks.check(f"{os.path.basename(program)}: {what}",
                         run(copy, {"AHORA_PINNED_EPOCH": str(JULY), **env}, [program]),
                         (0, f"\r\nAhora es: {line}\r\n".encode(), b""))

checks.finish()
