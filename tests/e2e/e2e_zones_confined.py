#!/usr/bin/env python3
"""Every POSIX program in a setting that only some machines can make, one setting a test:

- proc: a /proc of FIFOs in a mount namespace of its own (unshare, which needs root and a root
  directory that is a mount point, as on any machine or container but not in a plain chroot);
  the program never reads /proc; it must give the zone that the host program gives at the same
  second in a plain setting;
- seccomp: system calls refused or interrupted by a seccomp filter (SECCOMP-RUN), as a
  container's policy or a tracer may answer them, each reading checked against glibc's
  localtime_r (Python's time.localtime) at the same second:
  - statx, fstat, fstat64 and newfstatat, each alone and all together, refused with EPERM and
    with ENOSYS: Asia/Tokyo is read all the same, and with all of them refused, a zone file of
    exactly the size limit is read, a byte more gives UTC, and so does a sysfs file whose stat
    size (4096) is more than it holds, at once;
  - statx and memfd_create refused (the filter's default), and clock_gettime refused;
  - every read of the zone file's first header answered EINTR, and every read of its version 2+
    part (UTC each), every write of the report (a write error), every close of standard output
    (the report, then a write error: the data's fate is unknown).
  A sound zone file in a pipe whose writer is gone (TZ=/dev/stdin) gives UTC, with no filter:
  a pipe is no regular file, whatever it holds.
  A static program run natively must run under every filter; a program whose C library's
  loader or whose emulator stats its own files (the glibc programs, QEMU under fstat or newfstatat
  refused) may not start there, and must then fail with nothing on standard output.  The i386
  static program runs natively as well where the machine is x86-64, under its own calls.

Where the machine cannot make the setting, the script says so in one line and counts as skipped
(harness.cannot_run), or fails under CI=true.

usage: e2e_zones_confined.py proc|seccomp ZONEDIR HOST STATIC SECCOMP-RUN [NAME=COMMAND...]

Each NAME=COMMAND is one more program: a command line with ',' between its words (a program of
another architecture under QEMU, say).
"""
import concurrent.futures
import os
import platform
import sys
import tempfile
import time

from harness import Checks, cannot_run
from zone_runs import (REPORT, attempt, oracle_report, padded, second_header, utc_report,
                       within_one_second, zone_env)

SETTING, ZONEDIR, HOST, STATIC, SECCOMP_RUN = sys.argv[1:6]
OTHERS = [(name, command.split(",")) for name, command in
          (arg.split("=", 1) for arg in sys.argv[6:])]
PROGRAMS = [("ahora", [HOST]), ("static/ahora", [STATIC])] + OTHERS
TEST = f"e2e.zones.{SETTING}"
checks = Checks(TEST)

FAKE_PROC = ("mount -t tmpfs ahora-proc /proc && mkdir -p /proc/self/fd && "
             "for n in 0 1 2 3 4 5 6 7 8 9; do mkfifo /proc/self/fd/$n; done && exec \"$@\"")
LIMIT = 262144  # the largest zone file that is read, in bytes
with open(os.path.join(ZONEDIR, "Europe/Madrid"), "rb") as madrid:
    # Where Madrid's version 2+ part begins: its read asks for the rest of the limit.
    MADRID_PART = second_header(madrid.read())
SYSFS_FILE = "/sys/devices/system/cpu/online"  # its stat size is 4096; it holds a few bytes
WRITE_ERROR = b"ahora: write error: Interrupted system call\n"


def root_is_mount_point():
    with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
        return any(line.split()[4] == "/" for line in mounts)


def timed(argv, env):
    """(status, stdout, stderr) of a run, and the second of the real clock that it ran in.  A run
    that hangs is killed at the time limit, and is not tried again."""
    for _ in range(20):
        fraction = time.time() % 1
        if not 0.02 <= fraction <= 0.7:
            time.sleep((1.02 - fraction) % 1)
        start = time.time()
        result = attempt(argv, env, timeout=10)
        end = time.time()
        if result[0] == "hang" or (int(start) == int(end) and end % 1 <= 0.98):
            return result, int(start)
    raise SystemExit("FAIL the programs could not be run within one second")


if SETTING == "proc":
    if os.geteuid() != 0:
        cannot_run(TEST, "a mount namespace of its own (unshare --mount) needs root")
    if not root_is_mount_point():
        cannot_run(TEST, "the root directory is not a mount point (a chroot?), so unshare "
                         "cannot make a mount namespace of its own")
    WRAPPER = ["unshare", "--mount", "sh", "-c", FAKE_PROC, "sh"]
    probe = attempt(WRAPPER + ["true"], zone_env("UTC0"))
    if probe[0] != 0:
        cannot_run(TEST, f"unshare cannot make the setting: exit status {probe[0]}")
    for label, command in PROGRAMS:
        got, expected = within_one_second(
            [lambda: attempt(WRAPPER + command, zone_env("Europe/Madrid")),
             lambda: attempt([HOST], zone_env("Europe/Madrid"))])
        checks.check(f"{label}, a /proc of FIFOs", got, expected)
        checks.expect(f"{label}, a /proc of FIFOs: reports", REPORT.fullmatch(got[1]), repr(got))
    checks.finish()
elif SETTING != "seccomp":
    sys.exit(f"e2e_zones_confined.py: no setting {SETTING!r}; proc or seccomp")

probe = attempt([SECCOMP_RUN, "true"], zone_env("UTC0"))
if probe[0] != 0:
    lines = probe[2].decode(errors="replace").strip().splitlines()
    cannot_run(TEST, f"{SECCOMP_RUN} cannot make the setting: exit status {probe[0]}"
                     f"{': ' + lines[-1] if lines else ''}")

# The i386 static program also natively, where the kernel runs it: its own statx and fstat64.
NATIVE_STATIC = ["static/ahora"]
for name, command in OTHERS:
    if (name == "static.i386" and platform.machine() == "x86_64" and
            attempt(command[-1:], zone_env("UTC0"))[0] == 0):
        PROGRAMS.append(("static.i386, run natively", command[-1:]))
        NATIVE_STATIC.append("static.i386, run natively")

# The stat calls that this machine has (x86-64 has no fstat64 of its own, but i386's).
STAT_CALLS = [call for call in ["statx", "fstat", "fstat64", "newfstatat"]
              if b"no system call" not in attempt([SECCOMP_RUN, f"--refuse={call}:EPERM", STATIC],
                                                  zone_env("UTC0"))[2]]
checks.expect("the filter can refuse statx, fstat and newfstatat",
              {"statx", "fstat", "newfstatat"} <= set(STAT_CALLS), repr(STAT_CALLS))

scratch = tempfile.mkdtemp()
with open(os.path.join(ZONEDIR, "Europe/Madrid"), "rb") as madrid:
    MADRID_DATA = madrid.read()
# A sound file of exactly the limit, and the same file with one byte more at its end: cut at the
# limit, it would still be sound, so only the size refuses it.
for name, tail in [("limit", b""), ("over", b"\n")]:
    with open(os.path.join(scratch, name), "wb") as grown:
        grown.write(padded(MADRID_DATA, LIMIT) + tail)
checks.expect("sysfs holds a file whose stat size is more than it holds",
              os.path.exists(SYSFS_FILE) and os.path.getsize(SYSFS_FILE) > 64, SYSFS_FILE)

# (label, the filter's options or None for no filter, TZ, more variables, the zone that glibc
# reads for the same reading, or the expected result as a function of the run's second).
TOKYO = ("Asia/Tokyo", {}, "Asia/Tokyo")
CASES = []
for error in ["EPERM", "ENOSYS"]:
    for calls in [[call] for call in STAT_CALLS] + [STAT_CALLS]:
        option = [f"--refuse={','.join(calls)}:{error}"]
        refused = f"{' '.join(calls)} refused ({error})"
        CASES.append((f"{refused}, Asia/Tokyo", option) + TOKYO)
        if calls == STAT_CALLS:
            CASES += [
                (f"{refused}, Tokyo under TZDIR", option, "Tokyo",
                 {"TZDIR": os.path.join(ZONEDIR, "Asia")}, "Asia/Tokyo"),
                (f"{refused}, a zone file of exactly the limit", option,
                 os.path.join(scratch, "limit"), {}, os.path.join(scratch, "limit")),
                (f"{refused}, a zone file a byte over the limit", option,
                 os.path.join(scratch, "over"), {}, "UTC0"),
                (f"{refused}, a sysfs file", option, SYSFS_FILE, {}, "UTC0")]
CASES += [
    ("no filter, a zone file of exactly the limit", None, os.path.join(scratch, "limit"), {},
     os.path.join(scratch, "limit")),
    ("no filter, a zone file a byte over the limit", None, os.path.join(scratch, "over"), {},
     "UTC0"),
    ("no filter, a sysfs file", None, SYSFS_FILE, {}, "UTC0"),
    ("statx and memfd_create refused", [], "Europe/Madrid", {}, "Europe/Madrid"),
    ("clock_gettime refused (EPERM)", ["--refuse=clock_gettime:EPERM"]) + TOKYO,
    ("clock_gettime refused (ENOSYS)", ["--refuse=clock_gettime:ENOSYS"]) + TOKYO,
    ("every read of the zone file's header interrupted", ["--interrupt-read=44"],
     "Europe/Madrid", {}, "UTC0"),
    ("every read of the zone file's version 2+ part interrupted",
     [f"--interrupt-read={LIMIT - MADRID_PART}"], "Europe/Madrid", {}, "UTC0"),
    ("every write of the report interrupted", ["--interrupt-write=1"], "Europe/Madrid", {},
     lambda epoch: (1, b"", WRITE_ERROR)),
    ("every close of standard output interrupted", ["--interrupt-close=1"], "Asia/Tokyo", {},
     lambda epoch: (1, oracle_report("Asia/Tokyo", epoch), WRITE_ERROR)),
]


def one(job):
    """The run of one case, and the program's run with TZ=UTC0 (no file) under the same filter:
    whether the program can start there at all."""
    (label, command), (case, options, zone, extra, expected) = job
    wrapper = [] if options is None else [SECCOMP_RUN] + options
    refuses = options is not None and not any(option.startswith("--interrupt")
                                              for option in options)
    starts = not refuses or attempt(wrapper + command, zone_env("UTC0"))[0] == 0
    return timed(wrapper + command, zone_env(zone, **extra)), starts


EMULATED = {name for name, command in PROGRAMS if os.path.basename(command[0]).startswith("qemu-")}


def emulated(label):
    """Whether the program of `label` runs under QEMU."""
    return label in EMULATED


JOBS = [(program, case) for program in PROGRAMS for case in CASES]
with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
    RESULTS = list(pool.map(one, JOBS))
for ((label, _), (case, options, _, _, expected)), ((got, epoch), starts) in zip(JOBS, RESULTS):
    name = f"{label}, {case}"
    if not starts:
        # Its loader or its emulator cannot stat its own files: it must not start, and say so by
        # its status, with nothing on standard output.
        checks.expect(f"{name}: a native static program starts", label not in NATIVE_STATIC,
                      repr(got))
        # Nothing on standard output, but where the emulator itself says why it cannot load
        # the program there (QEMU 10 does, Debian 14's): that is QEMU's line, never a report.
        said = got[1] == b"" or (emulated(label) and got[1].startswith(b"Error while loading "))
        checks.expect(f"{name}: cannot start, and reports nothing", got[0] != 0 and said,
                      repr(got))
        continue
    if callable(expected):
        checks.check(name, got, expected(epoch))
    else:
        checks.check(name, got, (0, oracle_report(expected, epoch), b""))

# A pipe is no regular file, whatever it holds: a sound zone file in a pipe whose writer is gone
# (TZ=/dev/stdin, standard input a pipe) gives UTC, as a FIFO does, never the zone.
for label, command in PROGRAMS:
    reader, writer = os.pipe()
    os.write(writer, MADRID_DATA)
    os.close(writer)
    for _ in range(5):
        start = int(time.time())
        got = attempt(command, zone_env("/dev/stdin"), stdin=reader)
        if int(time.time()) == start:
            break
    os.close(reader)
    checks.check(f"{label}, a zone file in a pipe", got, (0, utc_report(start), b""))

for path in ["limit", "over"]:
    os.remove(os.path.join(scratch, path))
os.rmdir(scratch)
checks.finish()
