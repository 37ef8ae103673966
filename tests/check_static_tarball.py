#!/usr/bin/env python3
"""The static program's release archive: the program, its manual page and the licence, packed the
same way whatever the files' times, modes and place, and packed again into the same bytes.

usage: check_static_tarball.py TARBALL EPOCH CMAKE TARBALL-SCRIPT TAR GZIP FILE=NAME=MODE...
"""
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

TARBALL, EPOCH, CMAKE, SCRIPT, TAR, GZIP = sys.argv[1:7]
FILES = [item.split("=") for item in sys.argv[7:]]
TOP = os.path.basename(TARBALL).removesuffix(".tar.gz")
failures = []

with open(TARBALL, "rb") as packed:
    header = packed.read(10)
# The gzip header holds no file name (FLG.FNAME) and no time (MTIME).
if header[3] & 0x08 or header[4:8] != b"\0\0\0\0":
    failures.append(f"the gzip header carries a name or a time: {header!r}")

expected = [(TOP, tarfile.DIRTYPE, 0o755, None)] + sorted(
    (f"{TOP}/{name}", tarfile.REGTYPE, int(mode, 8), source) for source, name, mode in FILES)
with tarfile.open(TARBALL, "r:gz") as archive:
    members = archive.getmembers()
    got = [(m.name, m.type, m.mode) for m in members]
    if got != [entry[:3] for entry in expected]:
        failures.append(f"entries {got}, expected {[entry[:3] for entry in expected]}")
    for member in members:
        if (member.uid, member.gid, member.uname, member.gname) != (0, 0, "", ""):
            failures.append(f"{member.name}: owner {member.uid}/{member.gid}")
        if member.mtime != int(EPOCH):
            failures.append(f"{member.name}: mtime {member.mtime}, expected {EPOCH}")
    for name, _, _, source in expected[1:]:
        with open(source, "rb") as built:
            if archive.extractfile(name).read() != built.read():
                failures.append(f"{name} is not {source}")

# The same files, copied elsewhere with other times and modes, pack into the same bytes.
with tempfile.TemporaryDirectory() as work:
    copies = []
    for index, (source, name, mode) in enumerate(FILES):
        copy = os.path.join(work, f"input{index}")
        shutil.copyfile(source, copy)
        os.chmod(copy, 0o600)
        os.utime(copy, (1, 1 + index))
        copies.append(f"{copy}={name}={mode}")
    again = os.path.join(work, os.path.basename(TARBALL))
    subprocess.run([CMAKE, f"-DOUT={again}", f"-DTOP={TOP}", f"-DEPOCH={EPOCH}", f"-DTAR={TAR}",
                    f"-DGZIP={GZIP}", f"-DFILES={';'.join(copies)}", "-P", SCRIPT], check=True)
    with open(again, "rb") as second, open(TARBALL, "rb") as first:
        if second.read() != first.read():
            failures.append("packing the same files again gave other bytes")

for failure in failures:
    print("FAIL", failure)
print(f"static archive: {'all passed' if not failures else f'{len(failures)} checks failed'}")
sys.exit(1 if failures else 0)
