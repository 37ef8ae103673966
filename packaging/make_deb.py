#!/usr/bin/env python3
"""Builds the Debian package of the host program as a native package's debian/rules would, with
debhelper's tools: the program stripped (dh_strip), the manual pages and a changelog made from
NEWS compressed (dh_compress), modes fixed (dh_fixperms), Depends worked out (dh_shlibdeps), the
control data (dh_gencontrol) and md5sums (dh_md5sums) written, every time stamp the source date;
no step needs root.

usage: make_deb.py --out DEB --work DIR --arch DEBIAN-ARCH --version V --contact "NAME <MAIL>"
                   --epoch SECONDS --control CONTROL --news NEWS --copyright COPYRIGHT
                   --program PROGRAM --manual PAGE --spanish-manual PAGE [--library-dir DIR]
The program may be built for another architecture: the tools then read it with that
architecture's binutils (for arm64, aarch64-linux-gnu-strip and -objdump), which must be installed.
Depends comes from the C library that dpkg-shlibdeps finds: that architecture's libc6 where dpkg
has it, else the one in DIR (folders joined by ':'), a cross compiler's copy such as
/usr/s390x-linux-gnu/lib, whose package libc6-s390x-cross names the real library, libc6:s390x,
in its shlibs file.
"""
import argparse
import datetime
import email.utils
import os
import re
import shutil
import subprocess
import sys

NEWS_ENTRY = re.compile(r"ahora (\S+) \((\d{4})-(\d{2})-(\d{2})\)")


def news_entries(news):
    """NEWS as (version, date, lines of text) per release, newest first: each entry opens with a
    line "ahora VERSION (YYYY-MM-DD)" and its items are "* " lines, continued indented by two."""
    entries = []
    for line in news.splitlines():
        match = NEWS_ENTRY.fullmatch(line)
        if match:
            version, *day = match.groups()
            date = datetime.datetime(*map(int, day), tzinfo=datetime.timezone.utc)
            entries.append((version, date, []))
        elif entries:
            entries[-1][2].append(line.rstrip())
        elif line.strip():
            sys.exit(f"NEWS: text before the first entry: {line!r}")
    # NEWS gives days; the Debian changelog gives times, and each entry must be later than the
    # one before it.  A release on the day of the one before it is signed a minute after it.
    for newer in range(len(entries) - 2, -1, -1):
        version, date, lines = entries[newer]
        older = entries[newer + 1][1]
        if date.date() == older.date() and date <= older:
            entries[newer] = (version, older + datetime.timedelta(minutes=1), lines)
    for _, _, lines in entries:
        while lines and not lines[0]:
            lines.pop(0)
        while lines and not lines[-1]:
            lines.pop()
    return entries


def debian_changelog(entries, contact):
    """The entries in the format of debian/changelog, each signed by `contact` on its own date."""
    return "\n".join(
        f"ahora ({version}) unstable; urgency=medium\n\n"
        + "".join(f"  {line}\n" if line else "\n" for line in lines)
        + f"\n -- {contact}  {email.utils.format_datetime(date)}\n"
        for version, date, lines in entries)


def main():
    parser = argparse.ArgumentParser()
    for option in ["out", "work", "arch", "version", "contact", "epoch", "control", "news",
                   "copyright", "program", "manual", "spanish_manual"]:
        parser.add_argument(f"--{option.replace('_', '-')}", required=True)
    parser.add_argument("--library-dir", default="")
    args = parser.parse_args()

    entries = news_entries(open(args.news, encoding="utf-8").read())
    if not entries or entries[0][0] != args.version:
        sys.exit(f"{args.news}: the newest entry must be ahora {args.version}")

    debian = os.path.join(args.work, "debian")
    root = os.path.join(debian, "ahora")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(debian)
    shutil.copyfile(args.control, os.path.join(debian, "control"))
    with open(os.path.join(debian, "changelog"), "w", encoding="utf-8") as changelog:
        changelog.write(debian_changelog(entries, args.contact))
    for path, source in [("usr/bin/ahora", args.program),
                         ("usr/share/man/man1/ahora.1", args.manual),
                         ("usr/share/man/es/man1/ahora.1", args.spanish_manual),
                         ("usr/share/doc/ahora/copyright", args.copyright)]:
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        shutil.copyfile(source, os.path.join(root, path))

    # The architecture's variables, as dpkg-buildpackage -a sets them for debhelper (which picks
    # the binutils by DEB_HOST_GNU_TYPE).  The warning that CC is not a cross compiler is moot:
    # nothing is compiled here.
    variables = subprocess.run(["dpkg-architecture", "-f", f"-a{args.arch}", "-l"], check=True,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    # Nothing of the caller's own package builds (DEB_BUILD_OPTIONS=nostrip, DH_OPTIONS) reaches
    # debhelper: the same package everywhere.
    env = {name: value for name, value in os.environ.items()
           if not name.startswith(("DEB_", "DH_"))}
    # No root either, as Rules-Requires-Root: no tells dpkg-buildpackage: dh_fixperms leaves the
    # owners alone, and dh_builddeb has dpkg-deb make root the owner of every file in the package.
    env.update(dict(line.split("=", 1) for line in variables.splitlines()),
               SOURCE_DATE_EPOCH=args.epoch, DEB_RULES_REQUIRES_ROOT="no")
    # One package, with no -dbgsym package beside it: the program has no debugging information.
    for tool in [["dh_strip", "--no-automatic-dbgsym"], ["dh_installchangelogs"], ["dh_compress"],
                 ["dh_fixperms"],
                 ["dh_shlibdeps", *([f"-l{args.library_dir}"] if args.library_dir else [])],
                 ["dh_gencontrol"], ["dh_md5sums"]]:
        subprocess.run(tool, cwd=args.work, env=env, check=True)
    # dpkg-deb brings later times down to the source date, not earlier ones up to it.
    epoch = int(args.epoch)
    for top, dirs, names in os.walk(root):
        for path in [top, *(os.path.join(top, name) for name in names)]:
            os.utime(path, (epoch, epoch))
    subprocess.run(["dh_builddeb", "--filename=" + os.path.basename(args.out) + ".new",
                    "--destdir=" + os.path.dirname(os.path.abspath(args.out))],
                   cwd=args.work, env=env, check=True, stdout=subprocess.DEVNULL)
    os.replace(args.out + ".new", args.out)


if __name__ == "__main__":
    main()
