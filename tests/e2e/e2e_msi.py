#!/usr/bin/env python3
"""The Windows installer under Wine's msiexec, in a Wine prefix of its own: installed, ahora runs
by name from a new cmd (the report, CR LF, with the clock pinned), and uninstalled, the files,
the Add/Remove Programs entry and the system PATH are as they were, byte for byte; installed
again, ahora is found again; an installer of the next version, built here, replaces it, leaving
one entry and the folder once on the PATH; and its uninstall leaves the prefix as it was.

usage: e2e_msi.py NAME MSI VERSION CONTACT WINE WINESERVER LIBFAKETIME CLOCK64|- EXE TEXT...
                  -- MAKE-MSI...

WINE is the loader (/usr/lib/wine/wine64 for the x64 installer; /usr/lib/wine/wine, in a 32-bit
prefix, for the x86 one, whose clock CLOCK64 pins: e2e_windows.py says why).  EXE and the TEXTs
are the files that the installer must install; MAKE-MSI is packaging/make_msi.py's command but
for --out, --arch, --version, --work and the files, which builds the next version's installer.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

from harness import Checks, base_env, pinned_env, prove_pinned, prove_reached

separator = sys.argv.index("--")
NAME, MSI, VERSION, CONTACT, WINE, WINESERVER, LIBFAKETIME, CLOCK64, EXE = sys.argv[1:10]
TEXTS = sys.argv[10:separator]
MAKE_MSI = sys.argv[separator + 1:]
CLOCK64 = None if CLOCK64 == "-" else CLOCK64
ARCH = "x86" if MSI.endswith("-x86.msi") else "x64"
ENVIRONMENT = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS = r"HKLM\Software\Classes\Installer\Products"
UPGRADE_CODES = r"HKLM\Software\Classes\Installer\UpgradeCodes"
FOLDER = "C:\\Program Files\\ahora\\"
EPOCH, REPORT = 1704096307, b"\r\nAhora es: L.1.1.2024, 09:05:07\r\n"

checks = Checks(NAME)


def wine_env(prefix, epoch=None):
    wine = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": prefix}
    if CLOCK64:
        wine["WINEARCH"] = "win32"
    if epoch is None:
        return base_env(**wine)
    return pinned_env(CLOCK64 or LIBFAKETIME, epoch, **wine)


def wine(prefix, *args, epoch=None):
    return subprocess.run([WINE, *args], env=wine_env(prefix, epoch), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                          check=False, cwd=prefix)


def msiexec(prefix, action, msi):
    result = wine(prefix, "msiexec", action, msi, "/qn")
    checks.check(f"msiexec {action} {os.path.basename(msi)}: exit status", result.returncode, 0)


def path_value(prefix):
    """The system PATH's type and value as the registry holds them."""
    output = wine(prefix, "reg", "query", ENVIRONMENT, "/v", "PATH").stdout.decode("utf-8",
                                                                                "replace")
    found = re.search(r"^    PATH    (REG_\w+)    (.*?)\r?$", output, re.MULTILINE)
    return (found[1], found[2]) if found else None


def subkeys(prefix, key):
    result = wine(prefix, "reg", "query", key)
    prefix_text = key.replace("HKLM", "HKEY_LOCAL_MACHINE") + "\\"
    return sorted(line.strip()[len(prefix_text):]
                  for line in result.stdout.decode("utf-8", "replace").splitlines()
                  if line.strip().startswith(prefix_text))


def values(prefix, key):
    output = wine(prefix, "reg", "query", key).stdout.decode("utf-8", "replace")
    return dict(re.findall(r"^    (\S+)    REG_\w+    (.*?)\r?$", output, re.MULTILINE))


def files(prefix):
    """Every path under C:, but the temporary folders, with the size of each file."""
    root = os.path.join(prefix, "drive_c")
    found = []
    for folder, names, file_names in os.walk(root):
        names[:] = [name for name in names if name.lower() != "temp"]
        for name in names + file_names:
            path = os.path.join(folder, name)
            found.append((os.path.relpath(path, root),
                          None if os.path.isdir(path) else os.path.getsize(path)))
    return sorted(found)


def state(prefix):
    return {"PATH": path_value(prefix), "entries": subkeys(prefix, UNINSTALL),
            "products": subkeys(prefix, PRODUCTS), "upgrade codes": subkeys(prefix, UPGRADE_CODES),
            "files": files(prefix)}


def by_name(prefix):
    """`ahora` by name in a new cmd, from a folder that does not hold it, clock pinned."""
    return wine(prefix, "cmd", "/c", "ahora", epoch=EPOCH)


def check_installed(prefix, label, version, before, old_entries=()):
    """What an install of `version` must show, against the prefix's `before` state."""
    folder = os.path.join(prefix, "drive_c", "Program Files", "ahora")
    expected = {"ahora.exe": EXE, **{os.path.basename(text): text for text in TEXTS}}
    installed = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), "rb") as data:
            installed[name] = hashlib.sha256(data.read()).hexdigest()
    wanted = {}
    for name, path in expected.items():
        with open(path, "rb") as data:
            wanted[name] = hashlib.sha256(data.read()).hexdigest()
    checks.check(f"{label}: the files in Program Files\\ahora", installed, wanted)

    entries = [key for key in subkeys(prefix, UNINSTALL) if key not in before["entries"]]
    checks.expect(f"{label}: one new Add/Remove Programs entry", len(entries) == 1, repr(entries))
    checks.expect(f"{label}: an entry of its own, not the earlier version's",
                  not set(entries) & set(old_entries), repr(entries))
    if entries:
        entry = values(prefix, f"{UNINSTALL}\\{entries[0]}")
        checks.check(f"{label}: the entry's name, version, publisher and contact",
                     [entry.get(name) for name in
                      ("DisplayName", "DisplayVersion", "Publisher", "Contact")],
                     ["ahora", version, CONTACT.rpartition(" <")[0], CONTACT])
    kind, value = before["PATH"]
    checks.check(f"{label}: the folder first on the system PATH, once", path_value(prefix),
                 (kind, FOLDER + ";" + value))
    result = by_name(prefix)
    checks.check(f"{label}: ahora by name in a new cmd", (result.stdout, result.returncode),
                 (REPORT, 0))
    return entries


def check_removed(prefix, label, before):
    after = state(prefix)
    for name, value in before.items():
        if name == "files":
            # What differs, not the whole drive; but for Windows Installer's own cache folder,
            # empty, which its first install makes (every Windows has one).
            added = sorted(set(after[name]) - set(value) - {("windows/Installer", None)})
            checks.check(f"{label}: the files: added, removed",
                         (added, sorted(set(value) - set(after[name]))), ([], []))
        else:
            checks.check(f"{label}: the {name} as before", after[name], value)
    checks.expect(f"{label}: ahora is not found by name", by_name(prefix).stdout != REPORT)


def next_version(version):
    major, minor, patch = version.split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


with tempfile.TemporaryDirectory() as work:
    prefix = os.path.join(work, "prefix")
    os.mkdir(prefix)
    subprocess.run([WINESERVER, "-p"], env=wine_env(prefix), check=True)
    try:
        subprocess.run([WINE, "wineboot", "--init"], env=wine_env(prefix), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        before = state(prefix)
        if before["PATH"] is None:
            sys.exit("FAIL the new prefix has no system PATH to compare with")
        if not CLOCK64:
            prove_pinned(wine_env(prefix, EPOCH), "2024-01-01 09:05:07")
        checks.expect("before the install, ahora is not found by name",
                      by_name(prefix).stdout != REPORT)

        msiexec(prefix, "/i", MSI)
        # The pinning must reach the program that cmd starts, or nothing below means anything.
        prove_reached("ahora under cmd", by_name(prefix).stdout, b"L.1.1.2024, 09:05:07")
        first = check_installed(prefix, "installed", VERSION, before)
        msiexec(prefix, "/x", MSI)
        check_removed(prefix, "uninstalled", before)

        msiexec(prefix, "/i", MSI)
        check_installed(prefix, "installed again", VERSION, before)

        # The next version over this one: it replaces it.
        upgrade = next_version(VERSION)
        next_msi = os.path.join(work, f"ahora-{upgrade}-{ARCH}.msi")
        subprocess.run([*MAKE_MSI, "--out", next_msi, "--arch", ARCH, "--version", upgrade,
                        "--work", os.path.join(work, "next"), "--program", EXE, *TEXTS],
                       check=True)
        msiexec(prefix, "/i", next_msi)
        check_installed(prefix, f"{upgrade} over {VERSION}", upgrade, before, first)
        msiexec(prefix, "/x", next_msi)
        check_removed(prefix, f"{upgrade} uninstalled", before)
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), check=False)

checks.finish()
