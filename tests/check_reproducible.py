#!/usr/bin/env python3
"""Two builds of the package workflow, from two copies of the tree in folders of different names,
the second with the clock shifted by days, in another zone and under another umask, give the
same bytes in every release artefact and in each program.

usage: check_reproducible.py SOURCE-DIR CMAKE LIBFAKETIME
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness import Checks

SOURCE, CMAKE, LIBFAKETIME = sys.argv[1:4]
SHIFT = 40 * 86400
PROGRAMS = ["ahora", "AHORA.COM", "windows/ahora.exe"]
checks = Checks("reproducible")

env = {name: value for name, value in os.environ.items()
       if name not in ("LD_PRELOAD", "FAKETIME", "FAKETIME_FMT")}
first = dict(env, TZ="UTC")
shifted = dict(env, TZ="Pacific/Kiritimati", LD_PRELOAD=LIBFAKETIME,
               FAKETIME=f"+{SHIFT // 86400}d")

# The shift must take effect, or the second build proves nothing.
seen = int(subprocess.run(["date", "+%s"], env=shifted, stdout=subprocess.PIPE, text=True,
                          check=True).stdout)
if abs(seen - time.time() - SHIFT) > 600:
    sys.exit(f"FAIL the clock was not shifted: date printed {seen}, {time.time():.0f} without it")


def read(path):
    """The bytes of the file at `path`, or None when there is none."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as data:
        return data.read()


def copy_tree(target):
    """The tree as it stands, without its builds or its history."""
    shutil.copytree(SOURCE, target, symlinks=True, ignore=lambda folder, names: [
        name for name in names
        if name == "__pycache__" or (folder == SOURCE and name in ("build", ".git"))])


with tempfile.TemporaryDirectory() as work:
    trees = [os.path.join(work, "a"), os.path.join(work, "second", "copy-of-the-tree")]
    builds = []
    for tree, build_env, umask in zip(trees, [first, shifted], [0o022, 0o077]):
        copy_tree(tree)
        log = open(os.path.join(work, f"build-{len(builds)}.log"), "w+")
        builds.append((tree, log, subprocess.Popen(
            [CMAKE, "--workflow", "--preset", "package"], cwd=tree, env=build_env, stdout=log,
            stderr=subprocess.STDOUT, preexec_fn=lambda umask=umask: os.umask(umask))))
    for tree, log, build in builds:
        if build.wait(timeout=1200) != 0:
            log.seek(0)
            sys.exit(f"FAIL the package workflow failed in {tree}:\n{log.read()[-4000:]}")

    release = [os.path.join(tree, "build", "release") for tree in trees]
    with open(os.path.join(release[0], "SHA256SUMS"), encoding="utf-8") as sums:
        artefacts = [line.split("  ", 1)[1].rstrip("\n") for line in sums]
    checks.expect("SHA256SUMS names a .deb", any(name.endswith(".deb") for name in artefacts),
                  repr(artefacts))
    # The programs that this host builds: AHORA.COM and ahora.exe need their compilers.
    built = [name for name in PROGRAMS
             if any(os.path.exists(os.path.join(folder, name)) for folder in release)]
    for name in ["SHA256SUMS", *artefacts, *built]:
        first, second = (read(os.path.join(folder, name)) for folder in release)
        checks.expect(f"{name} is the same in both builds", first == second, " and ".join(
            "none" if data is None else f"{len(data)} bytes" for data in (first, second)))

checks.finish()
