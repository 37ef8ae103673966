"""What the zone scripts share: a run that may not hang, the report of an instant, and runs of two
programs within one second of the real clock."""
import datetime
import os
import re
import struct
import subprocess
import time

from harness import base_env, run

REPORT = re.compile(rb"\r\nAhora es: [DLMXJVS]\.\d+\.\d+\.\d+, \d\d:\d\d:\d\d\r\n")


def attempt(argv, env, timeout=20, stdin=subprocess.DEVNULL):
    """(status, stdout, stderr) of one run; a run past `timeout` seconds is killed and gives
    status 'hang', one that a signal ends gives a negative status."""
    try:
        result = run(argv, env, stdin=stdin, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ("hang", b"", b"")
    return (result.returncode, result.stdout, result.stderr)


def second_header(data):
    """The offset of the version 2+ header of the zone file `data`: past the first header and the
    32-bit block that its counts announce."""
    isut, isstd, leap, times, types, chars = struct.unpack(">6I", data[20:44])
    return 44 + times * 5 + types * 6 + chars + leap * 8 + isstd + isut


def padded(data, size):
    """The zone file `data` grown to `size` bytes by designation bytes added to its first block,
    which nothing reads: a file as sound as the original."""
    times, types, chars = struct.unpack(">3I", data[32:44])
    at = 44 + times * 5 + types * 6 + chars
    extra = size - len(data)
    return (data[:40] + struct.pack(">I", chars + extra) + data[44:at] + b"\0" * extra +
            data[at:])


def zone_env(zone, **extra):
    """base_env with TZ set to `zone`, or without TZ for None."""
    env = base_env("UTC0" if zone is None else zone, **extra)
    if zone is None:
        del env["TZ"]
    return env


def utc_report(epoch):
    """The bytes of the report for `epoch` in UTC."""
    t = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    letter = "DLMXJVS"[(t.weekday() + 1) % 7]
    return (f"\r\nAhora es: {letter}.{t.day}.{t.month}.{t.year}, "
            f"{t.hour:02d}:{t.minute:02d}:{t.second:02d}\r\n").encode()


def oracle_report(zone, epoch):
    """The bytes of the report for `epoch` in `zone` (None: no TZ), as the C library's localtime
    reads that zone: an independent reading.  It sets this process's TZ."""
    if zone is None:
        os.environ.pop("TZ", None)
    else:
        os.environ["TZ"] = zone
    time.tzset()
    t = time.localtime(epoch)
    letter = "DLMXJVS"[(t.tm_wday + 1) % 7]
    return (f"\r\nAhora es: {letter}.{t.tm_mday}.{t.tm_mon}.{t.tm_year}, "
            f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}\r\n").encode()


def within_one_second(runs):
    """The results of the callables in `runs`, all called within one second of the real clock,
    clear of its edges (glibc's time() may lag the precise clock by a few milliseconds)."""
    for _ in range(20):
        fraction = time.time() % 1
        if not 0.02 <= fraction <= 0.7:
            time.sleep((1.02 - fraction) % 1)
        start = time.time()
        results = [one() for one in runs]
        end = time.time()
        if int(start) == int(end) and end % 1 <= 0.98:
            return results
    raise SystemExit("FAIL the programs could not be run within one second")
