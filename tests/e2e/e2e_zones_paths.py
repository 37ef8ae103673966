#!/usr/bin/env python3
"""Long paths to a zone: a TZDIR of 255, 256, 1,000 and 4,000 bytes (folders of long names and a
link to the zone folder at the end) gives the zone, and so does a path of exactly 4,095 bytes, the
most that the system opens, as TZ or as TZDIR, '/' and the name; a byte more, or more bytes after
a path that names a zone, gives UTC, never the file that the first 4,095 bytes name.  Each report
is a literal at a pinned second.

usage: e2e_zones_paths.py AHORA-PINNED...

Each AHORA-PINNED is a program's objects linked with the tests' clock (AHORA_PINNED_EPOCH).
"""
import os
import subprocess
import sys
import tempfile

from harness import Checks, prove_reached

PROGRAMS = [os.path.abspath(program) for program in sys.argv[1:]]
ZONES = "/usr/share/zoneinfo"
PATH_LIMIT = 4095  # bytes of a path that open(2) takes, its NUL not counted
JULY = 1720000000  # 2024-07-03 09:46:40 UT, a Wednesday
TOKYO = "X.3.7.2024, 18:46:40"
UTC = "X.3.7.2024, 09:46:40"
checks = Checks("e2e.zones.paths")


def run(program, env):
    result = subprocess.run([program], env={"AHORA_PINNED_EPOCH": str(JULY), **env},
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=20,
                            check=False)
    return (result.returncode, result.stdout, result.stderr)


def long_path(base, length, target):
    """A path of exactly `length` bytes under `base`, through folders of 200-byte names, whose last
    part is a link to `target`."""
    path = base
    while length - len(path) > 256:
        path = os.path.join(path, "d" * 200)
        os.mkdir(path)
    path = os.path.join(path, "z" * (length - len(path) - 1))
    os.symlink(target, path)
    assert len(path) == length
    return path


for program in PROGRAMS:
    prove_reached(program, run(program, {"TZ": "UTC0"})[1], UTC.encode())

with tempfile.TemporaryDirectory() as scratch:
    cases = []
    for length in [255, 256, 1000, 4000]:
        directory = long_path(tempfile.mkdtemp(dir=scratch), length, ZONES)
        cases.append((f"TZDIR of {length} bytes", {"TZDIR": directory, "TZ": "Asia/Tokyo"}, TOKYO))
    name = "Asia/Tokyo"
    directory = long_path(tempfile.mkdtemp(dir=scratch), PATH_LIMIT - len(name) - 1, ZONES)
    cases += [
        ("TZDIR, '/' and the name: 4,095 bytes", {"TZDIR": directory, "TZ": name}, TOKYO),
        ("TZDIR, '/' and the name: 4,096 bytes", {"TZDIR": directory, "TZ": name + "X"}, UTC),
    ]
    tokyo = long_path(tempfile.mkdtemp(dir=scratch), PATH_LIMIT, os.path.join(ZONES, "Asia/Tokyo"))
    cases += [
        ("TZ of 4,095 bytes", {"TZ": tokyo}, TOKYO),
        ("TZ of 4,095 bytes after ':'", {"TZ": ":" + tokyo}, TOKYO),
        ("TZ of 4,096 bytes", {"TZ": tokyo + "X"}, UTC),
        ("TZ of 4,095 bytes and 5,000 more", {"TZ": tokyo + "/" + "x" * 4999}, UTC),
    ]
    for program in PROGRAMS:
        for what, env, line in cases:
            checks.check(f"{os.path.basename(program)}: {what}", run(program, env),
                         (0, f"\r\nAhora es: {line}\r\n".encode(), b""))

checks.finish()
