#!/usr/bin/env python3
"""The static program's release archive: one folder with the licence, a read-me, the program (the
stripped bytes that the other tests of the static program run) and its manual pages, sorted by
name, owned by root, dated the source date, in a gzip stream with no name or time of its own.
(release.checksums checks its sum.)

usage: check_static_tarball.py TARBALL EPOCH NAME=FILE...
"""
import os
import sys
import tarfile

from harness import Checks

TARBALL, EPOCH = sys.argv[1:3]
FILES = [item.split("=", 1) for item in sys.argv[3:]]
TOP = os.path.basename(TARBALL).removesuffix(".tar.gz")
checks = Checks("release.static_tarball")


def read(path):
    with open(path, "rb") as data:
        return data.read()


packed = read(TARBALL)
checks.expect("the gzip header carries no file name and no time",
              not packed[3] & 0x08 and packed[4:8] == b"\0\0\0\0", repr(packed[:10]))

expected = [(TOP, tarfile.DIRTYPE, 0o755)] + [
    (name, tarfile.REGTYPE, 0o755 if name.endswith("/ahora") else 0o644) for name, _ in FILES]
checks.check("the names the archive gives", [name for name, _ in FILES],
             sorted(f"{TOP}/{name}" for name in ["LICENSE", "README", "ahora", "ahora.1",
                                                      "ahora.es.1"]))
with tarfile.open(TARBALL, "r:gz") as archive:
    members = archive.getmembers()
    checks.check("entries, kinds and modes", [(m.name, m.type, m.mode) for m in members], expected)
    for member in members:
        checks.check(f"{member.name}: owner and time", (member.uid, member.gid, member.mtime),
                     (0, 0, int(EPOCH)))
    for name, path in FILES:
        checks.expect(f"{name} is {path}", archive.extractfile(name).read() == read(path))

checks.finish()
