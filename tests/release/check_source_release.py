#!/usr/bin/env python3
"""The source release ahora-VERSION.tar.gz: one folder of the files that SOURCES.ZIP holds, root's
and dated the source date; unpacked where there is no git, it builds as the checkout does.

From one unpacked copy, the release workflow gives the checkout's programs byte for byte, and the
same tarball.  From another, a packager's build (dpkg-buildflags' flags in the environment,
CMAKE_BUILD_TYPE=None, a prefix of /usr, an install into DESTDIR) exits 0 and makes the host
program alone; configured again with every other program's option, it makes every program that
the checkout's build makes.  The host program takes the packager's flags, then its own hardening
but no _FORTIFY_SOURCE or path map of its own where the flags have theirs, and passes
release.linkage's checks; no build for another platform takes them (the checkout's flags in each
sub-build's cache, its program and the DOS image byte for byte, and a host flag that 16-bit code
refuses keeps no DOS image out), nor does any cross build's package take dpkg-buildpackage's
variables; the install holds the program, its manual page, NEWS and the copyright file, with no
path of the build.

usage: check_source_release.py --tarball TARBALL --checkout BUILD-DIR --cmake CMAKE
           --buildflags DPKG-BUILDFLAGS --hardening-check HARDENING-CHECK --cxx CXX --epoch EPOCH
           --hardening=FLAGS --programs PROGRAM... [--foreign PROGRAM...]
           [--sub-builds PROGRAM...] [--debs DEB...] [--sources-zip SOURCES.ZIP]
PROGRAMs are paths in BUILD-DIR: --programs every program that it builds, --foreign those that
no host flag may change (the DOS image, the sub-builds' programs), --sub-builds those of
ahora_sub_build(); DEBs the cross builds' packages, which the packager's build with every
program and the packages, in dpkg-buildpackage's variables, makes as the checkout's.  FLAGS: the
host program's hardening options, one argument.  CXX: the host's compiler, whose start files say
which control-flow marks hardening-check asks for.
"""
import argparse
import json
import os
import re
import shlex
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from harness import Checks, run
from release_builds import BUILD_ENV, build_side_by_side, read, step

parser = argparse.ArgumentParser()
for option in ["tarball", "checkout", "cmake", "buildflags", "hardening-check", "cxx", "epoch",
               "hardening"]:
    parser.add_argument(f"--{option}", required=True)
parser.add_argument("--programs", nargs="+", required=True)
for option in ["foreign", "sub-builds", "debs"]:
    parser.add_argument(f"--{option}", nargs="*", default=[])
parser.add_argument("--sources-zip")
args = parser.parse_args()
CHECKOUT = os.path.realpath(args.checkout)
TARBALL_NAME = os.path.basename(args.tarball)
TOP = TARBALL_NAME.removesuffix(".tar.gz")
INSTALLED = ["usr/bin/ahora", "usr/share/doc/ahora/NEWS", "usr/share/doc/ahora/copyright",
             "usr/share/man/es/man1/ahora.1", "usr/share/man/man1/ahora.1"]
# The options that add every other program to the plain configure's host program.
EVERY_PROGRAM = ["-DAHORA_DOS=ON", "-DAHORA_WINDOWS=ON", "-DAHORA_LINUX=ON", "-DAHORA_STATIC=ON"]
REPORT = rb"\r\nAhora es: [DLMXJVS]\.\d+\.\d+\.\d+, \d\d:\d\d:\d\d\r\n"
checks = Checks("source")


def relative(path):
    return os.path.relpath(os.path.realpath(path), CHECKOUT)


print(f"{TARBALL_NAME}: {os.path.getsize(args.tarball)} bytes")
with tarfile.open(args.tarball, "r:gz") as archive:
    members = archive.getmembers()
    checks.check("the first entry is the top folder", (members[0].name, members[0].type),
                 (TOP, tarfile.DIRTYPE))
    checks.check("entries outside the top folder",
                 [m.name for m in members if m.name != TOP and not m.name.startswith(f"{TOP}/")],
                 [])
    checks.check("entries not root's or not of the source date",
                 [m.name for m in members if (m.uid, m.gid, m.mtime) != (0, 0, int(args.epoch))],
                 [])
    if args.sources_zip:
        tarred = {m.name.removeprefix(f"{TOP}/"): archive.extractfile(m).read()
                  for m in members if m.isfile()}
        with zipfile.ZipFile(args.sources_zip) as sources:
            zipped = {name: sources.read(name) for name in sources.namelist()}
        checks.check("files unlike SOURCES.ZIP's",
                     sorted(name for name in tarred.keys() | zipped.keys()
                            if tarred.get(name) != zipped.get(name)), [])


def unpack(folder):
    """The tarball unpacked in `folder`, as a packager unpacks it; the tree's path."""
    os.makedirs(folder)
    subprocess.run(["tar", "-xzf", os.path.realpath(args.tarball)], cwd=folder, check=True)
    return os.path.join(folder, TOP)


def release(tree, log):
    """The README's release build."""
    if step(tree, log, [args.cmake, "--workflow", "--preset", "release"], no_git) != 0:
        return "the release workflow"
    return None


def packager(tree, log):
    """A packager's build, its commands as a packager types them, run by sh; then the same with
    every program."""
    flags = f'eval "$({shlex.quote(args.buildflags)} --export=sh)"'
    commands = [flags, f"{shlex.quote(args.cmake)} -S . -B b -DCMAKE_BUILD_TYPE=None "
                "-DCMAKE_INSTALL_PREFIX=/usr -DAHORA_TESTS=OFF",
                f"{shlex.quote(args.cmake)} --build b --parallel 4",
                f"DESTDIR={shlex.quote(stage)} {shlex.quote(args.cmake)} --install b"]
    print("The packager's build, in the unpacked tree:", *commands, sep="\n  $ ")
    if step(tree, log, ["sh", "-c", " && ".join(commands)], no_git) != 0:
        return "the packager's build"
    plain_programs.extend(relative(p) for p in args.programs
                          if os.path.isfile(os.path.join(tree, "b", relative(p))))
    # With the packages too, in what dpkg-buildpackage exports (DEB_HOST_ARCH among it), which
    # no cross build's package may take.
    every = [flags, 'eval "$(dpkg-architecture -s)"',
             "export DH_VERBOSE=1 DEB_BUILD_OPTIONS=nostrip DEB_RULES_REQUIRES_ROOT=binary-targets",
             shlex.join([args.cmake, "-S", ".", "-B", "b", *EVERY_PROGRAM,
                         "-DAHORA_PACKAGES=AUTO"]),
             f"{shlex.quote(args.cmake)} --build b --parallel 4"]
    print("Then, with every program:", *every, sep="\n  $ ")
    if step(tree, log, ["sh", "-c", " && ".join(every)], no_git) != 0:
        return "the packager's build with every program"
    return None


def cache(build):
    """The CMake cache of the build tree `build`, NAME to value; none where it has no cache."""
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        return {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as text:
        return dict(re.findall(r"^(\w+):\w+=(.*)$", text.read(), re.MULTILINE))


def sub_build_of(program, top):
    """The build tree of `program`, which a sub-build of the build tree `top` made."""
    folder = os.path.dirname(program)
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        folder = os.path.dirname(folder)
    if os.path.samefile(folder, top):
        sys.exit(f"FAIL {program}: made by no sub-build of {top}")
    return folder


def flag_differences(build, other):
    """The compiler and linker flags that differ between the caches of two build trees, each
    NAME to its values in `build` and `other`.  Only the flags of languages that both enable
    count: a build with tests also builds GoogleTest, which enables C."""
    one, two = cache(build), cache(other)
    return {name: (one[name], two[name]) for name in one.keys() & two.keys()
            if "FLAGS" in name and one[name] != two[name]}


with tempfile.TemporaryDirectory() as work:
    # git is not there: a git that fails as a missing one does.
    no_git_bin = os.path.join(work, "no-git")
    os.makedirs(no_git_bin)
    with open(os.path.join(no_git_bin, "git"), "w", encoding="utf-8") as fake:
        fake.write("#!/bin/sh\necho 'git: not on this machine' >&2\nexit 127\n")
    os.chmod(os.path.join(no_git_bin, "git"), stat.S_IRWXU)
    no_git = dict(BUILD_ENV, PATH=f"{no_git_bin}:{BUILD_ENV.get('PATH', '/usr/bin:/bin')}")
    stage = os.path.join(work, "stage")
    plain_programs = []
    trees = [unpack(os.path.join(work, "release")), unpack(os.path.join(work, "packager"))]
    build_side_by_side(work, [(trees[0], release), (trees[1], packager)])
    released, packaged = os.path.join(trees[0], "build", "release"), os.path.join(trees[1], "b")

    for name in [*map(relative, args.programs), TARBALL_NAME]:
        checks.expect(f"the release from the tarball: {name} as the checkout's",
                      read(os.path.join(released, name)) == read(os.path.join(CHECKOUT, name)))

    checks.check("the programs of the packager's plain configure", plain_programs, ["ahora"])
    checks.check("programs that the packager's build with every program did not make",
                 [relative(p) for p in args.programs
                  if not os.path.isfile(os.path.join(packaged, relative(p)))], [])
    for name in [*map(relative, args.foreign), *map(relative, args.debs), TARBALL_NAME]:
        checks.expect(f"the packager's build: {name} as the checkout's",
                      read(os.path.join(packaged, name)) == read(os.path.join(CHECKOUT, name)))
    for program in args.sub_builds:
        folder = relative(sub_build_of(program, CHECKOUT))
        checks.check(f"the packager's build: the sub-build {folder}'s flags unlike the checkout's",
                     flag_differences(os.path.join(packaged, folder),
                                      os.path.join(CHECKOUT, folder)), {})

    flags = {name: subprocess.run([args.buildflags, "--get", name], cwd=trees[1], check=True,
                                  stdout=subprocess.PIPE, text=True).stdout.split()
             for name in ["CPPFLAGS", "CXXFLAGS", "LDFLAGS"]}
    host = cache(packaged)
    checks.check("the host's CMAKE_CXX_FLAGS: CXXFLAGS, then CPPFLAGS",
                 host.get("CMAKE_CXX_FLAGS", "").split(), flags["CXXFLAGS"] + flags["CPPFLAGS"])
    checks.check("the host's CMAKE_EXE_LINKER_FLAGS: LDFLAGS",
                 host.get("CMAKE_EXE_LINKER_FLAGS", "").split(), flags["LDFLAGS"])
    with open(os.path.join(packaged, "compile_commands.json"), encoding="utf-8") as text:
        commands = [words for words in (shlex.split(entry["command"]) for entry in json.load(text))
                    if words[words.index("-o") + 1].startswith("CMakeFiles/ahora.dir/")]
    checks.expect("the host program's sources are compiled", len(commands) > 0)
    given = flags["CXXFLAGS"] + flags["CPPFLAGS"]
    for words in commands:
        source = os.path.relpath(words[-1], trees[1])
        at = next((i for i in range(len(words)) if words[i:i + len(given)] == given), None)
        checks.expect(f"{source}: compiled with the packager's flags", at is not None,
                      shlex.join(words))
        after = words[(at or 0) + len(given):]
        checks.check(f"{source}: then the project's hardening",
                     [flag for flag in args.hardening.split() if flag not in after], [])
        # The flags define _FORTIFY_SOURCE and map the paths (dpkg-buildflags' do), and nothing
        # after them does it again.
        for name, pattern in [("_FORTIFY_SOURCE", r"-[DU]_FORTIFY_SOURCE\b"),
                              ("a path map", r"-f(file|debug|macro)-prefix-map=")]:
            checks.expect(f"{source}: the packager's flags give {name}",
                          any(re.match(pattern, flag) for flag in given), shlex.join(given))
            checks.check(f"{source}: {name} after the packager's flags",
                         [flag for flag in after if re.match(pattern, flag)], [])
    linkage = subprocess.run([os.path.join(os.path.dirname(__file__), "check_linkage.sh"),
                              os.path.join(packaged, "ahora"), args.hardening_check, args.cxx],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             check=False)
    checks.expect("the packager's ahora passes release.linkage's checks", linkage.returncode == 0,
                  linkage.stdout)

    # The DOS image's compiler check takes the image's flags alone: a host flag that 16-bit code
    # refuses leaves AHORA.COM in.
    if "AHORA.COM" in map(relative, args.programs):
        dos_only = ["-DAHORA_DOS=ON", "-DAHORA_TESTS=OFF"]
        configured = run([args.cmake, "-S", trees[1], "-B", os.path.join(work, "dos"), *dos_only],
                         dict(no_git, CXXFLAGS="-mcmodel=large"), timeout=300)
        checks.check("a host CXXFLAGS that 16-bit code refuses: AHORA.COM still built",
                     (configured.returncode, cache(os.path.join(work, "dos")).get(
                         "AHORA_HOST_CAN_TARGET_REAL_MODE")), (0, "1"))

    installed = sorted(os.path.relpath(os.path.join(folder, name), stage)
                       for folder, _, files in os.walk(stage) for name in files)
    checks.check("the files that the install puts into DESTDIR", installed, INSTALLED)
    checks.expect("the installed program is the one built",
                  read(os.path.join(stage, INSTALLED[0])) == read(os.path.join(packaged, "ahora")))
    program = run([os.path.join(stage, INSTALLED[0])], dict(BUILD_ENV, TZ="UTC"))
    checks.expect("the installed program reports", program.returncode == 0
                  and re.fullmatch(REPORT, program.stdout) is not None, repr(program))
    for name in installed:
        checks.expect(f"{name} holds no path of the build",
                      os.path.realpath(work).encode() not in read(os.path.join(stage, name))
                      and work.encode() not in read(os.path.join(stage, name)))

checks.finish()
