#!/usr/bin/env python3
"""Two builds of the package workflow give the same bytes in every release artefact and in each
program: one from a clone of the tree, one from a copy without its history in a folder of
another name, under a clock shifted by days, in another zone and under another umask.

Before its package build, the clone also shows that a failed package run cannot spoil the
release build in the same folder: after it, the README's `cmake --workflow --preset release &&
build/release/ahora` works, with none of the package preset's settings left in the cache.

usage: check_reproducible.py SOURCE-DIR CMAKE LIBFAKETIME GIT
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from harness import Checks, run
from release_builds import BUILD_ENV, build_side_by_side, read, step

SOURCE, CMAKE, LIBFAKETIME, GIT = sys.argv[1:5]
SHIFT = 40 * 86400
PROGRAMS = ["ahora", "AHORA.COM", "windows/ahora.exe", "windows-i686/ahora.exe"]
checks = Checks("reproducible")

first = dict(BUILD_ENV, TZ="UTC")
shifted = dict(BUILD_ENV, TZ="Pacific/Kiritimati", LD_PRELOAD=LIBFAKETIME,
               FAKETIME=f"+{SHIFT // 86400}d")

# The shift must take effect, or the second build proves nothing.
seen = int(subprocess.run(["date", "+%s"], env=shifted, stdout=subprocess.PIPE, text=True,
                          check=True).stdout)
if abs(seen - time.time() - SHIFT) > 600:
    sys.exit(f"FAIL the clock was not shifted: date printed {seen}, {time.time():.0f} without it")


def copy_tree(target):
    """The tree as it stands, without its builds or its history."""
    def ignored(folder, names):
        return [name for name in names
                if name == "__pycache__" or (folder == SOURCE and name in ("build", ".git"))]
    shutil.copytree(SOURCE, target, symlinks=True, dirs_exist_ok=True, ignore=ignored)


def git(*args, cwd=None):
    subprocess.run([GIT, "-c", "user.name=ahora", "-c", "user.email=ahora@invalid", *args],
                   cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def clone_tree(target):
    """A clone of the tree's history with the tree as it stands on top; a tree that is not a
    checkout of its own becomes one, committed now."""
    top = subprocess.run([GIT, "-C", SOURCE, "rev-parse", "--show-toplevel"], text=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(SOURCE):
        git("clone", "--quiet", "--shared", SOURCE, target)
        copy_tree(target)
    else:
        copy_tree(target)
        git("init", "--quiet", cwd=target)
        git("add", "--all", cwd=target)
        git("commit", "--quiet", "-m", "The tree as it stands", cwd=target)
    if not os.path.isdir(os.path.join(target, ".git")):
        sys.exit(f"FAIL {target} has no .git")


def preset_variables(presets, name):
    """The cache variables that the configure preset `name` sets, those it inherits included."""
    preset = next(p for p in presets["configurePresets"] if p["name"] == name)
    variables = {}
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        variables.update(preset_variables(presets, parent))
    variables.update(preset.get("cacheVariables", {}))
    return variables


def package_after_failed_package(tree, log):
    """A package run that fails, then the release build, then the package build; a failure of
    the last two fails the test."""
    failed = step(tree, log, [CMAKE, "--preset", "package"],
                  dict(first, SOURCE_DATE_EPOCH="not-a-date"))
    checks.check("a package run with a bad SOURCE_DATE_EPOCH fails", failed != 0, True)
    if step(tree, log, [CMAKE, "--workflow", "--preset", "release"], first) != 0:
        return "the release workflow after a failed package run"
    program = run([os.path.join(tree, "build", "release", "ahora")], first)
    checks.expect("build/release/ahora after a failed package run reports",
                  program.returncode == 0 and re.fullmatch(
                      rb"\r\nAhora es: [DLMXJVS]\.\d+\.\d+\.\d+, \d\d:\d\d:\d\d\r\n",
                      program.stdout) is not None, repr(program))
    with open(os.path.join(tree, "CMakePresets.json"), encoding="utf-8") as text:
        presets = json.load(text)
    release = preset_variables(presets, "release")
    with open(os.path.join(tree, "build", "release", "CMakeCache.txt"), encoding="utf-8") as text:
        cache = dict(re.findall(r"^(\w+):\w+=(.*)$", text.read(), re.MULTILINE))
    for name in preset_variables(presets, "package"):
        checks.check(f"{name} after the release configure", cache.get(name), release.get(name))
    if step(tree, log, [CMAKE, "--workflow", "--preset", "package"], first) != 0:
        return "the package workflow"
    return None


def package(tree, log):
    if step(tree, log, [CMAKE, "--workflow", "--preset", "package"], shifted, 0o077) != 0:
        return "the package workflow"
    return None


with tempfile.TemporaryDirectory() as work:
    trees = [os.path.join(work, "clone"), os.path.join(work, "second", "copy-of-the-tree")]
    clone_tree(trees[0])
    copy_tree(trees[1])
    build_side_by_side(work, [(trees[0], package_after_failed_package), (trees[1], package)])

    release = [os.path.join(tree, "build", "release") for tree in trees]
    with open(os.path.join(release[0], "SHA256SUMS"), encoding="utf-8") as sums:
        artefacts = [line.split("  ", 1)[1].rstrip("\n") for line in sums]
    checks.expect("SHA256SUMS names a .deb", any(name.endswith(".deb") for name in artefacts),
                  repr(artefacts))
    # The programs that this host builds: AHORA.COM and ahora.exe need their compilers.
    built = [name for name in PROGRAMS
             if any(os.path.exists(os.path.join(folder, name)) for folder in release)]
    for name in ["SHA256SUMS", *artefacts, *built]:
        one, other = (read(os.path.join(folder, name)) for folder in release)
        checks.expect(f"{name} is the same in both builds", one == other, " and ".join(
            "none" if data is None else f"{len(data)} bytes" for data in (one, other)))

checks.finish()
