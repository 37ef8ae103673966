#!/usr/bin/env python3
"""An .rpm of the host program: its requirements are those that rpm worked out from the program
(the C library's sonames and symbol versions, the loader's hash style), listed here; every file
is root's; extracted into a scratch folder, its program runs there with the clock pinned.  The
release's (--release) also dates every file and the build by the source date.

usage: check_rpm.py RPM VERSION EPOCH LIBFAKETIME [--release]
"""
import os
import re
import subprocess
import sys
import tempfile

from harness import Checks, pinned_env, prove_pinned, prove_reached, run

# What rpm's ELF dependency generator gives a program that links to glibc alone, and rpm's own.
GENERATED = re.compile(r"libc\.so\.6\((GLIBC_[0-9.]+)?\)\(64bit\)|rtld\(GNU_HASH\)"
                       r"|rpmlib\([A-Za-z]+\) <= [0-9.-]+")
FILES = ["usr/bin/ahora", "usr/share/doc/ahora/NEWS", "usr/share/doc/ahora/copyright",
         "usr/share/man/man1/ahora.1.gz", "usr/share/man/es/man1/ahora.1.gz"]


def query(path, *options):
    return subprocess.run(["rpm", "-qp", *options, path], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout


def check_rpm(checks, path, version, epoch, libfaketime, release=False):
    """The checks above, counted in `checks`."""
    name = os.path.basename(path)
    checks.check(f"{name}: name, version, architecture",
                 query(path, "--qf", "%{NAME} %{VERSION} %{ARCH}"), f"ahora {version} x86_64")
    requires = query(path, "--requires").splitlines()
    print(f"{name} requires, as rpm worked them out:", *requires, sep="\n  ")
    checks.check(f"{name}: requirements that rpm did not generate from a glibc program",
                 [item for item in requires if not GENERATED.fullmatch(item)], [])
    checks.expect(f"{name}: requires libc.so.6", "libc.so.6()(64bit)" in requires, repr(requires))
    checks.expect(f"{name}: requirements generated (AutoReq)",
                  any(item.startswith("libc.so.6(GLIBC_") for item in requires), repr(requires))
    # --dump: path size mtime digest mode owner group ...
    dump = [line.split() for line in query(path, "--dump").splitlines()]
    checks.check(f"{name}: files not root's", [f[0] for f in dump if f[5:7] != ["root", "root"]],
                 [])
    if release:
        checks.check(f"{name}: files not of the source date",
                     [f[0] for f in dump if f[2] != str(epoch)], [])
        checks.check(f"{name}: build time and host",
                     query(path, "--qf", "%{BUILDTIME} %{BUILDHOST}"), f"{epoch} reproducible")
    with tempfile.TemporaryDirectory() as root:
        payload = subprocess.run(["rpm2cpio", path], check=True, stdout=subprocess.PIPE).stdout
        subprocess.run(["cpio", "-idm", "--quiet", "--no-absolute-filenames"], input=payload,
                       cwd=root, check=True)
        for file in FILES:
            checks.expect(f"{name} holds {file}", os.path.isfile(os.path.join(root, file)))
        env = pinned_env(libfaketime, 951865200)
        prove_pinned(env, "2000-03-01 00:00:00")
        program = run([os.path.join(root, "usr/bin/ahora")], env)
        prove_reached(f"the program of {name}", program.stdout, b"X.1.3.2000, 00:00:00")
        checks.check(f"{name}: its program", (program.returncode, program.stdout, program.stderr),
                     (0, b"\r\nAhora es: X.1.3.2000, 00:00:00\r\n", b""))


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6) or sys.argv[5:] not in ([], ["--release"]):
        sys.exit(__doc__.split("usage: ")[1])
    checks = Checks("rpm")
    check_rpm(checks, *sys.argv[1:5], release=sys.argv[5:] == ["--release"])
    checks.finish()
