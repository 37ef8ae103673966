#!/usr/bin/env python3
"""The FreeDOS package against the rules that FreeDOS's package manager (FDNPKG) applies and the
conventions that its packages follow.  Debian has no checker for them, so the rules are written
here: first a table of broken packages, each of which they must refuse for its own fault, then the
built package, which they must accept, holding the files that the build made: the manual in
English and in Spanish (AHORA.TXT, LEEME.TXT), whose letters are the same in code pages 437 and
850 (Python's codecs read them as the sources have them), and the licence.

usage: check_freedos.py AHORA.ZIP VERSION EPOCH CONTACT AHORA.COM SOURCE-DIR TEXT...
"""
import io
import os
import re
import subprocess
import sys
import time
import zipfile

from harness import Checks

PACKAGE, VERSION, EPOCH, CONTACT, COM, SOURCE, *TEXTS = sys.argv[1:]
checks = Checks("freedos")

LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Primary-site", "Platforms", "Copying-policy"]
LSM_LINE_LIMIT = 127
TEXT_COLUMNS = 78  # what a DOS screen of 80 shows without wrapping
# A DOS short name: up to 8 characters, a dot and up to 3 more, of those that DOS allows.
DOS_NAME = re.compile(r"[A-Z0-9_$~!#%&'(){}@^`-]{1,8}(\.[A-Z0-9_$~!#%&'(){}@^`-]{1,3})?",
                      re.IGNORECASE)


def lsm_lines(data):
    """The LSM's lines and the faults of their ends and lengths."""
    faults = []
    if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r") \
            or not data.endswith(b"\r\n"):
        faults.append(("LSM line ends", "not CR LF throughout"))
    lines = data.replace(b"\r\n", b"\n").decode("ascii", "replace").split("\n")[:-1]
    for line in lines:
        if len(line) > LSM_LINE_LIMIT:
            faults.append(("LSM line length", f"{len(line)} characters: {line[:40]!r}..."))
    return lines, faults


def problems(package, archive):
    """Each rule that the package named `package` (a file name) breaks: (rule, detail)."""
    faults = []
    base, dot, extension = os.path.basename(package).rpartition(".")
    if not (re.fullmatch(r"[a-z0-9_]{1,8}", base, re.IGNORECASE) and dot
            and extension.upper() == "ZIP"):
        return [("package name", package)]  # nothing else can be judged by that name
    name = base.upper()
    entries = archive.infolist()
    for entry in entries:
        parts = entry.filename.split("/")
        if not all(DOS_NAME.fullmatch(part) for part in parts):
            faults.append(("8.3 names", entry.filename))
        elif entry.filename != entry.filename.upper():
            faults.append(("upper case", entry.filename))
        if entry.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            faults.append(("store or deflate", f"{entry.filename}: method {entry.compress_type}"))
        for folder in ["DOC", "SOURCE"]:
            if parts[0] == folder and (len(parts) < 3 or parts[1] != name):
                faults.append((f"{folder}\\{name}\\", entry.filename))
    names = [entry.filename for entry in entries]
    if not any(re.fullmatch(r"BIN/[^/]+\.(COM|EXE|BAT)", entry, re.IGNORECASE) for entry in names):
        faults.append(("a program in BIN", repr(names)))

    lsm = f"APPINFO/{name}.LSM"
    if lsm not in names:
        faults.append(("APPINFO\\NAME.LSM", repr(names)))
        return faults
    lines, line_faults = lsm_lines(archive.read(lsm))
    faults += line_faults
    if not lines or lines[0] != "Begin3" or lines[-1] != "End":
        faults.append(("Begin3 and End", repr(lines[:1] + lines[-1:])))
    fields = dict(re.match(r"([^:]*):\s*(.*)", line).groups() for line in lines if ":" in line)
    missing = [field for field in LSM_FIELDS if not fields.get(field)]
    if missing:
        faults.append(("LSM fields", f"none or empty: {missing}"))
    if fields.get("Version") != VERSION:
        faults.append(("Version", repr(fields.get("Version"))))
    return faults


def zip_bytes(files, method=zipfile.ZIP_DEFLATED):
    """A zip of `files`, (name, data) pairs, each compressed by `method`."""
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w") as archive:
        for name, data in files:
            archive.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data,
                             compress_type=method)
    return stream.getvalue()


LSM = ("Begin3\r\n" + "".join(f"{field}: {VERSION if field == 'Version' else 'x'}\r\n"
                              for field in LSM_FIELDS) + "End\r\n").encode()
GOOD = {"APPINFO/AHORA.LSM": LSM, "BIN/AHORA.COM": b"\xc3", "DOC/AHORA/AHORA.TXT": b"text\r\n",
        "SOURCE/AHORA/SOURCES.ZIP": zip_bytes([])}


def changed(add=None, without=(), lsm=None):
    """The good package's files, less those named in `without`, with those of `add` (name: data)
    and with `lsm(text)` as its LSM when given."""
    files = {name: data for name, data in GOOD.items() if name not in without}
    files.update(add or {})
    if lsm:
        files["APPINFO/AHORA.LSM"] = lsm(LSM)
    return list(files.items())


DEFLATE = zipfile.ZIP_DEFLATED
# (what is wrong, the package's file name, its files, their compression, the rule that refuses it)
BROKEN = [
    ("a name of 9 characters", "AHORACLCK.ZIP", changed(), DEFLATE, "package name"),
    ("a hyphen in the name", "AHORA-1.ZIP", changed(), DEFLATE, "package name"),
    ("not a zip by its name", "AHORA.TGZ", changed(), DEFLATE, "package name"),
    ("a long file name", "AHORA.ZIP", changed({"DOC/AHORA/LICENSE.TEXT": b"x"}), DEFLATE,
     "8.3 names"),
    ("a long folder name", "AHORA.ZIP", changed({"SOURCE/AHORA/LIBRARIES/A.H": b"x"}), DEFLATE,
     "8.3 names"),
    ("a blank in a name", "AHORA.ZIP", changed({"DOC/AHORA/READ ME.TXT": b"x"}), DEFLATE,
     "8.3 names"),
    ("a lower-case name", "AHORA.ZIP", changed({"BIN/ahora.com": b"x"}, ["BIN/AHORA.COM"]),
     DEFLATE, "upper case"),
    ("bzip2 compression", "AHORA.ZIP", changed(), zipfile.ZIP_BZIP2, "store or deflate"),
    ("no LSM", "AHORA.ZIP", changed(without=["APPINFO/AHORA.LSM"]), DEFLATE,
     "APPINFO\\NAME.LSM"),
    ("an LSM of another name", "AHORA.ZIP",
     changed({"APPINFO/OTHER.LSM": LSM}, ["APPINFO/AHORA.LSM"]), DEFLATE, "APPINFO\\NAME.LSM"),
    ("the LSM outside APPINFO", "AHORA.ZIP", changed({"AHORA.LSM": LSM}, ["APPINFO/AHORA.LSM"]),
     DEFLATE, "APPINFO\\NAME.LSM"),
    ("LF line ends in the LSM", "AHORA.ZIP",
     changed(lsm=lambda text: text.replace(b"\r\n", b"\n")), DEFLATE, "LSM line ends"),
    ("one LF line end in the LSM", "AHORA.ZIP",
     changed(lsm=lambda text: text.replace(b"\r\nAuthor", b"\nAuthor")), DEFLATE,
     "LSM line ends"),
    ("an LSM line of 128 characters", "AHORA.ZIP",
     changed(lsm=lambda text: text.replace(b"Author: x", b"Author: " + b"x" * 120)), DEFLATE,
     "LSM line length"),
    ("no Begin3", "AHORA.ZIP", changed(lsm=lambda text: text.replace(b"Begin3\r\n", b"")),
     DEFLATE, "Begin3 and End"),
    ("no End", "AHORA.ZIP", changed(lsm=lambda text: text.replace(b"End\r\n", b"")), DEFLATE,
     "Begin3 and End"),
    ("no Copying-policy", "AHORA.ZIP",
     changed(lsm=lambda text: text.replace(b"Copying-policy: x\r\n", b"")), DEFLATE,
     "LSM fields"),
    ("an empty Title", "AHORA.ZIP", changed(lsm=lambda text: text.replace(b"Title: x", b"Title:")),
     DEFLATE, "LSM fields"),
    ("another version", "AHORA.ZIP",
     changed(lsm=lambda text: text.replace(VERSION.encode(), b"0.9")), DEFLATE, "Version"),
    ("a document outside DOC\\AHORA", "AHORA.ZIP", changed({"DOC/AHORA.TXT": b"x"}), DEFLATE,
     "DOC\\AHORA\\"),
    ("a document of another package", "AHORA.ZIP", changed({"DOC/OTHER/A.TXT": b"x"}), DEFLATE,
     "DOC\\AHORA\\"),
    ("sources outside SOURCE\\AHORA", "AHORA.ZIP", changed({"SOURCE/SOURCES.ZIP": b"x"}),
     DEFLATE, "SOURCE\\AHORA\\"),
    ("no program in BIN", "AHORA.ZIP", changed({"AHORA.COM": b"\xc3"}, ["BIN/AHORA.COM"]),
     DEFLATE, "a program in BIN"),
]

# The rules hold the good package, or every refusal below could be a refusal of it.
with zipfile.ZipFile(io.BytesIO(zip_bytes(GOOD.items()))) as good:
    checks.check("the table's good package", problems("AHORA.ZIP", good), [])
for what, name, files, method, rule in BROKEN:
    with zipfile.ZipFile(io.BytesIO(zip_bytes(files, method))) as broken:
        checks.check(f"refused: {what}", sorted({fault[0] for fault in problems(name, broken)}),
                     [rule])


def read(path):
    with open(path, "rb") as data:
        return data.read()


def tree_files():
    """The files of the source tree that the sources must hold: git's list in a checkout of its
    own (after checking that the walk for a tree without history finds git's files and no more),
    else the walk's."""
    walk = subprocess.run([sys.executable, "-B", os.path.join(SOURCE, "packaging",
                                                              "make_source_archive.py"),
                           "--list", SOURCE], stdout=subprocess.PIPE, text=True,
                          check=True).stdout.splitlines()

    def git(*args):
        return subprocess.run(["git", *args], cwd=SOURCE, stdout=subprocess.PIPE, text=True,
                              stderr=subprocess.DEVNULL, check=False)
    top = git("rev-parse", "--show-toplevel")
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(SOURCE):
        return walk
    listed = [name for name in git("ls-files", "-z").stdout.split("\0")
              if name and os.path.isfile(os.path.join(SOURCE, name))]
    untracked = git("ls-files", "-z", "--others", "--exclude-standard").stdout.split("\0")

    def in_build_tree(name):
        """Whether `name` is in a CMake build tree, which is no source even where git sees it."""
        folders = name.split("/")[:-1]
        return any(os.path.exists(os.path.join(SOURCE, *folders[:depth], "CMakeCache.txt"))
                   for depth in range(1, len(folders) + 1))
    checks.check("the walk without git finds what git sees", sorted(walk),
                 sorted(listed + [name for name in untracked if name and not in_build_tree(name)]))
    return listed


with zipfile.ZipFile(PACKAGE) as package:
    checks.check(f"{os.path.basename(PACKAGE)}: the rules", problems(PACKAGE, package), [])
    names = package.namelist()
    checks.check("the package's files", names,
                 ["APPINFO/AHORA.LSM", "BIN/AHORA.COM", "DOC/AHORA/AHORA.TXT",
                  "DOC/AHORA/LEEME.TXT", "DOC/AHORA/LICENSE.TXT", "SOURCE/AHORA/SOURCES.ZIP"])
    stamp = list(time.gmtime(int(EPOCH))[:6])
    stamp[5] -= stamp[5] % 2  # a zip entry's time, to the even second
    checks.check("the package's times", {entry.date_time for entry in package.infolist()},
                 {tuple(stamp)})
    built = {os.path.basename(path): path for path in [COM, *TEXTS]}
    for name in ["BIN/AHORA.COM", "DOC/AHORA/AHORA.TXT", "DOC/AHORA/LEEME.TXT",
                 "DOC/AHORA/LICENSE.TXT"]:
        path = built.get(os.path.basename(name))
        checks.expect(f"{name} is the one built",
                      path and name in names and package.read(name) == read(path))
    licence = read(os.path.join(SOURCE, "LICENSE"))
    checks.check("LICENSE.TXT is LICENSE with CR LF", read(built["LICENSE.TXT"]),
                 licence.replace(b"\n", b"\r\n"))

    # Each manual as a DOS or Windows console shows it, in either code page: its source's text,
    # accents and all, with the version and CR LF.
    for name, source in [("AHORA.TXT", "man/ahora.txt.in"), ("LEEME.TXT", "man/leeme.txt.in")]:
        manual = read(built[name])
        lines = manual.split(b"\r\n")
        with open(os.path.join(SOURCE, source), encoding="utf-8") as text:
            expected = text.read().replace("@PROJECT_VERSION@", VERSION).replace("\n", "\r\n")
        for code_page in ["cp437", "cp850"]:
            shown = manual.decode(code_page)
            checks.check(f"{name} in {code_page}: its source's text", shown, expected)
            checks.check(f"{name} in {code_page}: the weekdays with their accents",
                         [word for word in ["miércoles", "sábado"] if word not in shown], [])
        checks.expect(f"{name}: CR LF, and no control character but CR and LF",
                      manual.endswith(b"\r\n") and all(
                          32 <= byte != 127 for line in lines for byte in line), repr(manual[:80]))
        checks.check(f"{name}: lines of at most {TEXT_COLUMNS} columns",
                     [line for line in lines if len(line) > TEXT_COLUMNS], [])
        checks.expect(f"{name} carries the version", VERSION.encode() in lines[0], repr(lines[0]))

    if "APPINFO/AHORA.LSM" in names:
        lsm = package.read("APPINFO/AHORA.LSM").decode("ascii").split("\r\n")
        fields = dict(line.split(":", 1) for line in lsm if ":" in line)
        checks.check("the LSM's own fields", [fields.get(name, "").strip() for name in
                                              ["Entered-date", "Maintained-by", "Platforms",
                                               "Copying-policy"]],
                     [time.strftime("%Y-%m-%d", time.gmtime(int(EPOCH))), CONTACT, "DOS", "MIT"])

    if "SOURCE/AHORA/SOURCES.ZIP" in names:
        with zipfile.ZipFile(io.BytesIO(package.read("SOURCE/AHORA/SOURCES.ZIP"))) as sources:
            expected = sorted(tree_files(), key=lambda name: name.encode())
            checks.check("SOURCES.ZIP: the tree's files, in order", sources.namelist(), expected)
            checks.check("SOURCES.ZIP: the files as they are in the tree", [
                name for name in sources.namelist() if name in expected
                and sources.read(name) != read(os.path.join(SOURCE, name))], [])

checks.finish()
