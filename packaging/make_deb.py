#!/usr/bin/env python3
"""Builds the Debian package of the host program as dpkg's own tools build a native package: the
program stripped, the manual page and a changelog from NEWS compressed, Depends worked out by
dpkg-shlibdeps, the control data written by dpkg-gencontrol, every time stamp the source date.

usage: make_deb.py --out DEB --work DIR --arch DEBIAN-ARCH --version V --contact "NAME <MAIL>"
                   --epoch SECONDS --control CONTROL --news NEWS --copyright COPYRIGHT
                   --program PROGRAM --manual PAGE --strip STRIP --gzip GZIP
The program may be built for another architecture: dpkg-shlibdeps then reads it with that
architecture's objdump (for arm64, aarch64-linux-gnu-objdump), which must be installed.
"""
import argparse
import datetime
import email.utils
import hashlib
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
                   "copyright", "program", "manual", "strip", "gzip"]:
        parser.add_argument(f"--{option}", required=True)
    args = parser.parse_args()

    entries = news_entries(open(args.news, encoding="utf-8").read())
    if not entries or entries[0][0] != args.version:
        sys.exit(f"{args.news}: the newest entry must be ahora {args.version}")

    debian = os.path.join(args.work, "debian")
    root = os.path.join(debian, "ahora")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(root, "DEBIAN"))  # which marks the package's root for dpkg's tools
    shutil.copyfile(args.control, os.path.join(debian, "control"))
    with open(os.path.join(debian, "changelog"), "w", encoding="utf-8") as changelog:
        changelog.write(debian_changelog(entries, args.contact))

    def stage(path, source=None, gzip_from=None):
        target = os.path.join(root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if gzip_from:
            with open(target, "wb") as out:
                subprocess.run([args.gzip, "-9n", "-c", gzip_from], stdout=out, check=True)
        else:
            shutil.copyfile(source, target)
        return target

    program = stage("usr/bin/ahora", args.program)
    # What dh_strip takes out of a program.
    subprocess.run([args.strip, "--remove-section=.comment", "--remove-section=.note",
                    "--strip-unneeded", program], check=True)
    stage("usr/share/man/man1/ahora.1.gz", gzip_from=args.manual)
    stage("usr/share/doc/ahora/copyright", args.copyright)
    stage("usr/share/doc/ahora/changelog.gz", gzip_from=os.path.join(debian, "changelog"))

    env = dict(os.environ, DEB_HOST_ARCH=args.arch, SOURCE_DATE_EPOCH=args.epoch)
    subprocess.run(["dpkg-shlibdeps", "-Tdebian/substvars", "debian/ahora/usr/bin/ahora"],
                   cwd=args.work, env=env, check=True)
    subprocess.run(["dpkg-gencontrol", "-pahora", "-Pdebian/ahora", "-Tdebian/substvars",
                    "-fdebian/files"], cwd=args.work, env=env, check=True)

    files = sorted(os.path.relpath(os.path.join(top, name), root)
                   for top, dirs, names in os.walk(root) for name in names
                   if os.path.relpath(top, root).split(os.sep)[0] != "DEBIAN")
    with open(os.path.join(root, "DEBIAN", "md5sums"), "w", encoding="utf-8") as sums:
        for name in files:
            digest = hashlib.md5(open(os.path.join(root, name), "rb").read()).hexdigest()
            sums.write(f"{digest}  {name}\n")

    # Owners, modes and times the same on every machine: dpkg-deb makes root the owner.
    epoch = int(args.epoch)
    for top, dirs, names in os.walk(root):
        os.chmod(top, 0o755)
        os.utime(top, (epoch, epoch))
        for name in names:
            path = os.path.join(top, name)
            os.chmod(path, 0o755 if path == program else 0o644)
            os.utime(path, (epoch, epoch))
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, args.out + ".new"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    os.replace(args.out + ".new", args.out)


if __name__ == "__main__":
    main()
