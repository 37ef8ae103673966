#!/usr/bin/env python3
"""AHORA.COM as a floppy image ships it: DOSBox mounts each image as drive A: and runs A:\\AHORA,
with the host clock pinned by libfaketime; the report must be exact, and the errorlevel 0.

DOSBox sets its DOS clock from the host's whole second as it starts, about half a second into
the run, and then counts its own timer ticks (1/18.2 s).  So the clock is pinned at the very start
of the second under test and runs at a quarter of its speed: a start that a loaded machine slows
still falls within that second, and the ticks counted before A:\\AHORA reads the clock make up
for the part of a tick that DOSBox rounds away when it sets its clock.

usage: e2e_dos_floppy.py DOSBOX LIBFAKETIME IMAGE...
"""
import os
import shutil
import subprocess
import sys
import tempfile

from harness import Checks, base_env, prove_pinned
from report_cases import DOS_CLOCKS

DOSBOX, LIBFAKETIME, *IMAGES = sys.argv[1:]
ZONE = "Europe/Madrid"
CLOCKS = [DOS_CLOCKS[0], DOS_CLOCKS[-1]]  # the first year of the DOS clock and its last day

# The program from drive A:, its output and its errorlevel kept on drive C:.
BATCH = r"""@ECHO OFF
A:\AHORA > C:\OUT.TXT
IF ERRORLEVEL 1 GOTO FAILED
ECHO 0 > C:\RC.TXT
GOTO END
:FAILED
ECHO 1 > C:\RC.TXT
:END
""".replace("\n", "\r\n")

CONFIG = """[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
"""

checks = Checks("e2e.dos.floppy")


def epoch_of(local):
    out = subprocess.run(["date", "-d", local, "+%s"], env={"TZ": ZONE}, check=True,
                         stdout=subprocess.PIPE, text=True)
    return int(out.stdout)


def pinned(epoch, home):
    return base_env(ZONE, LD_PRELOAD=LIBFAKETIME, FAKETIME_FMT="%s",
                    FAKETIME=f"@{epoch} x0.25", HOME=home,
                    SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


for image in IMAGES:
    for local, line in CLOCKS:
        name = f"{os.path.basename(image)} at {local}"
        epoch = epoch_of(local)
        with tempfile.TemporaryDirectory() as work:
            # The pinning must take effect, or nothing below means anything.
            prove_pinned(pinned(epoch, work), local)

            drive = os.path.join(work, "c")
            os.mkdir(drive)
            with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as batch:
                batch.write(BATCH)
            config = os.path.join(work, "dosbox.conf")
            with open(config, "w") as conf:
                conf.write(CONFIG)
            # DOSBox may write to a mounted image: it gets a copy.
            floppy = os.path.join(work, os.path.basename(image))
            shutil.copy(image, floppy)
            # A batch file started from -c returns only when it is called.
            run = subprocess.run([DOSBOX, "-conf", config, "-c", f"mount c {drive}",
                                  "-c", f"imgmount a {floppy} -t floppy", "-c", "c:",
                                  "-c", "call run.bat", "-c", "exit"],
                                 env=pinned(epoch, work), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=120, check=False)
            files = {}
            for result in ["OUT.TXT", "RC.TXT"]:
                path = os.path.join(drive, result)
                files[result] = open(path, "rb").read() if os.path.exists(path) else None
            if run.returncode != 0 or None in files.values():
                checks.expect(name, False, f"DOSBox exited {run.returncode} with files {files}; "
                              f"it said: {run.stdout.decode(errors='replace')[-800:]}")
                continue
            checks.check(f"{name}: the report", files["OUT.TXT"], f"\r\n{line}\r\n".encode())
            checks.check(f"{name}: errorlevel", files["RC.TXT"].strip(), b"0")

checks.finish()
