#!/usr/bin/env python3
"""End-to-end runs of the host program, its clock pinned by libfaketime, in zones that are not UTC.

usage: e2e_posix.py AHORA LIBFAKETIME
"""
import os
import signal
import subprocess
import sys

from report_cases import MADRID, REPORTS

AHORA, LIBFAKETIME = sys.argv[1], sys.argv[2]

failures = []


def check(name, got, expected):
    if got != expected:
        failures.append(f"{name}: got {got!r}, expected {expected!r}")


def pinned(epoch, zone=MADRID):
    env = {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_FMT": "%s", "FAKETIME": str(epoch), "TZ": zone,
           "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if "ASAN_OPTIONS" in os.environ:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    return env


def run(epoch, zone=MADRID, args=(), stdout=subprocess.PIPE, preexec_fn=None):
    return subprocess.run([AHORA, *args], env=pinned(epoch, zone), stdout=stdout,
                          stderr=subprocess.PIPE, preexec_fn=preexec_fn, timeout=60, check=False)


def expect_failure(name, result, message):
    check(f"{name}: exit status", result.returncode, 1)
    check(f"{name}: stderr", result.stderr, b"ahora: " + message + b"\r\n")


# The pinning must take effect, or nothing below means anything.
for epoch, zone, clock in [(1704096307, MADRID, b"2024-01-01 09:05:07\n"),
                           (1704096307, "Pacific/Pago_Pago", b"2023-12-31 21:05:07\n")]:
    peer = subprocess.run(["date", "+%Y-%m-%d %H:%M:%S"], env=pinned(epoch, zone),
                          stdout=subprocess.PIPE, check=True)
    if peer.stdout != clock:
        sys.exit(f"libfaketime did not pin the clock: date printed {peer.stdout!r}, "
                 f"expected {clock!r} in {zone}")

for epoch, zone, line in REPORTS:
    result = run(epoch, zone)
    name = f"{epoch} in {zone}"
    check(f"{name}: stdout", result.stdout, b"\r\n" + line.encode() + b"\r\n")
    check(f"{name}: stderr", result.stderr, b"")
    check(f"{name}: exit status", result.returncode, 0)

# Arguments are ignored, whatever they look like.
plain = run(1704096307)
for args in [["--help"], ["-v", "extra", ""], ["%s%n%d"], ["x" * 100000]]:
    result = run(1704096307, args=args)
    check(f"arguments {args[0][:10]!r}...: output", (result.stdout, result.stderr, result.returncode),
          (plain.stdout, plain.stderr, plain.returncode))

# A reading that the report cannot hold is refused, with nothing on stdout.
result = run(1200110857200)  # 1 January 40000
expect_failure("year 40000", result, b"clock out of range (years 1 to 32767)")
check("year 40000: stdout", result.stdout, b"")

# The report counts as written only when the system took all of it.
with open("/dev/full", "wb") as full:
    expect_failure("/dev/full", run(1704096307, stdout=full), b"write error: No space left on device")

# Unpinned: libfaketime keeps a shared-memory file open, which would take the free descriptor 1.
closed = subprocess.run([AHORA], env={"TZ": MADRID, **{k: v for k, v in os.environ.items()
                                                       if k == "ASAN_OPTIONS"}},
                        stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1), timeout=60,
                        check=False)
expect_failure("closed stdout", closed, b"write error: Bad file descriptor")

for ignored in [False, True]:
    reader, writer = os.pipe()
    os.close(reader)

    def set_sigpipe(ignored=ignored):
        signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignored else signal.SIG_DFL)

    result = run(1704096307, stdout=writer, preexec_fn=set_sigpipe)
    os.close(writer)
    if ignored:
        expect_failure("closed pipe, SIGPIPE ignored", result, b"write error: Broken pipe")
    else:
        check("closed pipe, SIGPIPE default: killed by it", result.returncode, -signal.SIGPIPE)
        check("closed pipe, SIGPIPE default: stderr", result.stderr, b"")

for failure in failures:
    print("FAIL", failure)
print(f"{len(REPORTS)} clock readings and the failure cases: "
      f"{'all passed' if not failures else f'{len(failures)} checks failed'}")
sys.exit(1 if failures else 0)
