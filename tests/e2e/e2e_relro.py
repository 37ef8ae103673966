#!/usr/bin/env python3
"""A static program's read-only relocations are in force at run time, not only named by a header.
The range is the one that readelf reads from the program's PT_GNU_RELRO header.

With --maps (a program that the host runs natively: x86-64, i386), PROGRAM runs traced, and at
its exit stop (ptrace, PTRACE_O_TRACEEXIT) every byte of that range lies in its r--p mappings
(/proc/PID/maps).  Everywhere (under the emulator where one is given, such as QEMU's user mode,
whose guest's mappings no tracer outside it sees): RELRO_WRITE, a static program with the same
read-only relocations, first finds the range as readelf gives it and reads it, then dies of
SIGSEGV when it writes the range's first byte and again its last.  And PROGRAM's constants (every
section that is allocated but neither writable nor executable, .rodata among them) lie each in a
read-only segment or in the range, never in writable memory.  With --refused STRACE, PROGRAM
runs with the protection refused (mprotect answered ENOMEM, strace's fault injection), and must
not run: exit 1 and one line.

With --pages (an emulator that takes QEMU's -p, and a processor whose Linux may have larger
pages: arm64, MIPS, ppc64el), PROGRAM runs with pages of 4, 16 and 64 KiB (QEMU's -p, after
RELRO_WRITE shows that the page size handed to the program is that one): it reports, and
QEMU's -strace shows the one protection of the range rounded to those pages, its start rounded
down and its end rounded down, as a loader rounds them.  A program that took pages for 4 KiB
would ask for a start that such a kernel refuses (EINVAL), and so not run.  QEMU 9 and later
refuse -p but for the host's page size, or take it and hand 4 KiB pages all the same (Debian
13's QEMU 10): there that part says so in one line and is left out, or fails under CI=true.

usage: e2e_relro.py NAME PROGRAM RELRO_WRITE [--maps] [--refused STRACE] [--pages] [EMULATOR...]"""
import ctypes
import os
import re
import signal
import subprocess
import sys

import harness

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXIT = 0x40
PTRACE_EVENT_EXIT = 6


def relro_range(program):
    """The PT_GNU_RELRO header's address and size, as readelf reads them."""
    headers = subprocess.run(["readelf", "-lW", program], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
    for line in headers.splitlines():
        fields = line.split()
        if fields and fields[0] == "GNU_RELRO":
            return int(fields[2], 16), int(fields[5], 16)
    sys.exit(f"FAIL {program}: no GNU_RELRO header")


SECTION = re.compile(r"^\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+"
                     r"[0-9a-f]+\s+([A-Za-z]*)\s+\d+\s+\d+\s+\d+\s*$")
LOAD = re.compile(r"^\s*LOAD\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+"
                  r"0x([0-9a-f]+)\s+(.*?)\s+0x[0-9a-f]+$")


def check_constants(checks, name, program):
    """Every allocated section that is neither writable nor executable lies in a segment that is
    not writable, or within the PT_GNU_RELRO range."""
    address, size = relro_range(program)
    segments = subprocess.run(["readelf", "-lW", program], stdout=subprocess.PIPE, check=True,
                              text=True).stdout
    read_only = [(int(start, 16), int(start, 16) + int(length, 16))
                 for start, length, flags in
                 (m.groups() for m in map(LOAD.match, segments.splitlines()) if m)
                 if "W" not in flags]
    sections = subprocess.run(["readelf", "-SW", program], stdout=subprocess.PIPE, check=True,
                              text=True).stdout
    constants = [(section, int(start, 16), int(length, 16))
                 for section, kind, start, length, flags in
                 (m.groups() for m in map(SECTION.match, sections.splitlines()) if m)
                 if "A" in flags and "W" not in flags and "X" not in flags and kind != "NOBITS"
                 and int(length, 16) != 0]
    checks.expect(f"{name}: constant sections found",
                  any(section.startswith(".rodata") for section, _, _ in constants), sections)
    for section, start, length in constants:
        inside = address <= start and start + length <= address + size
        protected = any(low <= start and start + length <= high for low, high in read_only)
        checks.expect(f"{name}: {section} lies in a read-only segment or in the range",
                      inside or protected, f"{start:#x}+{length:#x}\n{segments}")


def maps_at_exit(name, program, env):
    """PROGRAM's /proc/PID/maps at its exit stop, and its exit status."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    libc.ptrace.restype = ctypes.c_long
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            if libc.ptrace(PTRACE_TRACEME, 0, None, None) != 0:
                os.write(2, f"ptrace: {os.strerror(ctypes.get_errno())}\n".encode())
                os._exit(126)
            os.execve(program, [program], env)
        finally:
            os._exit(127)
    _, status = os.waitpid(pid, 0)
    if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 126:
        harness.cannot_run(name, "ptrace(PTRACE_TRACEME) was refused")
    if not (os.WIFSTOPPED(status) and os.WSTOPSIG(status) == signal.SIGTRAP):
        sys.exit(f"FAIL {name}: {program} did not stop at its start (status {status:#x})")
    libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
    libc.ptrace(PTRACE_CONT, pid, None, None)
    _, status = os.waitpid(pid, 0)
    if not (os.WIFSTOPPED(status) and status >> 8 == signal.SIGTRAP | PTRACE_EVENT_EXIT << 8):
        sys.exit(f"FAIL {name}: {program} did not stop at its exit (status {status:#x})")
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        lines = maps.read().splitlines()
    libc.ptrace(PTRACE_CONT, pid, None, None)
    _, status = os.waitpid(pid, 0)
    return lines, os.waitstatus_to_exitcode(status)


def check_maps(checks, name, program):
    address, size = relro_range(program)
    lines, status = maps_at_exit(name, program, harness.base_env())
    checks.check(f"{name}: exit status", status, 0)
    path = os.path.realpath(program)
    mappings = []  # (start, end, permissions) of every mapping
    base = None
    for line in lines:
        fields = line.split(maxsplit=5)
        start, end = (int(bound, 16) for bound in fields[0].split("-"))
        mappings.append((start, end, fields[1]))
        if base is None and len(fields) == 6 and fields[5] == path and int(fields[2], 16) == 0:
            base = start
    if base is None:
        checks.expect(f"{name}: {path} has no mapping of its first byte", False, "\n".join(lines))
        return
    first, last = base + address, base + address + size
    covered = first
    for start, end, permissions in sorted(mappings):
        if end <= first or start >= last:
            continue
        checks.check(f"{name}: the mapping {start:#x}-{end:#x} of the range", permissions, "r--p")
        if start <= covered:
            covered = max(covered, end)
    checks.expect(f"{name}: the range {first:#x}-{last:#x} lies in mappings", covered >= last,
                  f"mapped up to {covered:#x}\n" + "\n".join(lines))


def check_write(checks, name, relro_write, emulator):
    address, size = relro_range(relro_write)
    env = harness.base_env()
    result = harness.run(emulator + [relro_write, "read"], env)
    checks.check(f"{name}: relro_write read", (result.returncode, result.stdout),
                 (0, f"read {address:#x} {size:#x}\n".encode()))
    for byte in ("first", "last"):
        result = harness.run(emulator + [relro_write, byte], env)
        checks.check(f"{name}: relro_write {byte}: exit status, stdout",
                     (result.returncode, result.stdout), (-signal.SIGSEGV, b""))


def check_refused(checks, name, program, strace):
    result = harness.run([strace, "-qq", "-o", os.devnull, "-e", "inject=mprotect:error=ENOMEM",
                          program], harness.base_env())
    checks.check(f"{name}: refused: stdout", result.stdout, b"")
    checks.failure(f"{name}: refused", result,
                   b"cannot make the relocations read-only: Out of memory")


PROTECTION = re.compile(rb"mprotect\((0x[0-9a-f]+),(\d+),PROT_READ\) = (-?\d+)")
REPORT = re.compile(rb"\r\nAhora es: [DLMXJVS]\.\d+\.\d+\.\d+, \d\d:\d\d:\d\d\r\n")


def check_pages(checks, name, program, relro_write, emulator):
    address, size = relro_range(program)
    env = harness.base_env()
    for page in (4096, 16384, 65536):
        larger = emulator + ["-p", str(page)]
        kib = f"{name}, pages of {page // 1024} KiB"
        result = harness.run(larger + [relro_write, "page"], env)
        refused = result.returncode != 0 and result.stdout == b""
        ignored = result.returncode == 0 and result.stdout == b"4096\n"
        if page != 4096 and (refused or ignored):
            # QEMU 9 and later refuse -p but for the host's own page size, or (Debian 13's 10)
            # take it and hand the program the host's pages all the same.
            line = result.stderr.decode(errors="replace").strip().splitlines()
            refused = (f"{kib}: QEMU refuses -p {page}{': ' + line[-1] if line else ''}"
                       if refused else f"{kib}: QEMU hands 4 KiB pages whatever -p {page} asks")
            if os.environ.get("CI") == "true":
                checks.expect(f"{refused}, and under CI=true nothing is left out", False)
            else:
                print(f"SKIP {refused}; that part is left out")
            continue
        checks.check(f"{kib}: the page size handed to the program",
                     (result.returncode, result.stdout), (0, f"{page}\n".encode()))
        result = harness.run(larger + ["-strace", program], env)
        checks.expect(f"{kib}: reports", result.returncode == 0 and
                      REPORT.fullmatch(result.stdout) is not None, repr(result))
        # The load address is a multiple of the page: the range's place in the file, rounded,
        # gives the protection's size and its start's place within a page.
        first, end = address // page * page, (address + size) // page * page
        calls = [(int(start, 16) % page, int(length), int(status))
                 for start, length, status in PROTECTION.findall(result.stderr)]
        checks.check(f"{kib}: the protection (start within a page, size, status)", calls,
                     [(0, end - first, 0)] if end > first else [])


def main():
    name, program, relro_write, *rest = sys.argv[1:]
    checks = harness.Checks(name)
    check_constants(checks, name, program)
    if rest[:1] == ["--maps"]:
        rest = rest[1:]
        check_maps(checks, name, program)
    if rest[:1] == ["--refused"]:
        check_refused(checks, name, program, rest[1])
        rest = rest[2:]
    if rest[:1] == ["--pages"]:
        rest = rest[1:]
        check_pages(checks, name, program, relro_write, rest)
    check_write(checks, name, relro_write, rest)
    checks.finish()


if __name__ == "__main__":
    main()
