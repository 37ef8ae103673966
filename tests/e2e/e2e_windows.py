#!/usr/bin/env python3
"""End-to-end runs of ahora.exe under Wine, with the clock pinned by libfaketime.

One persistent wineserver serves the whole suite, in a Wine prefix of its own.

usage: e2e_windows.py NAME AHORA.EXE WINE WINESERVER LIBFAKETIME [PINNED-CLOCK64]

WINE is the loader itself (/usr/lib/wine/wine64, or /usr/lib/wine/wine for the 32-bit program):
Debian's /usr/bin/wine starts the 32-bit loader wherever wine32 is installed.  For the 32-bit
program, PINNED-CLOCK64 is the 32-bit library that pins the loader's clock in place of
libfaketime (pinned_clock64.cpp says why), in a 32-bit prefix; the program's own report proves
that the pin took effect.
"""
import re
import subprocess
import sys
import tempfile

from harness import Checks, base_env, pinned_env, prove_pinned, prove_reached
from harness import run as run_in
from report_cases import MADRID, REPORTS, year_of

NAME, EXE, WINE, WINESERVER, LIBFAKETIME = sys.argv[1:6]
CLOCK64 = sys.argv[6] if len(sys.argv) > 6 else None
LAST_WINDOWS_YEAR = 30827  # SYSTEMTIME ends in 30828; past it the program refuses the reading

checks = Checks(NAME)


def wine_env(prefix, epoch=None, zone=MADRID, language=None):
    wine = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": prefix}
    if language:
        wine.update(LANG=language, LC_ALL=language)
    if CLOCK64:
        wine["WINEARCH"] = "win32"
    if epoch is None:
        return base_env(zone, **wine)
    return pinned_env(CLOCK64 or LIBFAKETIME, epoch, zone, **wine)


def run(prefix, epoch, zone=MADRID, args=(), stdout=subprocess.PIPE, language=None):
    # The program never fails without a line on stderr; a silent failure is Wine's own (seen once
    # on a loaded machine), and the run is tried once more.  Every attempt is reported.
    for attempt in (1, 2):
        result = run_in([WINE, EXE, *args], wine_env(prefix, epoch, zone, language),
                        stdout=stdout, timeout=120)
        if result.returncode == 0 or result.stderr or (stdout == subprocess.PIPE and result.stdout):
            return result
        print(f"note: Wine failed silently with status {result.returncode} (attempt {attempt})")
    return result


with tempfile.TemporaryDirectory() as prefix:
    subprocess.run([WINESERVER, "-p"], env=wine_env(prefix), check=True)
    try:
        subprocess.run([WINE, "wineboot", "--init"], env=wine_env(prefix), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

        # The pinning must take effect, or nothing below means anything.
        if not CLOCK64:
            prove_pinned(wine_env(prefix, 1704096307), "2024-01-01 09:05:07")
        prove_reached("the program under Wine", run(prefix, 1704096307).stdout,
                      b".1.1.2024, 09:05:07")

        cases = [case for case in REPORTS if year_of(case[2]) <= LAST_WINDOWS_YEAR]
        for epoch, zone, line in cases:
            result = run(prefix, epoch, zone)
            checks.report(f"{epoch} in {zone}", result, line)

        plain = run(prefix, 1704096307)
        for args in [["--help"], ["-v", "extra", ""], ["/?"]]:
            result = run(prefix, 1704096307, args=args)
            checks.check(f"arguments {args}", (result.stdout, result.stderr, result.returncode),
                  (plain.stdout, plain.stderr, plain.returncode))

        # The system's reason follows, in English where the system has English text (Wine always
        # has), whatever the user's language: a Spanish user's Windows gives the same line.
        lines = []
        for language in [None, "es_ES.UTF-8"]:
            with open("/dev/full", "wb") as full:
                result = run(prefix, 1704096307, stdout=full, language=language)
            name = f"/dev/full{' in ' + language if language else ''}"
            checks.check(f"{name}: exit status", result.returncode, 1)
            checks.expect(f"{name}: one write-error line with a reason, ended by CR LF",
                          re.fullmatch(rb"ahora: write error: \S[^\r\n]*\r\n", result.stderr)
                          is not None, repr(result.stderr))
            lines.append(result.stderr)
        checks.check("/dev/full: the same line in Spanish", lines[1], lines[0])
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), check=False)

checks.finish()
