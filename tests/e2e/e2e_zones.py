#!/usr/bin/env python3
"""Every POSIX program reads a zone alike: static/ahora against ahora at the same second for every
zone of the installed tzdata (listed from the zone directory), a table of POSIX rules at pinned
instants, and names of things that are not regular files, which must give UTC at once in every
program.

Then hostile settings, each run with a time limit: more than 4,095 environment variables with TZ
unset, a TZDIR that holds FIFOs named like the rules, a relative TZDIR, zone files at the size
limit and a byte over it, zone files whose version 1 block is damaged or whose first header's
counts point past the file; each must give the zone that the host program gives at the same second
in a plain setting.  The settings that only some machines can make (a /proc of its own, seccomp)
are e2e_zones_confined.py's.

usage: e2e_zones.py [--others-only] ZONEDIR HOST STATIC STATIC-PINNED LIBFAKETIME [NAME=COMMAND...]

Each NAME=COMMAND is one more program for the cases that are not regular files and the hostile
settings: a command line with ',' between its words (an ARM program under QEMU, say).  With
--others-only, those programs alone run those cases, so that the programs of each architecture
can be a test of their own, run beside the others.
"""
import calendar
import os
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from harness import Checks, pinned_env, prove_pinned, prove_reached
from zone_runs import REPORT, attempt, second_header, utc_report, within_one_second, zone_env

ARGS = sys.argv[1:]
OTHERS_ONLY = ARGS[:1] == ["--others-only"]
ARGS = ARGS[1:] if OTHERS_ONLY else ARGS
ZONEDIR, HOST, STATIC, PINNED, LIBFAKETIME = ARGS[:5]
OTHERS = [(name, command.split(",")) for name, command in
          (arg.split("=", 1) for arg in ARGS[5:])]
checks = Checks("e2e.zones" + "".join(f" {name}" for name, _ in OTHERS if OTHERS_ONLY))


def zone_names():
    """Every zone file under ZONEDIR, by its name relative to it."""
    names = []
    for top, _, files in os.walk(ZONEDIR, followlinks=True):
        for file in files:
            path = os.path.join(top, file)
            with open(path, "rb") as zone:
                if zone.read(4) == b"TZif":
                    names.append(os.path.relpath(path, ZONEDIR))
    return sorted(names)


def leap_seconds(path):
    """The correction of the last leap second record of a version 2 zone file."""
    with open(path, "rb") as zone:
        data = zone.read()
    skip = second_header(data)
    isut, isstd, leap, time_count, types, chars = struct.unpack(">6I", data[skip + 20:skip + 44])
    if leap == 0:
        return 0
    start = skip + 44 + time_count * 9 + types * 6 + chars + (leap - 1) * 12
    return struct.unpack(">q i", data[start:start + 12])[1]


def report_seconds(output):
    """Seconds since the epoch of a report's local reading (its own calendar, UTC arithmetic)."""
    text = output.decode().strip().split(": ", 1)[1]
    date, clock = text[2:].split(", ")
    day, month, year = (int(x) for x in date.split("."))
    hour, minute, second = (int(x) for x in clock.split(":"))
    return calendar.timegm((year, month, day, hour, minute, second))


# Every zone of the installed tzdata, the same bytes from both programs, leap-second zones
# (right/...) included; right/UTC is behind UTC by its leap seconds in both.
# (--others-only runs none of these: the host's programs do.)
names = [] if OTHERS_ONLY else zone_names()
checks.expect("the zone directory holds zone files", OTHERS_ONLY or len(names) > 300,
              f"{len(names)} found")


def compare(name):
    env = zone_env(name)
    host, static = within_one_second([lambda: attempt([HOST], env), lambda: attempt([STATIC], env)])
    results = [(f"{name}: the host program reports", bool(REPORT.fullmatch(host[1])), True),
               (f"{name}: static against host", static, host)]
    if name == "right/UTC":
        leaps = leap_seconds(os.path.join(ZONEDIR, name))
        host, static, plain = within_one_second(
            [lambda: attempt([HOST], env), lambda: attempt([STATIC], env),
             lambda: attempt([HOST], zone_env("UTC"))])
        results += [(f"{name}: ahora is {leaps} s behind", report_seconds(host[1]) + leaps,
                     report_seconds(plain[1])),
                    (f"{name}: static/ahora is {leaps} s behind",
                     report_seconds(static[1]) + leaps, report_seconds(plain[1]))]
    return results


with ThreadPoolExecutor(4) as pool:
    for results in pool.map(compare, names):
        for name, got, expected in results:
            checks.check(name, got, expected)

# POSIX rules of every form, each at instants on both sides of its changes: ahora under libfaketime
# against the static program's objects linked with a clock that the test sets.
RULES = [
    "EST5EDT,M3.2.0,M11.1.0",  # Mm.w.d, the default time of 02:00
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "<+0545>-5:45",  # quoted names, minutes
    "<-0330>3:30<-0230>,M3.2.0/-1,M11.1.0/25",  # times below 0 and above 24 hours
    "AAA-4:30:15BBB-5:45:30,J60/1:30,J300/26:15:45",  # Jn, offsets with seconds
    "XXX2YYY,59,299/0",  # n, the DST offset left out
    "IST-2IDT,M3.4.4/26,M10.5.0",
    "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",  # southern summer
    "UTC0",
    "EST5",
    "FOO5BAR",  # summer time with no dates: the United States' dates
    ":GMT+3",  # a leading ':' and no file of that name: the rule (e2e_zones_lookup.py: its report)
    "ABC+24:00:00",
    "ABC-24",
]
INSTANTS = [1704067200, 1710054000, 1711846800, 1720000000, 1730000000, 1735689599,
            951782400, 2000000000, 4102444800]
prove_pinned(pinned_env(LIBFAKETIME, 1704096307, "Europe/Madrid"), "2024-01-01 09:05:07")
prove_reached("the pinned static build",
              attempt([PINNED], zone_env("UTC0", AHORA_PINNED_EPOCH="951865199"))[1],
              b"M.29.2.2000, 22:59:59")


def compare_rule(case):
    rule, epoch = case
    host = attempt([HOST], pinned_env(LIBFAKETIME, epoch, rule))
    static = attempt([PINNED], zone_env(rule, AHORA_PINNED_EPOCH=str(epoch)))
    return (f"TZ={rule!r} at {epoch}", static, host)


with ThreadPoolExecutor(4) as pool:
    cases = [] if OTHERS_ONLY else [(r, e) for r in RULES for e in INSTANTS]
    for name, static, host in pool.map(compare_rule, cases):
        checks.check(f"{name}: static against host", static, host)
        checks.expect(f"{name}: reports", host[0] == 0 and REPORT.fullmatch(host[1]), repr(host))

# Values that are no sound rule: out of POSIX's ranges, malformed, a leading ':' on a rule; UTC
# for every program.
for rule in [] if OTHERS_ONLY else ["<+9999>-9999", "EST5 ", "EST5EDT,M3.2.0", "EST5:75", ":",
                                    "", "Nowhere/Atlantis"]:
    epoch = 1720000000
    host = attempt([HOST], pinned_env(LIBFAKETIME, epoch, rule))
    static = attempt([PINNED], zone_env(rule, AHORA_PINNED_EPOCH=str(epoch)))
    checks.check(f"TZ={rule!r}: ahora gives UTC", host, (0, utc_report(epoch), b""))
    checks.check(f"TZ={rule!r}: static gives UTC", static, (0, utc_report(epoch), b""))

# Names of what is not a regular file: UTC at once from every program, never a wait.
PROGRAMS = ([] if OTHERS_ONLY else [("ahora", [HOST]), ("static/ahora", [STATIC])]) + OTHERS
with tempfile.TemporaryDirectory() as scratch:
    fifo = os.path.join(scratch, "fifo")
    os.mkfifo(fifo)
    os.symlink(fifo, os.path.join(scratch, "Link"))
    reader, writer = os.pipe()  # an open pipe that never ends, as standard input
    cases = [(fifo, {}, subprocess.DEVNULL), (":" + fifo, {}, subprocess.DEVNULL),
             ("Link", {"TZDIR": scratch}, subprocess.DEVNULL), ("/dev/stdin", {}, reader),
             (scratch, {}, subprocess.DEVNULL), ("/dev/zero", {}, subprocess.DEVNULL),
             ("/dev/null", {}, subprocess.DEVNULL), ("/dev/tty", {}, subprocess.DEVNULL)]
    for label, command in PROGRAMS:
        for zone, extra, stdin in cases:
            for _ in range(5):
                start = int(time.time())
                result = attempt(command, zone_env(zone, **extra), timeout=20, stdin=stdin)
                end = int(time.time())
                if start == end:
                    break
            checks.check(f"{label}, TZ={zone!r} {extra}", result, (0, utc_report(start), b""))
    os.close(reader)
    os.close(writer)

# Hostile settings.  A FIFO under TZDIR named like a rule is never opened as the rule.
crowd = {f"AHORA_FILLER_{i}": "x" for i in range(5000)}


LIMIT = 262144  # the largest zone file that is read, in bytes


def padded(data, size):
    """The zone file `data` grown to `size` bytes by designation bytes added to its first block,
    which nothing reads: a file as sound as the original."""
    isut, isstd, leap, times, types, chars = struct.unpack(">6I", data[20:44])
    at = 44 + times * 5 + types * 6 + chars
    extra = size - len(data)
    return (data[:40] + struct.pack(">I", chars + extra) + data[44:at] + b"\0" * extra +
            data[at:])


def first_block_changed(data, damage=False, chars=0, leaps=0):
    """The zone file `data` with every byte of its version 1 data block set to 0xff (`damage`),
    which no reader may then take, or with `chars` designation bytes and `leaps` leap records more
    announced in its first header than its first block holds."""
    skip = second_header(data)
    isut, isstd, leap, times, types, count = struct.unpack(">6I", data[20:44])
    header = data[:20] + struct.pack(">6I", isut, isstd, leap + leaps, times, types, count + chars)
    return header + (b"\xff" * (skip - 44) if damage else data[44:skip]) + data[skip:]


with tempfile.TemporaryDirectory() as scratch:
    for name in ["UTC0", "Nowhere", "EST5", "Europe"]:
        os.mkfifo(os.path.join(scratch, name))
    with open(os.path.join(ZONEDIR, "Europe/Madrid"), "rb") as madrid:
        data = madrid.read()
    for name, size in [("limit", LIMIT), ("over", LIMIT + 1)]:
        with open(os.path.join(scratch, name), "wb") as grown:
            grown.write(padded(data, size))
    # The version 1 block is skipped by its counts: damaged, it changes nothing; counts past the
    # file (by 10,000 bytes, or by 2^32, which a 32-bit size would wrap to the file's own) leave
    # no version 2+ part to read.
    for name, changed in [("damaged", first_block_changed(data, damage=True)),
                          ("past", first_block_changed(data, chars=10000)),
                          ("wrapped", first_block_changed(data, leaps=1 << 29))]:
        with open(os.path.join(scratch, name), "wb") as file:
            file.write(changed)
    os.symlink(ZONEDIR, os.path.join(scratch, "zones"))
    cases = [
        ("a zone file of exactly the limit", [], os.path.join(scratch, "limit"), {},
         "Europe/Madrid"),
        ("a zone file a byte over the limit", [], os.path.join(scratch, "over"), {}, "UTC0"),
        ("a zone file whose version 1 data is damaged", [], os.path.join(scratch, "damaged"), {},
         "Europe/Madrid"),
        ("a zone file whose version 1 counts point past it", [], os.path.join(scratch, "past"),
         {}, "UTC0"),
        ("a zone file whose version 1 counts point 2^32 bytes on", [],
         os.path.join(scratch, "wrapped"), {}, "UTC0"),
        ("a relative TZDIR", ["env", "-C", scratch], "Europe/Madrid", {"TZDIR": "zones"},
         "Europe/Madrid"),
        ("5,000 variables, TZ unset", [], None, crowd, None),
        ("5,000 variables, TZ set", [], "Europe/Madrid", crowd, "Europe/Madrid"),
        ("TZDIR with a FIFO named like the rule", [], "UTC0", {"TZDIR": scratch}, "UTC0"),
        ("TZDIR with a FIFO, no such rule", [], "Nowhere", {"TZDIR": scratch}, "UTC0"),
        ("TZDIR with a FIFO named like a rule", [], "EST5", {"TZDIR": scratch}, "EST5"),
        ("TZDIR with a FIFO named like a folder", [], "Europe/Madrid", {"TZDIR": scratch},
         "UTC0"),
    ]
    for label, command in PROGRAMS:
        for case, wrapper, zone, extra, expected_zone in cases:
            env = zone_env(zone, **extra)
            got, expected = within_one_second(
                [lambda: attempt(wrapper + command, env),
                 lambda: attempt([HOST], zone_env(expected_zone))])
            checks.check(f"{label}, {case}", got, expected)
            checks.expect(f"{label}, {case}: reports", REPORT.fullmatch(got[1]), repr(got))

checks.finish()
