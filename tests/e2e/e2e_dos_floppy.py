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
import sys
import tempfile

from dosbox import HEADLESS, epoch_of, left_files, run_dosbox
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

checks = Checks("e2e.dos.floppy")


def pinned(epoch, home):
    return base_env(ZONE, LD_PRELOAD=LIBFAKETIME, FAKETIME_FMT="%s",
                    FAKETIME=f"@{epoch} x0.25", HOME=home, **HEADLESS)


for image in IMAGES:
    for local, line in CLOCKS:
        name = f"{os.path.basename(image)} at {local}"
        epoch = epoch_of(local, ZONE)
        with tempfile.TemporaryDirectory() as work:
            # The pinning must take effect, or nothing below means anything.
            prove_pinned(pinned(epoch, work), local)

            drive = os.path.join(work, "c")
            os.mkdir(drive)
            with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as batch:
                batch.write(BATCH)
            # DOSBox may write to a mounted image: it gets a copy.
            floppy = os.path.join(work, os.path.basename(image))
            shutil.copy(image, floppy)
            # A batch file started from -c returns only when it is called.
            run = run_dosbox(DOSBOX, work, pinned(epoch, work),
                             [f"mount c {drive}", f"imgmount a {floppy} -t floppy", "c:",
                              "call run.bat"])
            files = left_files(drive, ["OUT.TXT", "RC.TXT"])
            if run.returncode != 0 or None in files.values():
                checks.expect(name, False, f"DOSBox exited {run.returncode} with files {files}; "
                              f"it said: {(run.stdout + run.stderr).decode(errors='replace')[-800:]}")
                continue
            checks.check(f"{name}: the report", files["OUT.TXT"], f"\r\n{line}\r\n".encode())
            checks.check(f"{name}: errorlevel", files["RC.TXT"].strip(), b"0")

checks.finish()
