#!/usr/bin/env python3
"""End-to-end runs of ahora.exe under Wine, with the clock pinned by libfaketime.

One persistent wineserver serves the whole suite, in a Wine prefix of its own.

usage: e2e_windows.py AHORA.EXE WINE WINESERVER LIBFAKETIME
"""
import os
import subprocess
import sys
import tempfile

from report_cases import MADRID, REPORTS, year_of

EXE, WINE, WINESERVER, LIBFAKETIME = sys.argv[1:5]
LAST_WINDOWS_YEAR = 30827  # SYSTEMTIME ends in 30828; past it the program refuses the reading

failures = []


def check(name, got, expected):
    if got != expected:
        failures.append(f"{name}: got {got!r}, expected {expected!r}")


def wine_env(prefix, epoch=None, zone=MADRID):
    env = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
           "HOME": prefix, "TZ": zone, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if epoch is not None:
        env.update({"LD_PRELOAD": LIBFAKETIME, "FAKETIME_FMT": "%s", "FAKETIME": str(epoch)})
    return env


def run(prefix, epoch, zone=MADRID, args=(), stdout=subprocess.PIPE):
    return subprocess.run([WINE, EXE, *args], env=wine_env(prefix, epoch, zone), stdout=stdout,
                          stderr=subprocess.PIPE, timeout=120, check=False)


with tempfile.TemporaryDirectory() as prefix:
    subprocess.run([WINESERVER, "-p"], env=wine_env(prefix), check=True)
    try:
        subprocess.run([WINE, "wineboot", "--init"], env=wine_env(prefix), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

        # The pinning must take effect, or nothing below means anything.
        peer = subprocess.run(["date", "+%Y-%m-%d %H:%M:%S"], env=wine_env(prefix, 1704096307),
                              stdout=subprocess.PIPE, check=True).stdout
        if peer != b"2024-01-01 09:05:07\n":
            sys.exit(f"libfaketime did not pin the clock: date printed {peer!r}")
        first = run(prefix, 1704096307)
        if b".1.1.2024, 09:05:07" not in first.stdout:
            sys.exit(f"the pinned clock did not reach the program under Wine: {first.stdout!r}")

        cases = [case for case in REPORTS if year_of(case[2]) <= LAST_WINDOWS_YEAR]
        for epoch, zone, line in cases:
            result = run(prefix, epoch, zone)
            name = f"{epoch} in {zone}"
            check(f"{name}: stdout", result.stdout, b"\r\n" + line.encode() + b"\r\n")
            check(f"{name}: stderr", result.stderr, b"")
            check(f"{name}: exit status", result.returncode, 0)

        plain = run(prefix, 1704096307)
        for args in [["--help"], ["-v", "extra", ""], ["/?"]]:
            result = run(prefix, 1704096307, args=args)
            check(f"arguments {args}", (result.stdout, result.stderr, result.returncode),
                  (plain.stdout, plain.stderr, plain.returncode))

        with open("/dev/full", "wb") as full:
            result = run(prefix, 1704096307, stdout=full)
        check("/dev/full: exit status", result.returncode, 1)
        if not (result.stderr.startswith(b"ahora: write error: ")
                and result.stderr.endswith(b"\r\n") and result.stderr.count(b"\n") == 1):
            failures.append(f"/dev/full: stderr {result.stderr!r} is not one write-error line")
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), check=False)

for failure in failures:
    print("FAIL", failure)
print(f"{len(cases)} clock readings under Wine and the failure cases: "
      f"{'all passed' if not failures else f'{len(failures)} checks failed'}")
sys.exit(1 if failures else 0)
