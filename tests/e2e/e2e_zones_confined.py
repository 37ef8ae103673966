#!/usr/bin/env python3
"""Every POSIX program in a setting that only some machines can make, one setting a test:

- proc: a /proc of FIFOs in a mount namespace of its own (unshare, which needs root and a root
  directory that is a mount point, as on any machine or container but not in a plain chroot);
  the program never reads /proc;
- seccomp: statx and memfd_create refused by a seccomp filter (SECCOMP-RUN), as a container's
  policy may refuse them; a refused statx falls back to fstat and still reads the zone.  Then
  every read of the zone file answered EINTR by the same filter, which gives UTC, and every
  write of the report, which must end with a write error.

Each must give the zone that the host program gives at the same second in a plain setting.  Where
the machine cannot make the setting, the script says so in one line and counts as skipped
(harness.cannot_run), or fails under CI=true.

usage: e2e_zones_confined.py [--statx-only NAME]... proc|seccomp ZONEDIR HOST STATIC SECCOMP-RUN
                             [NAME=COMMAND...]

Each NAME=COMMAND is one more program: a command line with ',' between its words (a program of
another architecture under QEMU, say).  Each --statx-only NAME is a program whose C library cannot
stat a file at all where statx is refused (below).
"""
import os
import sys

from harness import Checks, cannot_run
from zone_runs import REPORT, attempt, within_one_second, zone_env

ARGS = sys.argv[1:]
STATX_ONLY = []
while ARGS[:1] == ["--statx-only"]:
    STATX_ONLY.append(ARGS[1])
    ARGS = ARGS[2:]
SETTING, ZONEDIR, HOST, STATIC, SECCOMP_RUN = ARGS[:5]
OTHERS = [(name, command.split(",")) for name, command in
          (arg.split("=", 1) for arg in ARGS[5:])]
PROGRAMS = [("ahora", [HOST]), ("static/ahora", [STATIC])] + OTHERS
TEST = f"e2e.zones.{SETTING}"
checks = Checks(TEST)

FAKE_PROC = ("mount -t tmpfs ahora-proc /proc && mkdir -p /proc/self/fd && "
             "for n in 0 1 2 3 4 5 6 7 8 9; do mkfifo /proc/self/fd/$n; done && exec \"$@\"")


def root_is_mount_point():
    with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
        return any(line.split()[4] == "/" for line in mounts)


def loader_needs_statx(command):
    """Whether the C library of `command` cannot even load without statx: a glibc that stats
    through it (the 32-bit ones, mips64el's), whose loader then fails on its own libraries.  Told
    by a run under the seccomp filter with a rule for TZ, which reads no file."""
    status, stdout, stderr = attempt([SECCOMP_RUN] + command, zone_env("UTC0"))
    return status == 127 and stdout == b"" and b"cannot stat shared object" in stderr


# What the machine must give, asked with `true` in the setting: (wrapper, the reason it cannot).
if SETTING == "proc":
    WRAPPER = ["unshare", "--mount", "sh", "-c", FAKE_PROC, "sh"]
    if os.geteuid() != 0:
        cannot_run(TEST, "a mount namespace of its own (unshare --mount) needs root")
    if not root_is_mount_point():
        cannot_run(TEST, "the root directory is not a mount point (a chroot?), so unshare "
                         "cannot make a mount namespace of its own")
    CASES = [("a /proc of FIFOs", [], "Europe/Madrid", {}, "Europe/Madrid")]
elif SETTING == "seccomp":
    WRAPPER = [SECCOMP_RUN]
    zone_size = os.path.getsize(os.path.join(ZONEDIR, "Europe/Madrid"))
    CASES = [("statx and memfd_create refused", [], "Europe/Madrid", {}, "Europe/Madrid"),
             ("statx refused, a zone under TZDIR", [], "Madrid",
              {"TZDIR": os.path.join(ZONEDIR, "Europe")}, "Europe/Madrid"),
             ("every read of the zone file interrupted", [f"--interrupt-read={zone_size}"],
              "Europe/Madrid", {}, "UTC0")]
else:
    sys.exit(f"e2e_zones_confined.py: no setting {SETTING!r}; proc or seccomp")
probe = attempt(WRAPPER + ["true"], zone_env("UTC0"))
if probe[0] != 0:
    lines = probe[2].decode(errors="replace").strip().splitlines()
    cannot_run(TEST, f"{WRAPPER[0]} cannot make the setting: exit status {probe[0]}"
                     f"{': ' + lines[-1] if lines else ''}")

for label, command in PROGRAMS:
    for case, options, zone, extra, expected_zone in CASES:
        env = zone_env(zone, **extra)
        wrapper = WRAPPER + options
        if SETTING == "seccomp" and not options and loader_needs_statx(command):
            # Such a C library stats every file through statx, the loader's own libraries
            # first: refused, the program cannot start, and must say so rather than report.
            result = attempt(wrapper + command, env)
            checks.expect(f"{label}, {case}: its loader refuses to start",
                          result[0] == 127 and result[1] == b"" and b"libc.so.6" in result[2],
                          repr(result))
            continue
        if SETTING == "seccomp" and not options and label in STATX_ONLY:
            # musl stats through statx alone where the kernel's stat has narrower times than its
            # time_t, and falls back only on a kernel without statx: refused, no stat of the zone
            # file answers, and the program takes UTC, as for a file it cannot read.
            expected_zone = "UTC0"
        got, expected = within_one_second(
            [lambda: attempt(wrapper + command, env),
             lambda: attempt([HOST], zone_env(expected_zone))])
        checks.check(f"{label}, {case}", got, expected)
        checks.expect(f"{label}, {case}: reports", REPORT.fullmatch(got[1]), repr(got))
    if SETTING == "seccomp":
        checks.check(f"{label}, every write of the report interrupted",
                     attempt(WRAPPER + ["--interrupt-write=1"] + command,
                             zone_env("Europe/Madrid")),
                     (1, b"", b"ahora: write error: Interrupted system call\n"))

checks.finish()
