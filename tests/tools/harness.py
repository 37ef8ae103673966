"""What every end-to-end script shares: the checks and the summary line, the pinned environment,
and the proof that a pinned clock took effect before anything else is believed."""
import os
import pwd
import resource
import signal
import subprocess
import sys
import tempfile

MADRID = "Europe/Madrid"
# The exit status of a script that this environment cannot run: ctest's SKIP_RETURN_CODE for it.
CANNOT_RUN = 77


def cannot_run(test, reason):
    """Ends a script whose environment cannot give what it needs (root, a mount namespace, a root
    that is a mount point, seccomp): one line that says so, and ctest counts the test as skipped.
    Under CI=true, where every test must run, the same line fails it instead."""
    if os.environ.get("CI") == "true":
        sys.exit(f"FAIL {test}: this environment cannot run it, and under CI=true nothing is "
                 f"skipped: {reason}")
    print(f"SKIP {test}: this environment cannot run it: {reason}")
    sys.exit(CANNOT_RUN)


class Checks:
    """Counts checks; a script ends with finish(), which prints each failure and one summary line
    and exits non-zero when anything failed."""

    def __init__(self, label):
        self.label = label  # one word, the summary line's head
        self.passed = 0
        self.failures = []

    def check(self, name, got, expected):
        if got == expected:
            self.passed += 1
        else:
            self.failures.append(f"{name}: got {got!r}, expected {expected!r}")

    def expect(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failures.append(f"{name}{': ' + detail if detail else ''}")

    def report(self, name, result, line):
        """A run that wrote the report of `line` between its CR LF pairs, and nothing else."""
        self.check(f"{name}: stdout", result.stdout, b"\r\n" + line.encode() + b"\r\n")
        self.check(f"{name}: stderr", result.stderr, b"")
        self.check(f"{name}: exit status", result.returncode, 0)

    def failure(self, name, result, message, line_end=b"\n"):
        """A run that failed as it must: exit status 1 and one diagnostic line."""
        self.check(f"{name}: exit status", result.returncode, 1)
        self.check(f"{name}: stderr", result.stderr, b"ahora: " + message + line_end)

    def finish(self):
        for failure in self.failures:
            print("FAIL", failure)
        print(f"{self.label}: {self.passed} passed, {len(self.failures)} failed")
        sys.exit(1 if self.failures else 0)


def run(argv, env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, preexec_fn=None,
        timeout=60):
    """Runs `argv` in `env` with stderr captured, never longer than `timeout` seconds; the result
    holds stdout (when captured) and stderr as bytes.  A run that outlives its time limit is
    killed, and subprocess.TimeoutExpired reaches the caller."""
    return subprocess.run(argv, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=preexec_fn, timeout=timeout, check=False)


def build_user():
    """The ordinary user that a packager's build runs as, and the function that a child calls to
    become it (None where the script runs as that user already): root's run drops to nobody, with
    no groups, since makepkg and a build as root prove nothing of an ordinary user's; another
    user's runs as that user."""
    if os.getuid() != 0:
        return pwd.getpwuid(os.getuid()), None
    user = pwd.getpwnam("nobody")

    def as_user():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return user, as_user


def base_env(zone=MADRID, **extra):
    """A small environment: PATH, the zone, and the sanitizers' options when they are set."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": zone}
    if "ASAN_OPTIONS" in os.environ:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    env.update(extra)
    return env


def pinned_env(libfaketime, epoch, zone=MADRID, start=False, **extra):
    """The clock pinned by libfaketime at `epoch` seconds: frozen, or running from there when
    `start` is set (a program that counts its own time, like DOSBox, needs it to run)."""
    return base_env(zone, LD_PRELOAD=libfaketime, FAKETIME_FMT="%s",
                    FAKETIME=f"@{epoch}" if start else str(epoch), **extra)


def peer_clock(env):
    """The local time that GNU date sees in `env`, as YYYY-MM-DD HH:MM:SS."""
    return subprocess.run(["date", "+%Y-%m-%d %H:%M:%S"], env=env, stdout=subprocess.PIPE,
                          text=True, check=True).stdout.strip()


def prove_pinned(env, expected, same=None):
    """Fails the whole script unless a peer program sees the pinned clock: `expected` is the
    local time it must print, or `same(printed)` says whether it is close enough."""
    printed = peer_clock(env)
    if printed != expected and not (same is not None and same(printed)):
        sys.exit(f"FAIL the clock was not pinned: date printed {printed!r}, expected {expected!r} "
                 f"in {env.get('TZ')}")


def prove_reached(name, output, fragment):
    """Fails the whole script unless a pinned run's output shows the pinned clock."""
    if fragment not in output:
        sys.exit(f"FAIL the pinned clock did not reach {name}: it wrote {output!r}")


# The limit of a file's size (ulimit -f) that the report passes, and what of it fits.
FILE_SIZE_LIMIT = 10
REPORT_HEAD = b"\r\nAhora es"


def check_write_failures(checks, run, run_closed=None, pipes=True):
    """The write failures that every POSIX program must report: a full device, a closed standard
    output, a file whose size limit (RLIMIT_FSIZE) the report passes, and (with `pipes`) a pipe
    whose reader has gone.  The file's limit kills the run by SIGXFSZ after the bytes that fit,
    and the closed pipe by SIGPIPE, each at its signal's default; each is a write error when its
    signal is ignored.  `run(stdout=, preexec_fn=)` runs the program; `run_closed`, when given,
    runs it for the closed standard output."""
    with open("/dev/full", "wb") as full:
        checks.failure("/dev/full", run(stdout=full), b"write error: No space left on device")

    for ignored in [False, True]:
        def limit_file_size(ignored=ignored):
            resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignored else signal.SIG_DFL)

        with tempfile.TemporaryFile() as out:
            result = run(stdout=out, preexec_fn=limit_file_size)
            out.seek(0)
            written = out.read()
        name = f"file size limit, SIGXFSZ {'ignored' if ignored else 'default'}"
        checks.check(f"{name}: the bytes that fit", written, REPORT_HEAD)
        if ignored:
            checks.failure(name, result, b"write error: File too large")
        else:
            checks.check(f"{name}: killed by it", result.returncode, -signal.SIGXFSZ)
            checks.check(f"{name}: stderr", result.stderr, b"")

    closed = (run_closed or run)(stdout=None, preexec_fn=lambda: os.close(1))
    checks.failure("closed stdout", closed, b"write error: Bad file descriptor")

    for ignored in [False, True] if pipes else []:
        reader, writer = os.pipe()
        os.close(reader)

        def set_sigpipe(ignored=ignored):
            signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignored else signal.SIG_DFL)

        result = run(stdout=writer, preexec_fn=set_sigpipe)
        os.close(writer)
        if ignored:
            checks.failure("closed pipe, SIGPIPE ignored", result, b"write error: Broken pipe")
        else:
            checks.check("closed pipe, SIGPIPE default: killed by it", result.returncode,
                         -signal.SIGPIPE)
            checks.check("closed pipe, SIGPIPE default: stderr", result.stderr, b"")
