#!/usr/bin/env python3
"""End-to-end runs of AHORA.COM in DOSBox, with the host clock pinned by libfaketime.

DOSBox takes its date and time from the host clock when it starts and then counts timer ticks,
so the clock runs from the pinned instant ("@" form): the time of day may be a second behind (a
tick is 1/18.2 s) or a few seconds on, the date never.

usage: e2e_dos.py AHORA.COM DOSBOX LIBFAKETIME
"""
import datetime
import os
import shutil
import sys
import tempfile

from dosbox import HEADLESS, epoch_of, left_files, run_dosbox
from harness import Checks, pinned_env, prove_pinned
from report_cases import DOS_CLOCKS

COM, DOSBOX, LIBFAKETIME = sys.argv[1], sys.argv[2], sys.argv[3]
ZONE = "Europe/Madrid"
BEHIND = datetime.timedelta(seconds=1)
AHEAD = datetime.timedelta(seconds=5)

BATCH = r"""@ECHO OFF
AHORA > OUT.TXT
IF ERRORLEVEL 1 GOTO FAILED
ECHO 0 > RC.TXT
GOTO ARGS
:FAILED
ECHO 1 > RC.TXT
:ARGS
AHORA one two /x -- > ARGS.TXT
IF ERRORLEVEL 1 GOTO ARGSFAILED
ECHO 0 > ARGSRC.TXT
GOTO END
:ARGSFAILED
ECHO 1 > ARGSRC.TXT
:END
""".replace("\n", "\r\n")

checks = Checks("e2e.dos")


def pinned(epoch, home):
    return pinned_env(LIBFAKETIME, epoch, ZONE, start=True, HOME=home, **HEADLESS)


def within_slack(start, text):
    try:
        seen = datetime.datetime.strptime(text, "%H:%M:%S")
    except ValueError:
        return False
    begin = datetime.datetime.strptime(start, "%H:%M:%S")
    return begin - BEHIND <= seen <= begin + AHEAD


def check_report(name, data, local, line):
    head = b"\r\n" + line[:-len("hh:mm:ss")].encode()  # the time may drift, the date never
    checks.expect(name, data.startswith(head) and data.endswith(b"\r\n")
                  and len(data) == len(head) + 10
                  and within_slack(local[11:], data[len(head):-2].decode("ascii", "replace")),
                  f"got {data!r}, expected {head!r} and {local[11:]} give or take a few seconds, "
                  f"then CR LF")


for local, line in DOS_CLOCKS:
    epoch = epoch_of(local, ZONE)
    with tempfile.TemporaryDirectory() as work:
        # The pinning must take effect, or nothing below means anything.
        prove_pinned(pinned(epoch, work), local,
                     lambda peer: peer[:10] == local[:10] and within_slack(local[11:], peer[11:]))

        drive = os.path.join(work, "c")
        os.mkdir(drive)
        shutil.copy(COM, os.path.join(drive, "AHORA.COM"))
        with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as batch:
            batch.write(BATCH)
        # A batch file started from -c returns only when it is called.
        run = run_dosbox(DOSBOX, work, pinned(epoch, work),
                         [f"mount c {drive}", "c:", "call run.bat"])
        files = left_files(drive, ["OUT.TXT", "RC.TXT", "ARGS.TXT", "ARGSRC.TXT"])
        if run.returncode != 0 or None in files.values():
            checks.expect(local, False, f"DOSBox exited {run.returncode} with files {files}; "
                          f"it said: {(run.stdout + run.stderr).decode(errors='replace')[-800:]}")
            continue
        check_report(f"{local}", files["OUT.TXT"], local, line)
        check_report(f"{local} with arguments", files["ARGS.TXT"], local, line)
        for name in ["RC.TXT", "ARGSRC.TXT"]:
            checks.check(f"{local}: errorlevel in {name}", files[name].strip(), b"0")

checks.finish()
