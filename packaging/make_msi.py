#!/usr/bin/env python3
"""Builds the Windows installer of ahora.exe and its texts, the same bytes on every machine:
wixl (msitools) makes the database and its cabinet from a descriptor written here, and libmsi
(through gi) then adds what wixl cannot write: the Environment row that appends the folder to the
system PATH; the folder remembered in the registry and found again by the next install; the
install location for Add/Remove Programs; the x86 package's refusal of 64-bit Windows; the
program's version, read from its version resource; the _Validation table; and the summary's
dates and package code.

usage: make_msi.py --out MSI --arch x64|x86 --version VERSION --contact CONTACT --site URL
                   --epoch EPOCH --work DIR --wixl WIXL --program AHORA.EXE TEXT...

Every code is fixed or derived: the UpgradeCode is the same for every version and both
processors, so that one install replaces the other; the product code comes from the version and
the processor, each component's code from the processor and the file's name (a component keeps
its code while it installs the same file to the same place), and the package code from the
descriptor and the files' bytes, so that two packages differ in it whenever they differ at all.
"""
import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import uuid
from xml.sax.saxutils import quoteattr

import gi

gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

# The namespace of every derived code, and the UpgradeCode: fixed for good.
NAMESPACE = uuid.UUID("3a0598fb-3d8c-4e6e-ae3b-0d934bf9056a")
UPGRADE_CODE = uuid.UUID("69516446-e427-4454-ab5a-83b72963282b")
FILETIME_EPOCH = 11644473600  # seconds from 1601-01-01, where a FILETIME counts from, to 1970
# The folder goes last on the PATH, as Windows users expect: it shadows no command of the system.
PATH_VALUE = "[~];[INSTALLDIR]"
# Set at install, removed at uninstall (-), in the system's environment (*).
PATH_NAME = "=-*PATH"
# Where the chosen folder is remembered (HKEY_LOCAL_MACHINE, in the package's own view of the
# registry: the 64-bit one for x64), for the next install's AppSearch.
REMEMBERED_KEY = "Software\\ahora"
REMEMBERED_NAME = "InstallDir"
HKLM = 2
# RegLocator's types: a folder that must exist, and in the 64-bit view.
LOCATOR_DIRECTORY, LOCATOR_64BIT = 0, 16
# A custom action that sets a property from a formatted text.
ACTION_SET_PROPERTY = 51


def code(name):
    """The GUID derived from `name`, braced and in capitals, as Windows Installer writes one."""
    return "{%s}" % str(uuid.uuid5(NAMESPACE, name)).upper()


def descriptor(args, files):
    """The wixl descriptor: one component a file, in Program Files\\ahora."""
    arch = args.arch
    name, _, address = args.contact.rpartition(" <")
    address = address.rstrip(">")
    win64 = ' Win64="yes"' if arch == "x64" else ""
    components = "".join(f"""
          <Component Id={quoteattr(component)} Guid="{code(f"component {arch} {file}")}"{win64}>
            <File Id={quoteattr(component)} Name={quoteattr(file)} Source={quoteattr(path)}
                  KeyPath="yes"/>
          </Component>""" for component, file, path in files)
    references = "".join(f"""
      <ComponentRef Id={quoteattr(component)}/>""" for component, _, _ in files)
    folder = "ProgramFiles64Folder" if arch == "x64" else "ProgramFilesFolder"
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code(f"product {args.version} {arch}")}" Name="ahora" Language="1033"
           Version={quoteattr(args.version)} Manufacturer={quoteattr(name or args.contact)}
           UpgradeCode="{{{str(UPGRADE_CODE).upper()}}}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"
             Description="ahora {args.version}: the local date and time in Spanish"
             Comments="ahora.exe on the system PATH"/>
    <MajorUpgrade DowngradeErrorMessage="A later version of ahora is already installed."/>
    <Media Id="1" Cabinet="ahora.cab" EmbedCab="yes"/>
    <Property Id="ARPCONTACT" Value={quoteattr(args.contact)}/>
    <Property Id="ARPHELPLINK" Value={quoteattr("mailto:" + address)}/>
    <Property Id="ARPURLINFOABOUT" Value={quoteattr(args.site)}/>
    <Property Id="ARPCOMMENTS" Value="The local date and time in Spanish: ahora in a Command Prompt"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{folder}">
        <Directory Id="INSTALLDIR" Name="ahora">{components}
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="ahora" Level="1">{references}
    </Feature>
  </Product>
</Wix>
"""


def execute(db, sql, *values):
    """Runs `sql` with `values` (strings or integers) bound to its markers."""
    record = None
    if values:
        record = Libmsi.Record.new(len(values))
        for field, value in enumerate(values, 1):
            if isinstance(value, int):
                record.set_int(field, value)
            elif value is not None:
                record.set_string(field, value)
    Libmsi.Query.new(db, sql).execute(record)


def rows(db, sql):
    """Every row of `sql`, as lists of strings."""
    query = Libmsi.Query.new(db, sql)
    query.execute(None)
    found = []
    while (record := query.fetch()) is not None:
        found.append([record.get_string(field) for field in range(1, record.get_field_count() + 1)])
    return found


# What each column of the tables that this package fills holds, for _Validation: (table, column)
# -> (category or None for an integer, key table, key column, lowest, highest, set).
COLUMNS = {
    ("Component", "Component"): ("Identifier",),
    ("Component", "ComponentId"): ("Guid",),
    ("Component", "Directory_"): ("Identifier", "Directory", 1),
    ("Component", "Attributes"): (None, None, None, 0, 32767),
    ("Component", "Condition"): ("Condition",),
    ("Component", "KeyPath"): ("Identifier", "File;Registry;ODBCDataSource", 1),
    ("Directory", "Directory"): ("Identifier",),
    ("Directory", "Directory_Parent"): ("Identifier", "Directory", 1),
    ("Directory", "DefaultDir"): ("DefaultDir",),
    ("Environment", "Environment"): ("Identifier",),
    ("Environment", "Name"): ("Text",),
    ("Environment", "Value"): ("Formatted",),
    ("Environment", "Component_"): ("Identifier", "Component", 1),
    ("Feature", "Feature"): ("Identifier",),
    ("Feature", "Feature_Parent"): ("Identifier", "Feature", 1),
    ("Feature", "Title"): ("Text",),
    ("Feature", "Description"): ("Text",),
    ("Feature", "Display"): (None, None, None, 0, 32767),
    ("Feature", "Level"): (None, None, None, 0, 32767),
    ("Feature", "Directory_"): ("UpperCase", "Directory", 1),
    ("Feature", "Attributes"):
        (None, None, None, None, None, "0;1;2;4;5;6;8;9;10;16;17;18;20;21;22;24;25;26;32;33;34;"
                                       "36;37;38;48;49;50;52;53;54"),
    ("FeatureComponents", "Feature_"): ("Identifier", "Feature", 1),
    ("FeatureComponents", "Component_"): ("Identifier", "Component", 1),
    ("File", "File"): ("Identifier",),
    ("File", "Component_"): ("Identifier", "Component", 1),
    ("File", "FileName"): ("Filename",),
    ("File", "FileSize"): (None, None, None, 0, 2147483647),
    ("File", "Version"): ("Version", "File", 1),
    ("File", "Language"): ("Language",),
    ("File", "Attributes"): (None, None, None, 0, 32767),
    ("File", "Sequence"): (None, None, None, 1, 32767),
    ("Media", "DiskId"): (None, None, None, 1, 32767),
    ("Media", "LastSequence"): (None, None, None, 0, 32767),
    ("Media", "DiskPrompt"): ("Text",),
    ("Media", "Cabinet"): ("Cabinet",),
    ("Media", "VolumeLabel"): ("Text",),
    ("Media", "Source"): ("Property",),
    ("MsiFileHash", "File_"): ("Identifier", "File", 1),
    ("MsiFileHash", "Options"): (None, None, None, 0, 0),
    ("Property", "Property"): ("Identifier",),
    ("Property", "Value"): ("Text",),
    ("Upgrade", "UpgradeCode"): ("Guid",),
    ("Upgrade", "VersionMin"): ("Text",),
    ("Upgrade", "VersionMax"): ("Text",),
    ("Upgrade", "Language"): ("Language",),
    ("Upgrade", "Attributes"): (None, None, None, 0, 2147483647),
    ("Upgrade", "Remove"): ("Formatted",),
    ("Upgrade", "ActionProperty"): ("UpperCase",),
    ("LaunchCondition", "Condition"): ("Condition",),
    ("LaunchCondition", "Description"): ("Formatted",),
    ("Registry", "Registry"): ("Identifier",),
    ("Registry", "Root"): (None, None, None, -1, 3),
    ("Registry", "Key"): ("RegPath",),
    ("Registry", "Name"): ("Formatted",),
    ("Registry", "Value"): ("Formatted",),
    ("Registry", "Component_"): ("Identifier", "Component", 1),
    ("AppSearch", "Property"): ("Identifier",),
    ("AppSearch", "Signature_"): ("Identifier", "Signature;RegLocator;IniLocator;DrLocator;CompLocator",
                                  1),
    ("RegLocator", "Signature_"): ("Identifier",),
    ("RegLocator", "Root"): (None, None, None, 0, 3),
    ("RegLocator", "Key"): ("RegPath",),
    ("RegLocator", "Name"): ("Formatted",),
    ("RegLocator", "Type"): (None, None, None, 0, 18),
    ("CustomAction", "Action"): ("Identifier",),
    ("CustomAction", "Type"): (None, None, None, 1, 16383),
    ("CustomAction", "Source"): ("CustomSource",),
    ("CustomAction", "Target"): ("Formatted",),
    ("CustomAction", "ExtendedType"): (None, None, None, 0, 2147483647),
}
for hash_part in range(1, 5):
    COLUMNS[("MsiFileHash", f"HashPart{hash_part}")] = (None,)
for sequence in ("InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
                 "AdminUISequence", "AdvtExecuteSequence"):
    COLUMNS[(sequence, "Action")] = ("Identifier",)
    COLUMNS[(sequence, "Condition")] = ("Condition",)
    COLUMNS[(sequence, "Sequence")] = (None, None, None, -4, 32767)
for name, known in (("Table", ("Identifier",)), ("Column", ("Identifier",)),
                    ("Nullable", (None, None, None, None, None, "Y;N")),
                    ("MinValue", (None, None, None, -2147483647, 2147483647)),
                    ("MaxValue", (None, None, None, -2147483647, 2147483647)),
                    ("KeyTable", ("Text",)), ("KeyColumn", (None, None, None, 1, 32)),
                    ("Category", ("Text",)), ("Set", ("Text",)), ("Description", ("Text",))):
    COLUMNS[("_Validation", name)] = known
MSITYPE_NULLABLE = 0x1000


def date_cabinet(db, work, epoch):
    """Dates every file of the cabinet with the source date: a cabinet keeps a DOS date and time
    of each file, which libgcab takes from the file as it reads it (a clock-faking preload that
    shifts stat shifts them too)."""
    query = Libmsi.Query.new(db, "SELECT `Data` FROM `_Streams` WHERE `Name` = 'ahora.cab'")
    query.execute(None)
    stream = query.fetch().get_stream(1)
    cabinet = bytearray()
    while chunk := stream.read_bytes(65536, None).get_data():
        cabinet += chunk
    if cabinet[:4] != b"MSCF":
        sys.exit("make_msi.py: ahora.cab is no cabinet")
    when = time.gmtime(epoch)
    dos_date = (when.tm_year - 1980) << 9 | when.tm_mon << 5 | when.tm_mday
    dos_time = when.tm_hour << 11 | when.tm_min << 5 | when.tm_sec // 2
    # CFHEADER: the first CFFILE's offset at 16, the count of files at 28; each CFFILE: its size,
    # offset and folder (10 bytes), date, time, attributes, then its name, ended by a NUL.
    offset = struct.unpack_from("<I", cabinet, 16)[0]
    for _ in range(struct.unpack_from("<H", cabinet, 28)[0]):
        struct.pack_into("<HH", cabinet, offset + 10, dos_date, dos_time)
        offset = cabinet.index(b"\0", offset + 16) + 1
    path = os.path.join(work, "ahora.cab")
    with open(path, "wb") as out:
        out.write(cabinet)
    record = Libmsi.Record.new(1)
    record.load_stream(1, path)
    Libmsi.Query.new(db, "UPDATE `_Streams` SET `Data` = ? WHERE `Name` = 'ahora.cab'").execute(
        record)


def create_table(db, name, columns):
    """Creates the table `name` unless wixl made it."""
    if not rows(db, f"SELECT `Name` FROM `_Tables` WHERE `Name` = '{name}'"):
        execute(db, f"CREATE TABLE `{name}` ({columns})")


def file_version(path):
    """The file version of the program's version resource (VS_FIXEDFILEINFO), as a.b.c.d."""
    with open(path, "rb") as data:
        image = data.read()
    start = image.find("VS_VERSION_INFO\0".encode("utf-16-le"))
    fixed = image.find(struct.pack("<I", 0xFEEF04BD), start) if start >= 0 else -1
    if fixed < 0:
        sys.exit(f"make_msi.py: {path} has no version resource")
    high, low = struct.unpack_from("<II", image, fixed + 8)
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"


def finish(db, args, package_code):
    """What wixl leaves undone: the PATH, the remembered folder, the install location, the x86
    package's refusal of 64-bit Windows, the program's version, _Validation, and the summary
    from the source date."""
    # wixl 0.106 makes the table, empty, and may schedule the actions; 0.101 does neither.
    tables = {name for (name,) in rows(db, "SELECT `Name` FROM `_Tables`")}
    if "Environment" not in tables:
        execute(db, "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, "
                    "`Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, "
                    "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)")
    execute(db, "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
                "VALUES (?, ?, ?, ?)", "PATH", PATH_NAME, PATH_VALUE, "ahora.exe")

    # The folder, written at install in the component of ahora.exe (so that it goes with it) and
    # found again by AppSearch before the folders are resolved: an upgrade installs where the
    # program is, and an uninstall removes it from there.  A folder that no longer exists is not
    # found, and the default stands.
    create_table(db, "Registry", "`Registry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, "
                                 "`Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, "
                                 "`Value` CHAR(0) LOCALIZABLE, `Component_` CHAR(72) NOT NULL "
                                 "PRIMARY KEY `Registry`")
    execute(db, "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) "
                "VALUES (?, ?, ?, ?, ?, ?)", "InstallDir", HKLM, REMEMBERED_KEY, REMEMBERED_NAME,
            "[INSTALLDIR]", "ahora.exe")
    create_table(db, "AppSearch", "`Property` CHAR(72) NOT NULL, `Signature_` CHAR(72) NOT NULL "
                                  "PRIMARY KEY `Property`, `Signature_`")
    execute(db, "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES (?, ?)", "INSTALLDIR",
            "RememberedInstallDir")
    create_table(db, "RegLocator", "`Signature_` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, "
                                   "`Key` CHAR(255) NOT NULL, `Name` CHAR(255), `Type` SHORT "
                                   "PRIMARY KEY `Signature_`")
    locator = LOCATOR_DIRECTORY | (LOCATOR_64BIT if args.arch == "x64" else 0)
    execute(db, "INSERT INTO `RegLocator` (`Signature_`, `Root`, `Key`, `Name`, `Type`) "
                "VALUES (?, ?, ?, ?, ?)", "RememberedInstallDir", HKLM, REMEMBERED_KEY,
            REMEMBERED_NAME, locator)
    # The folder is chosen in the interface and used by the server: a secure property.
    (secure,) = rows(db, "SELECT `Value` FROM `Property` WHERE `Property` = "
                         "'SecureCustomProperties'")[0]
    execute(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = 'SecureCustomProperties'",
            ";".join(sorted(set(secure.split(";")) | {"INSTALLDIR"})))
    # Add/Remove Programs' install location: the folder once it is resolved.
    create_table(db, "CustomAction", "`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, "
                                     "`Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`")
    execute(db, "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                "VALUES (?, ?, ?, ?)", "SetARPINSTALLLOCATION", ACTION_SET_PROPERTY,
            "ARPINSTALLLOCATION", "[INSTALLDIR]")
    # One ahora a machine: the 64-bit program is the one for 64-bit Windows, so that the x86
    # package, whose program and folder would stand beside it, refuses to install there.
    if args.arch == "x86":
        execute(db, "INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)",
                "Installed OR NOT VersionNT64",
                f"This is ahora for 32-bit Windows. On 64-bit Windows, install "
                f"ahora-{args.version}-x64.msi.")

    # The standard actions at their standard places: the search before the folders are costed,
    # the removals before the files go, the writes after they come, the install location after
    # CostFinalize has resolved the folder.
    for table, action, sequence in (
            ("InstallUISequence", "AppSearch", 50), ("InstallExecuteSequence", "AppSearch", 50),
            ("InstallExecuteSequence", "SetARPINSTALLLOCATION", 1001),
            ("InstallExecuteSequence", "RemoveRegistryValues", 2600),
            ("InstallExecuteSequence", "RemoveEnvironmentStrings", 3300),
            ("InstallExecuteSequence", "WriteRegistryValues", 5000),
            ("InstallExecuteSequence", "WriteEnvironmentStrings", 5200)):
        if not rows(db, f"SELECT `Action` FROM `{table}` WHERE `Action` = '{action}'"):
            execute(db, f"INSERT INTO `{table}` (`Action`, `Sequence`) VALUES (?, ?)", action,
                    sequence)

    # ahora.exe is a versioned file, whose version Windows Installer compares when it replaces
    # it; a versioned file has no hash.
    execute(db, "UPDATE `File` SET `Version` = ?, `Language` = ? WHERE `File` = 'ahora.exe'",
            file_version(args.program), "1033")
    execute(db, "DELETE FROM `MsiFileHash` WHERE `File_` = 'ahora.exe'")

    # The tables that wixl made but left empty go, so that every table is one that the package
    # uses and _Validation describes.
    for (table,) in rows(db, "SELECT `Name` FROM `_Tables`"):
        if not rows(db, f"SELECT * FROM `{table}`"):
            execute(db, f"DROP TABLE `{table}`")
    execute(db, "CREATE TABLE `_Validation` (`Table` CHAR(32) NOT NULL, "
                "`Column` CHAR(32) NOT NULL, "
                "`Nullable` CHAR(4) NOT NULL, `MinValue` LONG, `MaxValue` LONG, "
                "`KeyTable` CHAR(255), `KeyColumn` SHORT, `Category` CHAR(32), `Set` CHAR(255), "
                "`Description` CHAR(255) PRIMARY KEY `Table`, `Column`)")
    validation = []
    for table, name, kind in rows(db, "SELECT `Table`, `Name`, `Type` FROM `_Columns`"):
        known = COLUMNS.get((table, name))
        if known is None:
            sys.exit(f"make_msi.py: no validation for the column {table}.{name}")
        category, key_table, key_column, low, high, choices = (known + (None,) * 6)[:6]
        nullable = "Y" if int(kind) & MSITYPE_NULLABLE else "N"
        validation.append((table, name, nullable, low, high, key_table, key_column, category,
                           choices, None))
    for row in validation:
        execute(db, "INSERT INTO `_Validation` (`Table`, `Column`, `Nullable`, `MinValue`, "
                    "`MaxValue`, `KeyTable`, `KeyColumn`, `Category`, `Set`, `Description`) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", *row)

    date_cabinet(db, args.work, args.epoch)
    summary = Libmsi.SummaryInfo.new(db, 64)
    filetime = (args.epoch + FILETIME_EPOCH) * 10**7
    summary.set_filetime(Libmsi.Property.CREATED_TM, filetime)
    summary.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
    summary.set_string(Libmsi.Property.UUID, package_code)
    summary.persist()


def main():
    parser = argparse.ArgumentParser()
    for option in ("out", "arch", "version", "contact", "site", "work", "wixl", "program"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("texts", nargs="*")
    args = parser.parse_args()
    if args.arch not in ("x64", "x86"):
        sys.exit(f"make_msi.py: --arch {args.arch}: x64 or x86")

    # The files staged under their installed names, each dated the source date.
    shutil.rmtree(args.work, ignore_errors=True)
    stage = os.path.join(args.work, "files")
    os.makedirs(stage)
    files = []
    digest = hashlib.sha256()
    for path, file in [(args.program, "ahora.exe")] + [(text, os.path.basename(text))
                                                      for text in args.texts]:
        staged = os.path.join(stage, file)
        shutil.copyfile(path, staged)
        os.utime(staged, (args.epoch, args.epoch))
        component = re.sub(r"[^A-Za-z0-9_.]", "_", file)
        files.append((component, file, f"files/{file}"))
        with open(staged, "rb") as data:
            digest.update(file.encode() + b"\0" + data.read())
    wxs = descriptor(args, files)
    package_code = code(f"package {hashlib.sha256(wxs.encode() + digest.digest()).hexdigest()}")

    wxs_path = os.path.join(args.work, "ahora.wxs")
    with open(wxs_path, "w", encoding="utf-8") as out:
        out.write(wxs)
    built = os.path.join(args.work, "ahora.msi")
    env = dict(os.environ, TZ="UTC", SOURCE_DATE_EPOCH=str(args.epoch))
    subprocess.run([args.wixl, "-a", args.arch, "-o", "ahora.msi", "ahora.wxs"], cwd=args.work,
                   env=env, check=True)
    db = Libmsi.Database.new(built, Libmsi.DbFlags.TRANSACT, None)
    finish(db, args, package_code)
    db.commit()
    del db
    os.replace(built, args.out)


if __name__ == "__main__":
    main()
