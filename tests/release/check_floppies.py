#!/usr/bin/env python3
"""The floppy images: each a FAT12 file system of its size, labelled AHORA, that fsck.fat finds
sound, holding AHORA.COM and its texts exactly as they were built, as mtools reads them out.

usage: check_floppies.py FSCK.FAT MCOPY AHORA.COM TEXT... --images IMAGE...
"""
import os
import subprocess
import sys
import tempfile

from harness import Checks, base_env

FSCK, MCOPY, *rest = sys.argv[1:]
FILES, IMAGES = rest[:rest.index("--images")], rest[rest.index("--images") + 1:]
SIZES = {"AHORA144.IMA": 1474560, "AHORA360.IMA": 368640}
checks = Checks("floppies")
# No user's mtools settings; the images carry no local time that the zone could change here.
env = base_env("UTC0", MTOOLSRC="/dev/null")


def read(path):
    with open(path, "rb") as data:
        return data.read()


checks.check("the images", sorted(os.path.basename(image) for image in IMAGES), sorted(SIZES))
for image in IMAGES:
    name = os.path.basename(image)
    data = read(image)
    checks.check(f"{name}: size", len(data), SIZES.get(name))
    # The boot sector's extended fields: the volume label at 43 and the file system type at 54.
    checks.check(f"{name}: label, file system type and boot signature",
                 (data[43:54], data[54:62], data[510:512]),
                 (b"AHORA      ", b"FAT12   ", b"\x55\xaa"))

    fsck = subprocess.run([FSCK, "-n", image], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, check=False)
    # A sound file system gives fsck.fat's name line and its summary, nothing between.
    lines = fsck.stdout.splitlines()
    checks.expect(f"{name}: fsck.fat -n finds nothing", fsck.returncode == 0 and len(lines) == 2
                  and lines[1].startswith(f"{image}: "), fsck.stdout)

    with tempfile.TemporaryDirectory() as out:
        copied = subprocess.run([MCOPY, "-n", "-i", image, "::*", out], env=env,
                                stderr=subprocess.PIPE, text=True, check=False)
        checks.check(f"{name}: mcopy's exit status", (copied.returncode, copied.stderr), (0, ""))
        checks.check(f"{name}: its files", sorted(os.listdir(out)),
                     ["AHORA.COM", "AHORA.TXT", "LEEME.TXT", "LICENSE.TXT"])
        for built in FILES:
            path = os.path.join(out, os.path.basename(built))
            checks.expect(f"{name}: {os.path.basename(built)} is the one built",
                          os.path.exists(path) and read(path) == read(built))

checks.finish()
