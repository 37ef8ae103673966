#!/usr/bin/env python3
"""How the program finds its zone in the environment, each case run with the variables in a set
order (duplicates included) and the clock pinned: TZ and TZDIR found by their exact names, the
first of each, in any order, also after 5,000 other variables; an empty TZDIR meaning the system's
directory, a relative one the current folder's; a leading ':' dropped; a name that reads as a rule
but names a file taking the file; a FIFO under TZDIR never waited on.  The reports are literals;
with no TZ, the C library's localtime() under the same environment is the oracle.

usage: e2e_zones_lookup.py AHORA-PINNED

AHORA-PINNED is the host program's objects linked with the tests' clock (AHORA_PINNED_EPOCH): it
needs no libfaketime, only the zone files of Europe/Madrid and Asia/Tokyo.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from harness import Checks, prove_reached

PINNED = os.path.abspath(sys.argv[1])
ZONES = "/usr/share/zoneinfo"
checks = Checks("e2e.zones.lookup")


# Python's own ways of starting a program take the environment as a mapping, which cannot hold a
# name twice nor keep every order (posix_spawn refuses anything else): this small program, run by
# the same Python, hands its arguments to execve(2) as the environment, in their order.
EXEC_IN_ORDER = """
import ctypes, os, sys
count = int(sys.argv[1])
variables, argv = sys.argv[2:2 + count], sys.argv[2 + count:]
def strings(items):
    return (ctypes.c_char_p * (len(items) + 1))(*[os.fsencode(item) for item in items], None)
libc = ctypes.CDLL(None, use_errno=True)
libc.execve(os.fsencode(argv[0]), strings(argv), strings(variables))
sys.exit(f"execve {argv[0]}: {os.strerror(ctypes.get_errno())}")
"""


def run(argv, pairs, epoch, cwd=None):
    """(status, stdout, stderr) of one run, or status 'hang' past 20 seconds."""
    variables = [f"{name}={value}" for name, value in [("AHORA_PINNED_EPOCH", str(epoch)), *pairs]]
    command = [sys.executable, "-S", "-c", EXEC_IN_ORDER, str(len(variables)), *variables, *argv]
    try:
        result = subprocess.run(command, env={}, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=20, check=False, cwd=cwd)
    except subprocess.TimeoutExpired:
        return ("hang", b"", b"")
    return (result.returncode, result.stdout, result.stderr)


# The order of the variables must reach the program, or the cases below prove nothing.
order = [("TZ", "first"), ("TZX", "x"), ("TZ", "second"), ("TZDIR", "")]
printed = run([shutil.which("env")], order, 0)[1].decode().splitlines()
if printed != ["AHORA_PINNED_EPOCH=0"] + [f"{name}={value}" for name, value in order]:
    sys.exit(f"FAIL the environment's order did not reach the program: env printed {printed!r}")
# The program must take its clock from the test: with no instant it refuses to run at all (a build
# that read the real clock would report now), and it reports the pinned instant.
unset = subprocess.run([PINNED], env={"TZ": "UTC0"}, capture_output=True, check=False)
if unset.returncode != 125 or unset.stdout != b"":
    sys.exit(f"FAIL the pinned clock is not linked in: with no instant the program gave status "
             f"{unset.returncode} and {unset.stdout!r}")
prove_reached("the pinned build", run([PINNED], [("TZ", "UTC0")], 951865199)[1],
              b"M.29.2.2000, 22:59:59")

JULY = 1720000000  # 2024-07-03 09:46:40 UT, a Wednesday
MADRID = "X.3.7.2024, 11:46:40"
TOKYO = "X.3.7.2024, 18:46:40"
UTC = "X.3.7.2024, 09:46:40"
CROWD = [(f"AHORA_FILLER_{i}", "x") for i in range(5000)]
with tempfile.TemporaryDirectory() as scratch:
    for name in ["Here", "EST5EDT", "Universal"]:
        shutil.copyfile(os.path.join(ZONES, "Asia/Tokyo"), os.path.join(scratch, name))
    here = os.path.join(scratch, "Here")
    for name in ["UTC0", "EST5", "Nowhere", "Europe"]:
        os.mkfifo(os.path.join(scratch, name))
    os.symlink(ZONES, os.path.join(scratch, "zones"))
    cases = [
        ([("TZ", "Europe/Madrid")], JULY, MADRID),
        # Names that begin as TZ and TZDIR begin, and a lower-case tz, are other variables.
        ([("TZDIR", ZONES), ("TZ", "Europe/Madrid")], JULY, MADRID),
        ([("TZX", "Asia/Tokyo"), ("TZ", "Europe/Madrid")], JULY, MADRID),
        ([("tz", "Asia/Tokyo"), ("TZ", "Europe/Madrid")], JULY, MADRID),
        ([("TZDIRX", "/nonexistent"), ("TZ", "Europe/Madrid")], JULY, MADRID),
        # The first of each, as getenv() finds it, and TZDIR before or after TZ.
        ([("TZ", "Europe/Madrid"), ("TZ", "Asia/Tokyo")], JULY, MADRID),
        ([("TZDIR", scratch), ("TZ", "Here")], JULY, TOKYO),
        ([("TZ", "Here"), ("TZDIR", scratch)], JULY, TOKYO),
        ([("TZDIR", scratch), ("TZDIR", "/nonexistent"), ("TZ", "Here")], JULY, TOKYO),
        ([("TZDIR", "/nonexistent"), ("TZ", "Europe/Madrid")], JULY, UTC),
        ([("TZDIR", "zones"), ("TZ", "Europe/Madrid")], JULY, MADRID),  # from the current folder
        ([*CROWD, ("TZ", "Europe/Madrid")], JULY, MADRID),
        # A FIFO under TZDIR is never waited on: a rule of its name is the rule, else UTC.
        ([("TZDIR", scratch), ("TZ", "UTC0")], JULY, UTC),
        ([("TZDIR", scratch), ("TZ", "EST5")], JULY, "X.3.7.2024, 04:46:40"),
        ([("TZDIR", scratch), ("TZ", "Nowhere")], JULY, UTC),
        # An empty TZ is the file Universal, under TZDIR too.
        ([("TZDIR", scratch), ("TZ", "")], JULY, TOKYO),
        ([("TZDIR", scratch), ("TZ", "Europe/Madrid")], JULY, UTC),
        # An empty TZDIR is the system's directory.
        ([("TZDIR", ""), ("TZ", "Europe/Madrid")], JULY, MADRID),
        # A leading ':' is dropped, before a name, a path or a rule (no file is named GMT+3).
        ([("TZ", ":Europe/Madrid")], JULY, MADRID),
        ([("TZ", ":" + here)], JULY, TOKYO),
        ([("TZ", ":GMT+3")], JULY, "X.3.7.2024, 06:46:40"),
        ([("TZ", "GMT+3")], JULY, "X.3.7.2024, 06:46:40"),
        # A name that reads as a rule is the file of that name where there is one.
        ([("TZDIR", scratch), ("TZ", "EST5EDT")], JULY, TOKYO),
        ([("TZDIR", scratch), ("TZ", ":EST5EDT")], JULY, TOKYO),
        ([("TZDIR", scratch), ("TZ", "EST5EDT,M3.2.0,M11.1.0")], JULY, "X.3.7.2024, 05:46:40"),
    ]
    for pairs, epoch, line in cases:
        got = run([PINNED], pairs, epoch, cwd=scratch)
        label = pairs if len(pairs) < 10 else f"{len(pairs) - 1} variables, then {pairs[-1]}"
        checks.check(f"{label} at {epoch}", got,
                     (0, f"\r\nAhora es: {line}\r\n".encode(), b""))

# No TZ, whatever else the environment holds: the system's zone, as the C library reads it.
ORACLE = ("import time\n"
          "t = time.localtime({})\n"
          "print('DLMXJVS'[(t.tm_wday + 1) % 7] + time.strftime('.%-d.%-m.%Y, %H:%M:%S', t))")
for pairs in [[], [("TZX", "Asia/Tokyo"), ("TZDIR", os.path.dirname(ZONES))], CROWD]:
    oracle = subprocess.run([sys.executable, "-c", ORACLE.format(JULY)], env=dict(pairs),
                            capture_output=True, text=True, check=True).stdout.strip()
    checks.check(f"{pairs[:2]}..., no TZ: the C library's system zone", run([PINNED], pairs, JULY),
                 (0, f"\r\nAhora es: {oracle}\r\n".encode(), b""))

checks.finish()
