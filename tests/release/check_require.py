#!/usr/bin/env python3
"""cmake/require.cmake's verdict on a missing tool, run by `cmake -P` over a table of cases: where
every test is required, only a tool whose package the archive lacked (the list that
scripts/install-test-tools writes) is left out, with one line, and under CI=true none is;
elsewhere a missing tool is one line, and a program that AHORA_TESTS_WITHOUT names is not used.
usage: check_require.py CMAKE REQUIRE_CMAKE"""
import os
import subprocess
import sys
import tempfile

from harness import Checks

CMAKE, REQUIRE = sys.argv[1:3]

LACKING = "# The test packages that this machine's archive lacked\nwine32:i386\nwine\n"

# name, the call, AHORA_REQUIRE_ALL_TESTS, CI, whether the configure goes on, what stderr holds
CASES = [
    ("lacking, all required", 'ahora_require(OFF wine "the Windows runs" PACKAGE wine32:i386)',
     "ON", None, True,
     "-- wine not found: this release's archive lacks wine32:i386 (LIST); the Windows runs left "
     "out\n"),
    ("one of two lacking", 'ahora_require(OFF wineserver "the runs" PACKAGE wine64 wine)', "ON",
     None, True, "-- wineserver not found: this release's archive lacks wine (LIST); the runs "
     "left out\n"),
    ("not lacking, all required", 'ahora_require(OFF g++-x "the x program" PACKAGE g++-x)', "ON",
     None, False, "g++-x not found, and the x program needs it"),
    ("no package named", 'ahora_require(OFF wine "the Windows runs")', "ON", None, False,
     "wine not found, and the Windows runs needs it"),
    ("lacking, under CI", 'ahora_require(OFF wine "the Windows runs" PACKAGE wine)', "ON", "true",
     False, "wine not found, and the Windows runs needs it: this release's archive lacks wine, "
     "and under CI=true no test is left out"),
    ("lacking, REQUIRED", 'ahora_require(OFF lintian "the package" REQUIRED ON PACKAGE wine)',
     "OFF", None, False, "lintian not found, and the package needs it"),
    ("found", 'ahora_require(ON wine "the Windows runs")', "ON", "true", True, ""),
    ("missing, not all required", 'ahora_require(OFF wine "the Windows runs")', "OFF", None,
     True, "-- wine not found: the Windows runs left out\n"),
    ("a program that AHORA_TESTS_WITHOUT names",
     'set(AHORA_TESTS_WITHOUT "x;sh")\nahora_require_program(SH sh)\n'
     'if(SH)\n  message(FATAL_ERROR "SH is ${SH}")\nendif()', "ON", "true", True,
     "-- sh: not used, as AHORA_TESTS_WITHOUT asks; the tests that need it left out\n"),
    ("the tests left out, by name",
     'ahora_require_program(NONE no-such-tool TESTS e2e.one release.two)', "OFF", None, True,
     "-- no-such-tool not found: e2e.one, release.two left out\n"),
    ("the tests left out, by name, as AHORA_TESTS_WITHOUT asks",
     'set(AHORA_TESTS_WITHOUT sh)\nahora_require_program(SH sh TESTS release.linkage)', "OFF",
     None, True, "-- sh: not used, as AHORA_TESTS_WITHOUT asks; release.linkage left out\n"),
    ("the second place of a file",
     'ahora_require_file(LOADER DIR/none DIR/there PACKAGE wine64)\n'
     'if(NOT LOADER STREQUAL "DIR/there")\n  message(FATAL_ERROR "LOADER is ${LOADER}")\nendif()',
     "ON", "true", True, ""),
    ("neither place of a file", 'ahora_require_file(LOADER DIR/none DIR/gone PACKAGE wine64)',
     "ON", None, False, "DIR/none or DIR/gone not found, and the tests that need it needs it"),
]


def main():
    checks = Checks("require")
    with tempfile.TemporaryDirectory() as work:
        lacking = os.path.join(work, "lacking")
        with open(lacking, "w", encoding="utf-8") as out:
            out.write(LACKING)
        with open(os.path.join(work, "there"), "w", encoding="utf-8") as out:
            out.write("")
        for name, call, all_tests, ci, goes_on, message in CASES:
            script = os.path.join(work, "case.cmake")
            with open(script, "w", encoding="utf-8") as out:
                out.write(f"cmake_minimum_required(VERSION 3.25)\n"
                          f"set(AHORA_REQUIRE_ALL_TESTS {all_tests})\nset(AHORA_TESTS ON)\n"
                          f'set(AHORA_LACKING_PACKAGES_FILE "{lacking}" CACHE FILEPATH "")\n'
                          f"include({REQUIRE})\n{call.replace('DIR', work)}\n")
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
            if ci:
                env["CI"] = ci
            result = subprocess.run([CMAKE, "-P", script], env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, timeout=60, check=False)
            checks.check(f"{name}: goes on", result.returncode == 0, goes_on)
            expected = message.replace("LIST", lacking).replace("DIR", work)
            if goes_on:
                checks.check(f"{name}: stderr", result.stderr, expected)
            else:
                flat = " ".join(result.stderr.split())
                checks.expect(f"{name}: stderr", expected in flat, result.stderr)
    checks.finish()


main()
