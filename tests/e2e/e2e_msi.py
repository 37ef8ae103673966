#!/usr/bin/env python3
"""The Windows installer under Wine's msiexec, in a Wine prefix of its own.  The other processor's
installer is refused (the x86 one on 64-bit Windows, the x64 one on 32-bit Windows) and changes
nothing.  Installed, ahora runs by name from a new cmd (the report, CR LF, with the clock pinned),
its folder is the system PATH's last entry, once, the folder is remembered, and Add/Remove
Programs shows the entry with its links and install location; uninstalled, the files, the entry,
the remembered folder and the system PATH are as they were.  Installed into C:\\tools\\ahora, an
installer of the next version, built here, replaces it there, leaving one entry and that folder
once on the PATH, and its uninstall takes it away from there.  A second install and uninstall
leave the PATH as the first did, with no empty entry.

With --ui, the full interface instead, on a virtual display (Xvfb), driven by keystrokes
(xdotool) as a user drives it: the setup's windows, titled with the product's name and version,
come in the order of the standard InstallDir set (welcome, licence, folder, ready, progress,
end) and lead to ahora installed, by name in a new cmd; cancelled on the folder page, the setup
ends on its page that says so and leaves the prefix as it was.  Which page is shown comes from
Wine's trace of the dialogs that it fills with their controls (WINEDEBUG=+msi).

usage: e2e_msi.py [--ui XVFB XDOTOOL] NAME MSI OTHER-MSI VERSION CONTACT SITE WINE WINESERVER
                  LIBFAKETIME CLOCK64|- EXE TEXT... -- MAKE-MSI...

WINE is the loader (/usr/lib/wine/wine64 for the x64 installer; /usr/lib/wine/wine, in a 32-bit
prefix, for the x86 one, whose clock CLOCK64 pins: e2e_windows.py says why).  OTHER-MSI is the
other processor's installer.  EXE and the TEXTs are the files that the installer must install;
MAKE-MSI is packaging/make_msi.py's command but for --out, --arch, --version, --work and the
files, which builds the next version's installer.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time

from harness import Checks, base_env, pinned_env, prove_pinned, prove_reached

UI = None
# The virtual display, where the full interface runs: every process of the prefix takes it, so
# that the prefix's desktop, started by its first process, has a display driver.
DISPLAY = {}
if sys.argv[1] == "--ui":
    UI = sys.argv[2:4]
    del sys.argv[1:4]
separator = sys.argv.index("--")
NAME, MSI, OTHER_MSI, VERSION, CONTACT, SITE, WINE, WINESERVER, LIBFAKETIME, CLOCK64, EXE = \
    sys.argv[1:12]
TEXTS = sys.argv[12:separator]
MAKE_MSI = sys.argv[separator + 1:]
CLOCK64 = None if CLOCK64 == "-" else CLOCK64
ARCH = "x86" if MSI.endswith("-x86.msi") else "x64"
ENVIRONMENT = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS = r"HKLM\Software\Classes\Installer\Products"
UPGRADE_CODES = r"HKLM\Software\Classes\Installer\UpgradeCodes"
REMEMBERED = r"HKLM\Software\ahora"
DEFAULT_FOLDER = "C:\\Program Files\\ahora\\"
CHOSEN_FOLDER = "C:\\tools\\ahora\\"
# Wine's msiexec takes an appended entry off the PATH without the ';' before it
# (ITERATE_RemoveEnvironmentString in dlls/msi/action.c), where Windows Installer takes both; an
# upgrade, which removes the earlier version first, then appends after that ';'.
WINE_LEFT = "Wine's msiexec left the ';' before the folder that it took off the PATH"
EPOCH, REPORT = 1704096307, b"\r\nAhora es: L.1.1.2024, 09:05:07\r\n"

checks = Checks(NAME)


def wine_env(prefix, epoch=None):
    wine = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": prefix}
    if CLOCK64:
        wine["WINEARCH"] = "win32"
    wine.update(DISPLAY)
    if epoch is None:
        return base_env(**wine)
    return pinned_env(CLOCK64 or LIBFAKETIME, epoch, **wine)


def wine(prefix, *args, epoch=None):
    return subprocess.run([WINE, *args], env=wine_env(prefix, epoch), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                          check=False, cwd=prefix)


# Windows Installer's answers (a Unix exit status keeps the low 8 bits of Windows' 32 bits): the
# user cancelled, a launch condition failed, a package for another platform.
USER_EXIT, INSTALL_FAILURE, PLATFORM_UNSUPPORTED = 1602 & 0xFF, 1603 & 0xFF, 1633 & 0xFF


def msiexec(prefix, action, msi, *properties):
    result = wine(prefix, "msiexec", action, msi, "/qn", *properties)
    checks.check(f"msiexec {action} {' '.join((os.path.basename(msi),) + properties)}: exit status",
                 result.returncode, 0)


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
            "remembered folder": wine(prefix, "reg", "query", REMEMBERED).returncode == 0,
            "files": files(prefix)}


def entries(value):
    """The PATH's entries, in order, without the empty ones."""
    return [entry for entry in value.split(";") if entry]


def by_name(prefix):
    """`ahora` by name in a new cmd, from a folder that does not hold it, clock pinned."""
    return wine(prefix, "cmd", "/c", "ahora", epoch=EPOCH)


def host_folder(prefix, folder):
    return os.path.join(prefix, "drive_c", *folder[3:].rstrip("\\").split("\\"))


def check_installed(prefix, label, version, before, old_entries=(), folder_name=DEFAULT_FOLDER):
    """What an install of `version` into `folder_name` must show, against the prefix's `before`
    state."""
    folder = host_folder(prefix, folder_name)
    expected = {"ahora.exe": EXE, **{os.path.basename(text): text for text in TEXTS}}
    installed = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), "rb") as data:
            installed[name] = hashlib.sha256(data.read()).hexdigest()
    wanted = {}
    for name, path in expected.items():
        with open(path, "rb") as data:
            wanted[name] = hashlib.sha256(data.read()).hexdigest()
    checks.check(f"{label}: the files in {folder_name}", installed, wanted)
    for other in {DEFAULT_FOLDER, CHOSEN_FOLDER} - {folder_name}:
        checks.expect(f"{label}: nothing in {other}",
                      not os.path.exists(host_folder(prefix, other)))

    entries = [key for key in subkeys(prefix, UNINSTALL) if key not in before["entries"]]
    checks.expect(f"{label}: one new Add/Remove Programs entry", len(entries) == 1, repr(entries))
    checks.expect(f"{label}: an entry of its own, not the earlier version's",
                  not set(entries) & set(old_entries), repr(entries))
    if entries:
        entry = values(prefix, f"{UNINSTALL}\\{entries[0]}")
        name, _, address = CONTACT.rpartition(" <")
        checks.check(f"{label}: the entry's name, version, publisher, contact, links, comments "
                     "and install location",
                     [entry.get(name) for name in
                      ("DisplayName", "DisplayVersion", "Publisher", "Contact", "HelpLink",
                       "URLInfoAbout", "Comments", "InstallLocation")],
                     ["ahora", version, name, CONTACT, "mailto:" + address.rstrip(">"), SITE,
                      "The local date and time in Spanish: ahora in a Command Prompt",
                      folder_name])
    kind, value = before["PATH"]
    check_path(prefix, f"{label}: the folder appended to the system PATH, once",
               (kind, value + ";" + folder_name), value + ";;" + folder_name)
    checks.check(f"{label}: the folder remembered", values(prefix, REMEMBERED),
                 {"InstallDir": folder_name})
    result = by_name(prefix)
    checks.check(f"{label}: ahora by name in a new cmd", (result.stdout, result.returncode),
                 (REPORT, 0))
    return entries


def check_path(prefix, label, expected, wine_left):
    """The system PATH is `expected`, where Windows Installer leaves it; where Wine left a ';'
    (the PATH is then `wine_left`), that is said, and the PATH made what Windows would leave, for
    the next step to start from."""
    kind, value = path_value(prefix) or (None, "")
    if (kind, value) == (expected[0], wine_left):
        print(f"NOTE {label}: {WINE_LEFT}")
        wine(prefix, "reg", "add", ENVIRONMENT, "/v", "PATH", "/t", kind, "/d", expected[1], "/f")
    else:
        checks.expect(f"{label}: no empty entry on the PATH", ";;" not in value, value)
        checks.check(f"{label}: the system PATH", (kind, value), expected)


def check_state(prefix, label, before):
    """The prefix as it was `before`: each part of its state."""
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


def check_removed(prefix, label, before):
    kind, value = before["PATH"]
    check_path(prefix, label, (kind, value), value + ";")
    check_state(prefix, label, before)
    checks.expect(f"{label}: ahora is not found by name", by_name(prefix).stdout != REPORT)


def next_version(version):
    major, minor, patch = version.split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


class Setup:
    """msiexec with the full interface on the display `display`, its trace in `work`."""

    def __init__(self, prefix, work, display, name):
        self.prefix, self.display = prefix, display
        self.trace_path = os.path.join(work, f"{name}.trace")
        env = dict(wine_env(prefix), WINEDEBUG="+msi")
        with open(self.trace_path, "wb") as trace:
            self.process = subprocess.Popen([WINE, "msiexec", "/i", MSI], env=env, cwd=prefix,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=trace)
        self.seen, self.windows = [], set()

    def pages(self):
        with open(self.trace_path, "rb") as trace:
            # Each dialog's controls, once the Dialog table has it (dialog_create is traced for
            # every action of the sequence, as it looks for a dialog of that name); Wine 8 names
            # the function msi_dialog_fill_controls, Wine 10 dialog_fill_controls.
            return re.findall(rb'trace:msi:(?:msi_)?dialog_fill_controls \S+ L"(\w+)"',
                              trace.read())

    def wait(self, page, timeout=120):
        """Waits for the page `page` to be the next one shown; False if another comes, or none."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = [name.decode() for name in self.pages()]
            if len(shown) > len(self.seen):
                self.seen.append(shown[len(self.seen)])
                return self.seen[-1] == page
            if self.process.poll() is not None:
                return False
            time.sleep(0.2)
        return False

    def window(self, timeout=60):
        """The window of the page just shown, by its title, the product's name and version: each
        page is a window of its own, one that no page before it had.  The X server may hand a
        new window the number of one that is gone: where, some seconds on, one window alone has
        the title (the trace has shown that the page is up), it is the page's."""
        start = time.monotonic()
        while time.monotonic() < start + timeout:
            found = subprocess.run([UI[1], "search", "--name", f"^ahora {VERSION} Setup$"],
                                   env=dict(os.environ, DISPLAY=self.display), check=False,
                                   stdout=subprocess.PIPE, text=True).stdout.split()
            new = [window for window in found if window not in self.windows]
            if not new and len(found) == 1 and time.monotonic() > start + 10:
                new = found
            if new:
                self.windows.add(new[-1])
                # Drawn, before a key reaches it.
                time.sleep(0.5)
                return new[-1]
            time.sleep(0.2)
        return None

    def keys(self, *keys):
        window = self.window()
        checks.expect(f"a window titled 'ahora {VERSION} Setup' for {self.seen[-1]}",
                      window is not None)
        env = dict(os.environ, DISPLAY=self.display)
        if window is not None:
            subprocess.run([UI[1], "windowfocus", window], env=env, check=False)
            for key in keys:
                time.sleep(0.5)
                subprocess.run([UI[1], "key", key], env=env, check=False)

    def finish(self, label, pages, status):
        """The pages shown were `pages` and msiexec ended with `status`."""
        try:
            result = self.process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.process.kill()
            result = None
        checks.check(f"{label}: the pages in order", self.seen, pages)
        checks.check(f"{label}: msiexec's exit status", result, status)


def drive(setup, steps):
    """Each step: the page that must come next and the keys that answer it."""
    for page, keys in steps:
        if not setup.wait(page):
            break
        setup.keys(*keys)


def start_display():
    """Xvfb on a display number that it chooses, free of any other test's."""
    display_read, display_write = os.pipe()
    xvfb = subprocess.Popen([UI[0], "-displayfd", str(display_write), "-nolisten", "tcp",
                             "-screen", "0", "1024x768x24"], pass_fds=(display_write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(display_write)
    with os.fdopen(display_read) as number:
        DISPLAY["DISPLAY"] = ":" + number.readline().strip()
    return xvfb


def run_ui(work, prefix, before):
    display = DISPLAY["DISPLAY"]
    # Through every page with its keys: Return presses the focused or default button, Tab
    # moves the focus, Alt and a letter toggles the check box that it underlines.
    setup = Setup(prefix, work, display, "install")
    drive(setup, [("WelcomeDlg", ["Return"]), ("LicenseDlg", ["alt+a", "Return"]),
                  ("FolderDlg", ["Return"]), ("ReadyDlg", ["Return"]), ("ProgressDlg", []),
                  ("ExitDlg", ["Return"])])
    setup.finish("the full interface", ["WelcomeDlg", "LicenseDlg", "FolderDlg", "ReadyDlg",
                                         "ProgressDlg", "ExitDlg"], 0)
    with open(setup.trace_path, "rb") as trace:
        texts = re.findall(rb'Dialog L"ExitDlg" control L"([^"]*)"', trace.read())
    checks.expect("the last page says that ahora runs in a new Command Prompt",
                  any(b"installed" in text for text in texts) and
                  any(b"new Command Prompt and type ahora" in text for text in texts),
                  repr(texts))
    check_installed(prefix, "installed by the full interface", VERSION, before)
    msiexec(prefix, "/x", MSI)
    check_removed(prefix, "uninstalled", before)

    # Cancelled on the folder page, and the cancel confirmed.
    setup = Setup(prefix, work, display, "cancel")
    drive(setup, [("WelcomeDlg", ["Return"]), ("LicenseDlg", ["alt+a", "Return"]),
                  ("FolderDlg", ["Escape"]), ("CancelDlg", ["Tab", "Return"]),
                  ("UserExitDlg", ["Return"])])
    setup.finish("cancelled on the folder page", ["WelcomeDlg", "LicenseDlg", "FolderDlg",
                                                   "CancelDlg", "UserExitDlg"], USER_EXIT)
    check_state(prefix, "cancelled on the folder page", before)


with tempfile.TemporaryDirectory() as work:
    prefix = os.path.join(work, "prefix")
    os.mkdir(prefix)
    xvfb = start_display() if UI else None
    subprocess.run([WINESERVER, "-p"], env=wine_env(prefix), check=True)
    try:
        subprocess.run([WINE, "wineboot", "--init"], env=wine_env(prefix), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        # The chosen folder's parent is the administrator's, there before the install.
        os.mkdir(os.path.join(prefix, "drive_c", "tools"))
        before = state(prefix)
        if before["PATH"] is None:
            sys.exit("FAIL the new prefix has no system PATH to compare with")
        if not CLOCK64:
            prove_pinned(wine_env(prefix, EPOCH), "2024-01-01 09:05:07")
        checks.expect("before the install, ahora is not found by name",
                      by_name(prefix).stdout != REPORT)

        if UI:
            run_ui(work, prefix, before)
            checks.finish()

        # One ahora a machine: the other processor's installer refuses this Windows.
        other = os.path.basename(OTHER_MSI)
        refused = wine(prefix, "msiexec", "/i", OTHER_MSI, "/qn")
        checks.check(f"{other}: refused", refused.returncode,
                     INSTALL_FAILURE if ARCH == "x64" else PLATFORM_UNSUPPORTED)
        check_state(prefix, f"{other} refused", before)

        msiexec(prefix, "/i", MSI)
        # The pinning must reach the program that cmd starts, or nothing below means anything.
        prove_reached("ahora under cmd", by_name(prefix).stdout, b"L.1.1.2024, 09:05:07")
        first = check_installed(prefix, "installed", VERSION, before)
        msiexec(prefix, "/x", MSI)
        check_removed(prefix, "uninstalled", before)

        # Into the folder that an administrator chose; the next version replaces it there,
        # found again without being named, and its uninstall takes it away from there.
        msiexec(prefix, "/i", MSI, "INSTALLDIR=" + CHOSEN_FOLDER)
        chosen = check_installed(prefix, "installed into C:\\tools\\ahora", VERSION, before,
                                 folder_name=CHOSEN_FOLDER)
        upgrade = next_version(VERSION)
        next_msi = os.path.join(work, f"ahora-{upgrade}-{ARCH}.msi")
        subprocess.run([*MAKE_MSI, "--out", next_msi, "--arch", ARCH, "--version", upgrade,
                        "--work", os.path.join(work, "next"), "--program", EXE, *TEXTS],
                       check=True)
        msiexec(prefix, "/i", next_msi)
        check_installed(prefix, f"{upgrade} over {VERSION} in C:\\tools\\ahora", upgrade, before,
                        chosen, folder_name=CHOSEN_FOLDER)
        msiexec(prefix, "/x", next_msi)
        check_removed(prefix, f"{upgrade} uninstalled from C:\\tools\\ahora", before)

        # A second install and uninstall: the PATH as the first left it.
        msiexec(prefix, "/i", MSI)
        check_installed(prefix, "installed again", VERSION, before)
        msiexec(prefix, "/x", MSI)
        check_removed(prefix, "uninstalled again", before)
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), check=False)
        if xvfb:
            xvfb.kill()
            xvfb.wait()

checks.finish()
