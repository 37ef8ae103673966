#!/usr/bin/env python3
"""The release packages: the Debian package passes lintian, installs into a scratch root and runs
from there; the zip holds the DOS and Windows programs (the 32-bit ahora.exe as ahora32.exe) with
a CR LF manual in English and in Spanish, each naming both and spelling the weekdays with their
accents in code pages 437 and 850 alike, and the licence.  Every time stamp in either is the source
date, and root owns every file in the package.

usage: check_packages.py --deb DEB --version VERSION --arch ARCH --epoch EPOCH --license LICENSE
                         --libfaketime LIBFAKETIME --lintian LINTIAN
                         [--zip ZIP --com AHORA.COM --exe AHORA.EXE --exe32 AHORA32.EXE]
                         [--host HOST -- EMULATOR...]

A package of another architecture (arm64, s390x) is checked alone, without a zip, and its program
runs under EMULATOR, QEMU with its options, with the real clock, which no preload can pin in a
static QEMU: it must write what HOST, the host's program, writes at the same second
(e2e_linux.py pins the clock of that architecture's program).
"""
import argparse
import contextlib
import gzip
import io
import os
import re
import subprocess
import tarfile
import tempfile
import time
import zipfile

from harness import MADRID, Checks, base_env, pinned_env, prove_pinned, prove_reached, run
from zone_runs import REPORT, within_one_second

parser = argparse.ArgumentParser()
for option in ["deb", "version", "arch", "epoch", "license", "libfaketime", "lintian"]:
    parser.add_argument(f"--{option}", required=True)
for option in ["zip", "com", "exe", "exe32", "host"]:
    parser.add_argument(f"--{option}")
parser.add_argument("emulator", nargs="*")
args = parser.parse_args()
if len({value is None for value in [args.zip, args.com, args.exe, args.exe32]}) != 1:
    parser.error("--zip, --com, --exe and --exe32 go together")
DEB, VERSION, ARCH, EPOCH = args.deb, args.version, args.arch, args.epoch
# A placeholder contact (a host under .invalid) is the one thing that lintian may object to.
PLACEHOLDER_TAGS = {"bogus-mail-host", "bogus-mail-host-in-debian-changelog"}
checks = Checks("packages")


def field(name):
    return subprocess.run(["dpkg-deb", "--field", DEB, name], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


checks.check("control fields", [field(name) for name in ["Package", "Version", "Architecture"]],
             ["ahora", VERSION, ARCH])
# The C library of the package's own architecture (named with it where dpkg-shlibdeps read the
# cross compiler's copy, whose shlibs file names libc6:ARCH), never that copy's package.
depends = [item.split()[0] for item in field("Depends").split(",")]
checks.expect(f"Depends: libc6 or libc6:{ARCH}, and no -cross package",
              ("libc6" in depends or f"libc6:{ARCH}" in depends)
              and not any(name.endswith("-cross") for name in depends), field("Depends"))

lintian = subprocess.run([args.lintian, "--pedantic", "-E", "-I", "--fail-on", "none", DEB],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False)
checks.check("lintian's exit status", lintian.returncode, 0)
allowed = PLACEHOLDER_TAGS if re.search(r"[@.]invalid>$", field("Maintainer")) else set()
checks.check("lintian's tags", [line for line in lintian.stdout.splitlines()
                                if not (match := re.match(r"[A-Z]: ahora(?: \w+)?: (\S+)", line))
                                or match[1] not in allowed], [])


def ar_times(path):
    """The time stamp of each member of the ar archive at `path`, by name."""
    with open(path, "rb") as archive:
        data = archive.read()
    times, at = {}, len(b"!<arch>\n")
    while at < len(data):
        header = data[at:at + 60]
        times[header[:16].decode().strip()] = int(header[16:28])
        size = int(header[48:58])
        at += 60 + size + size % 2
    return times


members = {}
for part in ["--ctrl-tarfile", "--fsys-tarfile"]:
    tar = subprocess.run(["dpkg-deb", part, DEB], stdout=subprocess.PIPE, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        members.update({f"{part}: {entry.name}": (entry.mtime, entry.uid, entry.gid, entry.uname)
                        for entry in archive})
checks.check("the package's times and owners", sorted(
    name for name, stamp in members.items() if stamp != (int(EPOCH), 0, 0, "root")), [])
checks.check("the package's member times", set(ar_times(DEB).values()), {int(EPOCH)})

with tempfile.TemporaryDirectory() as root:
    subprocess.run(["dpkg", "-x", DEB, root], check=True)
    pages = ["usr/share/man/man1/ahora.1.gz", "usr/share/man/es/man1/ahora.1.gz"]
    for path in ["usr/bin/ahora", *pages, "usr/share/doc/ahora/copyright",
                 "usr/share/doc/ahora/changelog.gz"]:
        checks.expect(f"the package holds {path}", os.path.isfile(os.path.join(root, path)))
    for page in pages:
        if os.path.isfile(os.path.join(root, page)):
            with gzip.open(os.path.join(root, page), "rt", encoding="utf-8") as text:
                title = [line for line in text if line.startswith(".TH ")][:1]
            checks.expect(f"{page} carries the version", title and re.match(
                rf'\.TH AHORA 1 \d{{4}}-\d{{2}}-\d{{2}} "ahora {re.escape(VERSION)}" ', title[0]),
                repr(title))

    # The copyright file's licence, unfolded, is the text of LICENSE from its grant on.
    with open(os.path.join(root, "usr/share/doc/ahora/copyright"), encoding="utf-8") as copyright:
        folded = copyright.read().split("License: MIT\n", 1)[-1].splitlines()
    licence = "\n".join("" if line == " ." else line[1:] for line in folded
                        if line.startswith(" ")) + "\n"
    with open(args.license, encoding="utf-8") as text:
        grant = text.read()
    checks.check("the copyright file's licence", licence, grant[grant.find("Permission"):])

    installed = [*args.emulator, os.path.join(root, "usr/bin/ahora")]
    if args.host:
        env = base_env(MADRID)
        host, result = within_one_second([lambda: run([args.host], env),
                                          lambda: run(installed, env, timeout=120)])
        checks.expect("the host program reports", REPORT.fullmatch(host.stdout), repr(host))
        checks.check("the installed program against the host program",
                     (result.returncode, result.stdout, result.stderr),
                     (host.returncode, host.stdout, host.stderr))
    else:
        env = pinned_env(args.libfaketime, 951865200)
        prove_pinned(env, "2000-03-01 00:00:00")
        result = run(installed, env, timeout=120)
        prove_reached("the installed program", result.stdout, b"X.1.3.2000, 00:00:00")
        checks.check("the installed program", (result.returncode, result.stdout),
                     (0, b"\r\nAhora es: X.1.3.2000, 00:00:00\r\n"))

with zipfile.ZipFile(args.zip) if args.zip else contextlib.nullcontext() as archive:
    names = sorted(archive.namelist()) if archive else []
    expected = ["AHORA.COM", "AHORA.TXT", "LEEME.TXT", "LICENSE.TXT", "ahora.exe", "ahora32.exe"]
    if archive:
        checks.check(f"{args.zip}: names", names, expected)
    if names == expected:
        for name, built in [("AHORA.COM", args.com), ("ahora.exe", args.exe),
                            ("ahora32.exe", args.exe32)]:
            with open(built, "rb") as program:
                checks.expect(f"{name} in the zip is the one built",
                              archive.read(name) == program.read())
        # A zip entry's time is UTC here, to the even second.
        stamp = list(time.gmtime(int(args.epoch))[:6])
        stamp[5] -= stamp[5] % 2
        checks.check("the zip's times", {entry.date_time for entry in archive.infolist()},
                     {tuple(stamp)})
        for name in ["AHORA.TXT", "LEEME.TXT"]:
            manual = archive.read(name)
            checks.expect(f"{name} has CR LF line ends and carries the version",
                          b"\n" not in manual.replace(b"\r\n", b"") and manual.endswith(b"\r\n")
                          and args.version.encode() in manual)
            checks.expect(f"{name} names both Windows programs",
                          b"ahora.exe" in manual and b"ahora32.exe" in manual)
            for code_page in ["cp437", "cp850"]:
                shown = manual.decode(code_page)
                checks.check(f"{name} in {code_page}: the weekdays with their accents",
                             [word for word in ["miércoles", "sábado"] if word not in shown], [])
        with open(args.license, "rb") as text:
            checks.check("LICENSE.TXT is LICENSE with CR LF", archive.read("LICENSE.TXT"),
                         text.read().replace(b"\n", b"\r\n"))

checks.finish()
