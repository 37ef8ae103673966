#!/usr/bin/env python3
"""scripts/install-test-tools on a release whose archive lacks some of the list, over a scripted
apt: a name that apt has no candidate for, and one that apt cannot install, each give one line and
are written down for the configure; everything else is installed, foreign names included.
usage: check_install_test_tools.py SCRIPTS_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

from harness import Checks

SCRIPTS = sys.argv[1]

# A stand-in for apt-cache, apt-get, dpkg and id: each call is logged; apt knows the names in
# $CANDIDATES, and cannot install (alone or with others) those in $BROKEN.
STUB = r"""#!/bin/sh
echo "$(basename "$0") $*" >>"$LOG"
case "$(basename "$0") $1" in
  "id -u") echo 0 ;;
  "apt-cache policy")
    shift
    for asked in "$@"; do
      for name in $CANDIDATES; do
        if [ "$name" = "$asked" ]; then
          printf '%s:\n  Installed: (none)\n  Candidate: 1.0\n' "$asked"
        fi
      done
      if [ "$asked" = "gone-early" ]; then
        printf '%s:\n  Installed: (none)\n  Candidate: (none)\n' "$asked"
      fi
    done
    exit 0 ;;
  "apt-get install")
    for word in "$@"; do
      for name in $BROKEN; do
        [ "$word" = "$name" ] && { echo "E: Broken packages" >&2; exit 100; }
      done
    done
    exit 0 ;;
esac
exit 0
"""

LIST = """# a list of the test command's shape
g++
wine
gone-early
missing-now
tzdata-legacy?
libc6:arm64
wine32:i386
musl-dev:riscv64?
"""


def run(checks, name, candidates, broken, ci=None):
    with tempfile.TemporaryDirectory() as work:
        scripts = os.path.join(work, "scripts")
        stubs = os.path.join(work, "bin")
        os.makedirs(scripts)
        os.makedirs(stubs)
        shutil.copy(os.path.join(SCRIPTS, "install-test-tools"), scripts)
        with open(os.path.join(scripts, "test-packages"), "w", encoding="utf-8") as out:
            out.write(LIST)
        for tool in ("apt-cache", "apt-get", "dpkg", "id"):
            path = os.path.join(stubs, tool)
            with open(path, "w", encoding="utf-8") as out:
                out.write(STUB)
            os.chmod(path, 0o755)
        log = os.path.join(work, "log")
        lacking = os.path.join(work, "var", "lacking")
        env = {"PATH": stubs + ":/usr/bin:/bin", "LOG": log, "CANDIDATES": candidates,
               "BROKEN": broken, "AHORA_LACKING_PACKAGES_FILE": lacking}
        if ci:
            env["CI"] = ci
        result = subprocess.run(["sh", os.path.join(scripts, "install-test-tools")], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=60, check=False)
        with open(log, encoding="utf-8") as calls:
            installs = [line.split()[2:] for line in calls
                        if line.startswith("apt-get install") and "--simulate" not in line]
        written = []
        if os.path.exists(lacking):
            with open(lacking, encoding="utf-8") as names:
                written = [line.strip() for line in names if not line.startswith("#")]
        checks.check(f"{name}: exit status", result.returncode, 0)
        return result.stderr.splitlines(), installs, written


def main():
    checks = Checks("install-test-tools")
    everything = "g++ wine gone-early missing-now tzdata-legacy libc6:arm64 wine32:i386"

    # Two names of the list without a candidate, one of them marked as one that a release may
    # lack: a line each, both written down, and the rest installed in two steps.
    lines, installs, written = run(checks, "no candidate",
                                   "g++ wine tzdata-legacy libc6:arm64 wine32:i386", "")
    checks.check("no candidate: lines", [line for line in lines if "left out" in line], [
        "install-test-tools: gone-early: not in this release's archive; the tests that need it "
        "are left out",
        "install-test-tools: missing-now: not in this release's archive; the tests that need it "
        "are left out",
        "install-test-tools: musl-dev:riscv64: not in this release, left out"])
    checks.check("no candidate: installed",
                 [[word for word in words if not word.startswith("-")] for words in installs],
                 [["g++", "wine", "tzdata-legacy"], ["libc6:arm64", "wine32:i386"]])
    checks.check("no candidate: written down", written,
                 ["gone-early", "missing-now", "musl-dev:riscv64"])

    # A foreign name that apt cannot install: the first attempt fails, each name is asked about
    # alone, and the others are installed without it.
    lines, installs, written = run(checks, "broken", everything + " musl-dev:riscv64",
                                   "wine32:i386")
    checks.check("broken: lines", [line for line in lines if "left out" in line], [
        "install-test-tools: wine32:i386: apt cannot install it here (what it depends on cannot "
        "be installed); the tests that need it are left out"])
    checks.check("broken: last install",
                 [word for word in installs[-1] if not word.startswith("-")],
                 ["libc6:arm64", "musl-dev:riscv64"])
    checks.check("broken: first install", [w for w in installs[0] if not w.startswith("-")],
                 ["g++", "wine", "gone-early", "missing-now", "tzdata-legacy"])
    checks.check("broken: written down", written, ["wine32:i386"])

    # An archive that has everything: nothing is left out, and an earlier list is replaced.
    lines, installs, written = run(checks, "complete", everything + " musl-dev:riscv64", "")
    checks.check("complete: lines", [line for line in lines if "left out" in line], [])
    checks.check("complete: installs", len(installs), 2)
    checks.check("complete: written down", written, [])
    checks.finish()


main()
