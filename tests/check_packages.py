#!/usr/bin/env python3
"""The release packages: the Debian package installs into a scratch root and runs from there, and
the zip holds the DOS and Windows programs with a CR LF manual.

usage: check_packages.py BUILD-DIR VERSION ZIP AHORA.COM AHORA.EXE LIBFAKETIME
"""
import os
import subprocess
import sys
import tempfile
import zipfile

BUILD, VERSION, ZIP, COM, EXE, LIBFAKETIME = sys.argv[1:7]
failures = []

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", work],
                   check=True, stdout=subprocess.DEVNULL)
    deb = os.path.join(work, f"ahora_{VERSION}_amd64.deb")
    fields = subprocess.run(["dpkg-deb", "--field", deb, "Package", "Version", "Architecture"],
                            check=True, stdout=subprocess.PIPE, text=True).stdout
    if fields != f"Package: ahora\nVersion: {VERSION}\nArchitecture: amd64\n":
        failures.append(f"{deb}: control fields {fields!r}")

    root = os.path.join(work, "root")
    subprocess.run(["dpkg", "-x", deb, root], check=True)
    for path in ["usr/bin/ahora", "usr/share/man/man1/ahora.1", "usr/share/doc/ahora/copyright"]:
        if not os.path.isfile(os.path.join(root, path)):
            failures.append(f"the package holds no {path}")
    with open(os.path.join(root, "usr/share/man/man1/ahora.1")) as page:
        if f'"ahora {VERSION}"' not in page.readline():
            failures.append("the manual page does not carry the version")

    env = {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_FMT": "%s", "FAKETIME": "951865200",
           "TZ": "Europe/Madrid"}
    if "ASAN_OPTIONS" in os.environ:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    run = subprocess.run([os.path.join(root, "usr/bin/ahora")], env=env, stdout=subprocess.PIPE,
                         check=False)
    if (run.returncode, run.stdout) != (0, b"\r\nAhora es: X.1.3.2000, 00:00:00\r\n"):
        failures.append(f"the installed program gave {run.returncode} and {run.stdout!r}")

with zipfile.ZipFile(ZIP) as archive:
    names = sorted(archive.namelist())
    if names != ["AHORA.COM", "AHORA.TXT", "ahora.exe"]:
        failures.append(f"{ZIP} holds {names}")
    else:
        for name, built in [("AHORA.COM", COM), ("ahora.exe", EXE)]:
            if archive.read(name) != open(built, "rb").read():
                failures.append(f"{name} in the zip is not the one built")
        manual = archive.read("AHORA.TXT")
        if (b"\n" in manual.replace(b"\r\n", b"") or not manual.endswith(b"\r\n")
                or VERSION.encode() not in manual):
            failures.append("AHORA.TXT must have CR LF line ends and carry the version")

for failure in failures:
    print("FAIL", failure)
print(f"packages: {'all passed' if not failures else f'{len(failures)} checks failed'}")
sys.exit(1 if failures else 0)
