#!/usr/bin/env python3
"""The Windows installers as msitools reads them back: the tables of an installation package and
_Validation, which describes every column of every table and against which every row is checked here
(its nullability, range, set, category and the keys that it names, as Windows Installer's validation
reads them); the PATH row in its appending form; ahora.exe's version, that of the project, with no
hash (a versioned file has none); the x86 package's refusal of 64-bit Windows, whose message names
the x64 package; the files in the cabinet, byte for byte; the summary dated the source date; the
fixed UpgradeCode; and each installer built again, which must give the same bytes, and for the next
version, which must give another product code and package code but the same UpgradeCode.

usage: check_msi.py VERSION EPOCH CONTACT MSIINFO MSIEXTRACT LIBFAKETIME X64-MSI X64-EXE X86-MSI
                    X86-EXE TEXT... -- MAKE-MSI...
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time

from harness import Checks

separator = sys.argv.index("--")
VERSION, EPOCH, CONTACT, MSIINFO, MSIEXTRACT, LIBFAKETIME = sys.argv[1:7]
INSTALLERS = {"x64": tuple(sys.argv[7:9]), "x86": tuple(sys.argv[9:11])}
TEXTS = sys.argv[11:separator]
# The builds again: 40 days later by the clock, which libfaketime shifts (file times too, as
# stat reports them), in another zone.
SHIFT = 40 * 86400
LATER = dict(os.environ, TZ="Pacific/Kiritimati", LD_PRELOAD=LIBFAKETIME, FAKETIME="+40d")
MAKE_MSI = sys.argv[separator + 1:]
UPGRADE_CODE = "{69516446-E427-4454-AB5A-83B72963282B}"  # fixed for good: upgrades find it
TABLES = ["AdminExecuteSequence", "AdminUISequence", "AdvtExecuteSequence", "AppSearch",
          "CheckBox", "Component", "Control", "ControlCondition", "ControlEvent", "CustomAction",
          "Dialog", "Directory", "Environment", "EventMapping", "Feature", "FeatureComponents",
          "File", "InstallExecuteSequence", "InstallUISequence", "LaunchCondition", "Media",
          "MsiFileHash", "Property", "RegLocator", "Registry", "TextStyle", "Upgrade",
          "_ForceCodepage", "_SummaryInformation", "_Validation"]
GUID = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*")
checks = Checks("msi")


def msiinfo(*args):
    return subprocess.run([MSIINFO, *args], stdout=subprocess.PIPE, check=True,
                          env=dict(os.environ, TZ="UTC")).stdout.decode("utf-8")


def table(msi, name):
    """(column names, column types, rows) of a table, as msiinfo exports it (IDT)."""
    lines = msiinfo("export", msi, name).split("\r\n")
    names, types = lines[0].split("\t"), lines[1].split("\t")
    rows = [line.split("\t") for line in lines[3:] if line]
    return names, types, [dict(zip(names, row)) for row in rows]


def validate(msi, label, tables):
    """Every column of every table has its _Validation row, and every row keeps to it."""
    _, _, rules = table(msi, "_Validation")
    rule_of = {(rule["Table"], rule["Column"]): rule for rule in rules}
    contents = {name: table(msi, name) for name in tables if not name.startswith("_") or
                name == "_Validation"}
    for name, (columns, types, rows) in contents.items():
        for column, kind in zip(columns, types):
            rule = rule_of.get((name, column))
            if rule is None:
                checks.expect(f"{label}: _Validation describes {name}.{column}", False)
                continue
            nullable = "Y" if kind[0].isupper() else "N"
            checks.check(f"{label}: {name}.{column}: nullable as its type", rule["Nullable"],
                         nullable)
            for row in rows:
                value = row.get(column, "")
                where = f"{label}: {name}.{column} of {row[columns[0]]!r}"
                if value == "":
                    checks.expect(f"{where}: a value where it may not be null", nullable == "Y")
                    continue
                if kind[0] in "iI":
                    number = int(value)
                    low, high = rule["MinValue"], rule["MaxValue"]
                    checks.expect(f"{where}: {number} in [{low}, {high}]",
                                  (low == "" or number >= int(low))
                                  and (high == "" or number <= int(high)))
                if rule["Set"]:
                    checks.expect(f"{where}: {value!r} in its set", value in rule["Set"].split(";"))
                if rule["Category"] == "Guid":
                    checks.expect(f"{where}: a GUID", GUID.fullmatch(value) is not None, value)
                if rule["Category"] == "Identifier":
                    checks.expect(f"{where}: an identifier",
                                  IDENTIFIER.fullmatch(value) is not None, value)
                if rule["KeyTable"] and rule["KeyColumn"]:
                    keys = set()
                    for key_table in rule["KeyTable"].split(";"):
                        if key_table in contents:
                            key_columns, _, key_rows = contents[key_table]
                            keys |= {key_row[key_columns[int(rule["KeyColumn"]) - 1]]
                                     for key_row in key_rows}
                    # A file's version names a file where it is a companion file, else it is a
                    # version number.
                    if name == "File" and column == "Version" and re.fullmatch(r"[\d.]+", value):
                        continue
                    checks.expect(f"{where}: {value!r} names a row of {rule['KeyTable']}",
                                  value in keys)


def properties(msi):
    return {row["Property"]: row["Value"] for row in table(msi, "Property")[2]}


def build(work, arch, program, version):
    out = os.path.join(work, f"ahora-{version}-{arch}.msi")
    subprocess.run([*MAKE_MSI, "--out", out, "--arch", arch, "--version", version,
                    "--work", os.path.join(work, f"build-{arch}-{version}"), "--program", program,
                    *TEXTS], check=True, env=LATER)
    return out


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


seen = int(subprocess.run(["date", "+%s"], env=LATER, stdout=subprocess.PIPE, text=True,
                          check=True).stdout)
if abs(seen - time.time() - SHIFT) > 600:
    sys.exit(f"FAIL the clock was not shifted: date printed {seen}, {time.time():.0f} without it")
date = time.strftime("%a %b %e %H:%M:%S %Y", time.gmtime(int(EPOCH)))
major, minor, patch = VERSION.split(".")
next_version = f"{major}.{minor}.{int(patch) + 1}"
product_codes = {}
with tempfile.TemporaryDirectory() as work:
    for arch, (msi, program) in INSTALLERS.items():
        label = os.path.basename(msi)
        tables = msiinfo("tables", msi).split()
        checks.check(f"{label}: its tables", sorted(tables), sorted(TABLES))
        validate(msi, label, tables)

        environment = table(msi, "Environment")[2]
        checks.check(f"{label}: the PATH row: set at install, removed at uninstall, system's, "
                     "the folder last", environment, [{
                         "Environment": "PATH", "Name": "=-*PATH", "Value": "[~];[INSTALLDIR]",
                         "Component_": "ahora.exe"}])
        exe_rows = [row for row in table(msi, "File")[2] if row["File"] == "ahora.exe"]
        checks.check(f"{label}: ahora.exe's version and language",
                     [(row["Version"], row["Language"]) for row in exe_rows],
                     [(VERSION + ".0", "1033")])
        checks.check(f"{label}: no hash of the versioned ahora.exe",
                     [row for row in table(msi, "MsiFileHash")[2] if row["File_"] == "ahora.exe"],
                     [])
        refusal = [row for row in table(msi, "LaunchCondition")[2]
                   if "VersionNT64" in row["Condition"]]
        checks.check(f"{label}: the refusal of 64-bit Windows",
                     [(row["Condition"], f"ahora-{VERSION}-x64.msi" in row["Description"])
                      for row in refusal],
                     [("Installed OR NOT VersionNT64", True)] if arch == "x86" else [])
        actions = {row["Action"] for row in table(msi, "InstallExecuteSequence")[2]}
        checks.expect(f"{label}: the environment's actions in the sequence",
                      {"WriteEnvironmentStrings", "RemoveEnvironmentStrings"} <= actions)
        folder = {row["Directory"]: row["Directory_Parent"] for row in table(msi, "Directory")[2]}
        checks.check(f"{label}: the folder", folder.get("INSTALLDIR"),
                     "ProgramFiles64Folder" if arch == "x64" else "ProgramFilesFolder")

        summary = dict(re.findall(r"^([^:\n]+): (.*)$", msiinfo("suminfo", msi), re.MULTILINE))
        checks.check(f"{label}: the summary's dates and template",
                     [summary.get("Created"), summary.get("Last saved"), summary.get("Template")],
                     [date, date, ("x64" if arch == "x64" else "Intel") + ";1033"])
        found = properties(msi)
        checks.check(f"{label}: name, version, UpgradeCode, contact",
                     [found.get(name) for name in ("ProductName", "ProductVersion", "UpgradeCode",
                                                   "ARPCONTACT")],
                     ["ahora", VERSION, UPGRADE_CODE, CONTACT])
        product_codes[arch] = found.get("ProductCode")

        # The cabinet holds the files, byte for byte.
        extracted = os.path.join(work, f"extracted-{arch}")
        os.mkdir(extracted)
        subprocess.run([MSIEXTRACT, "-C", extracted, msi], check=True, stdout=subprocess.DEVNULL)
        got = {os.path.relpath(os.path.join(folder, name), extracted): digest(os.path.join(folder,
                                                                                       name))
               for folder, _, names in os.walk(extracted) for name in names}
        # msiextract names the 32-bit Program Files, and the 64-bit one not at all.
        top = "ahora" if arch == "x64" else "Program Files/ahora"
        expected = {f"{top}/ahora.exe": digest(program),
                    **{f"{top}/{os.path.basename(text)}": digest(text) for text in TEXTS}}
        checks.check(f"{label}: the files in the cabinet", got, expected)

        # Built again, 40 days later and in another zone: the same bytes.  The next version: another
        # product code and package, the same UpgradeCode.
        checks.check(f"{label}: built again", digest(build(work, arch, program, VERSION)),
                     digest(msi))
        upgrade = build(work, arch, program, next_version)
        upgraded = properties(upgrade)
        checks.check(f"{label}: {next_version}'s UpgradeCode", upgraded.get("UpgradeCode"),
                     UPGRADE_CODE)
        checks.expect(f"{label}: {next_version}'s own product code",
                      upgraded.get("ProductCode") not in (None, product_codes[arch]))
        checks.expect(f"{label}: {next_version}'s own package code",
                      re.search(r"UUID\): (\S+)", msiinfo("suminfo", upgrade))[1]
                      != summary.get("Revision number (UUID)"))
checks.expect("each processor's own product code", product_codes["x64"] != product_codes["x86"],
              repr(product_codes))

checks.finish()
