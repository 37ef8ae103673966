#!/usr/bin/env python3
"""The host program against faults of its reads of the zone file, of standard output and of the
clock, made on demand by a preloaded library: what must still succeed, what gives UTC, and what
must fail with one diagnostic line.  The clock is pinned at 2024-01-01 08:05:07 UTC, and every
expected report is a literal: 09:05:07 in Madrid.

usage: e2e_faults.py AHORA LIBFAKETIME FAULTS-LIBRARY
"""
import os
import signal
import sys
import tempfile

from harness import Checks, pinned_env, prove_pinned, prove_reached
from harness import run as run_in

AHORA, LIBFAKETIME, FAULTS = sys.argv[1:4]
EPOCH = 1704096307
REPORT = b"\r\nAhora es: L.1.1.2024, 09:05:07\r\n"
checks = Checks("e2e.faults")


def run(**faults):
    return run_in([AHORA], pinned_env(f"{FAULTS}:{LIBFAKETIME}", EPOCH, **faults))


prove_pinned(pinned_env(f"{FAULTS}:{LIBFAKETIME}", EPOCH), "2024-01-01 09:05:07")
prove_reached("the program", run().stdout, REPORT)

UTC_REPORT = b"\r\nAhora es: L.1.1.2024, 08:05:07\r\n"  # the same second in UTC

# Faults that a careful reader and writer ride out: the whole report, exit 0.  Interruptions are
# counted in a row: a call that moved bytes starts the count again, so that 2,614 one-byte reads
# of the zone file or 17 two-byte writes of the report, each interrupted once, still succeed.
# The clock is read once a run: the date and the time of day come from one reading.
for name, faults in [("interrupted first write", {"AHORA_WRITE_FAULT": "eintr"}),
                     ("one byte a write", {"AHORA_WRITE_FAULT": "trickle"}),
                     ("two bytes a write, each write interrupted once",
                      {"AHORA_WRITE_FAULT": "stutter"}),
                     ("one byte a read, each read interrupted once",
                      {"AHORA_READ_FAULT": "stutter"}),
                     ("a clock that answers once", {"AHORA_CLOCK_FAULT": "once"})]:
    result = run(**faults)
    checks.check(f"{name}", (result.returncode, result.stdout, result.stderr), (0, REPORT, b""))

# Every read of the zone file interrupted: the file cannot be read, and gives UTC.
result = run(AHORA_READ_FAULT="eintr")
checks.check("every read interrupted", (result.returncode, result.stdout, result.stderr),
             (0, UTC_REPORT, b""))

# Faults that lose the report: exit 1 and one line.
for name, faults, message in [
        ("short write, then a full disk", {"AHORA_WRITE_FAULT": "short"},
         b"write error: No space left on device"),
        ("a write that takes nothing", {"AHORA_WRITE_FAULT": "zero"},
         b"write error: No space left on device"),
        ("failed close", {"AHORA_CLOSE_FAULT": "eio"}, b"write error: Input/output error"),
        # The descriptor is gone, but whether the data reached the file is unknown.
        ("interrupted close", {"AHORA_CLOSE_FAULT": "eintr"},
         b"write error: Interrupted system call"),
        # Never shown as 1970: nothing reaches standard output.
        ("unreadable clock", {"AHORA_CLOCK_FAULT": "einval"},
         b"cannot read the date: Invalid argument")]:
    result = run(**faults)
    checks.failure(name, result, message)
    if "AHORA_CLOCK_FAULT" in faults:
        checks.check(f"{name}: stdout", result.stdout, b"")
    if "AHORA_CLOSE_FAULT" in faults:
        checks.check(f"{name}: stdout", result.stdout, REPORT)

# The clock is read first, and where it cannot be, no zone is: a zone file that is opened ends the
# run by SIGABRT, as it must where the clock answers.
for name, faults, expected in [
        ("the zone opened", {}, (-signal.SIGABRT, b"", b"")),
        ("unreadable clock: nothing opened", {"AHORA_CLOCK_FAULT": "einval"},
         (1, b"", b"ahora: cannot read the date: Invalid argument\n"))]:
    result = run(AHORA_OPEN_FAULT="abort", **faults)
    checks.check(name, (result.returncode, result.stdout, result.stderr), expected)

# Interruptions in a row, before a call moved a byte: fifteen are ridden out, the sixteenth is the
# call's failure.  A read of the zone file that fails gives UTC; a write that fails loses the
# report.
for count, report in [(15, REPORT), (16, UTC_REPORT), (17, UTC_REPORT)]:
    result = run(AHORA_READ_FAULT=f"eintr:{count}")
    checks.check(f"{count} reads in a row interrupted",
                 (result.returncode, result.stdout, result.stderr), (0, report, b""))
result = run(AHORA_WRITE_FAULT="eintr:15")
checks.check("15 writes in a row interrupted", (result.returncode, result.stdout, result.stderr),
             (0, REPORT, b""))
for count in [16, 17]:
    result = run(AHORA_WRITE_FAULT=f"eintr:{count}")
    checks.failure(f"{count} writes in a row interrupted", result,
                   b"write error: Interrupted system call")
    checks.check(f"{count} writes in a row interrupted: stdout", result.stdout, b"")

# Only an interruption is tried again: a write that fails once, and would then succeed, has
# failed, and a full device takes one write call.
result = run(AHORA_WRITE_FAULT="eio")
checks.failure("a write that fails once", result, b"write error: Input/output error")
checks.check("a write that fails once: stdout", result.stdout, b"")
with tempfile.TemporaryDirectory() as scratch:
    log = os.path.join(scratch, "writes")
    with open("/dev/full", "wb") as full:
        result = run_in([AHORA], pinned_env(f"{FAULTS}:{LIBFAKETIME}", EPOCH, AHORA_WRITE_LOG=log),
                        stdout=full)
    checks.failure("/dev/full", result, b"write error: No space left on device")
    with open(log, encoding="ascii") as calls:
        checks.check("/dev/full: write calls", calls.read().count("write"), 1)

checks.finish()
