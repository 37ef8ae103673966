#!/usr/bin/env python3
"""A block device as TZ, in every POSIX program: a read-only loop device (LOSETUP -r, which needs
root) whose bytes are a sound zone file, Europe/Madrid grown to a whole number of 512-byte
sectors (a loop device's size is counted in sectors).  A zone file need only be read by offset
to its end, and a block device can be: the manual page says that its bytes are read as a file's,
so each program must give that zone, the local time that glibc's localtime_r (Python's
time.localtime) gives from a regular file of the same bytes at the same second.  (glibc itself
reads no zone from a device, and gives UTC.)

Where the machine cannot make the device (no root, no loop devices: a container), the script
says so in one line and counts as skipped (harness.cannot_run), or fails under CI=true.

usage: e2e_zones_device.py LOSETUP ZONEDIR HOST STATIC [NAME=COMMAND...]

Each NAME=COMMAND is one more program: a command line with ',' between its words (a program of
another architecture under QEMU, say).
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time

from harness import Checks, cannot_run
from zone_runs import attempt, oracle_report, padded, within_one_second, zone_env

LOSETUP, ZONEDIR, HOST, STATIC = sys.argv[1:5]
PROGRAMS = [("ahora", [HOST]), ("static/ahora", [STATIC])] + [
    (name, command.split(",")) for name, command in (arg.split("=", 1) for arg in sys.argv[5:])]
TEST = "e2e.zones.device"
SECTOR = 512
checks = Checks(TEST)

if os.geteuid() != 0:
    cannot_run(TEST, "a loop device (losetup) needs root")


with open(os.path.join(ZONEDIR, "Europe/Madrid"), "rb") as madrid:
    data = madrid.read()
data = padded(data, -(-len(data) // SECTOR) * SECTOR)
scratch = tempfile.mkdtemp()
image = os.path.join(scratch, "Madrid")
with open(image, "wb") as out:
    out.write(data)
made = subprocess.run([LOSETUP, "--read-only", "--find", "--show", image],
                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
if made.returncode != 0:
    os.remove(image)
    os.rmdir(scratch)
    cannot_run(TEST, f"{LOSETUP} cannot make a loop device: {made.stderr.strip()}")
device = made.stdout.strip()
try:
    with open(device, "rb") as block:
        checks.check(f"{device} holds the zone file's bytes", block.read(), data)
    checks.expect(f"{device} is a block device", os.path.exists(device) and
                  os.stat(device).st_mode & 0o170000 == 0o060000, device)

    def one(command):
        """The program's run with TZ the device, and the real second that it ran in."""
        return within_one_second([lambda: attempt(command, zone_env(device), timeout=10),
                                  lambda: int(time.time())])

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        RESULTS = list(pool.map(one, [command for _, command in PROGRAMS]))
    epoch = int(time.time())
    checks.check("glibc reads the grown file as Europe/Madrid", oracle_report(image, epoch),
                 oracle_report("Europe/Madrid", epoch))
    for (label, _), (got, epoch) in zip(PROGRAMS, RESULTS):
        checks.check(f"{label}, TZ={device}, a block device holding Europe/Madrid", got,
                     (0, oracle_report(image, epoch), b""))
finally:
    subprocess.run([LOSETUP, "--detach", device], check=False)
    os.remove(image)
    os.rmdir(scratch)
checks.finish()
