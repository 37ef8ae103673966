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
    <Property Id="ARPCOMMENTS"
              Value="The local date and time in Spanish: ahora in a Command Prompt"/>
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
    ("AppSearch", "Signature_"):
        ("Identifier", "Signature;RegLocator;IniLocator;DrLocator;CompLocator", 1),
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
for name, known in (
        ("Dialog", ("Identifier",)), ("HCentering", (None, None, None, 0, 100)),
        ("VCentering", (None, None, None, 0, 100)), ("Width", (None, None, None, 0, 32767)),
        ("Height", (None, None, None, 0, 32767)),
        ("Attributes", (None, None, None, 0, 2147483647)), ("Title", ("Formatted",)),
        ("Control_First", ("Identifier", "Control", 2)),
        ("Control_Default", ("Identifier", "Control", 2)),
        ("Control_Cancel", ("Identifier", "Control", 2))):
    COLUMNS[("Dialog", name)] = known
for name, known in (
        ("Dialog_", ("Identifier", "Dialog", 1)), ("Control", ("Identifier",)),
        ("Type", ("Identifier",)), ("X", (None, None, None, 0, 32767)),
        ("Y", (None, None, None, 0, 32767)), ("Width", (None, None, None, 0, 32767)),
        ("Height", (None, None, None, 0, 32767)),
        ("Attributes", (None, None, None, 0, 2147483647)), ("Property", ("Identifier",)),
        ("Text", ("Formatted",)), ("Control_Next", ("Identifier", "Control", 2)),
        ("Help", ("Text",))):
    COLUMNS[("Control", name)] = known
for table, last, known in (("ControlEvent", "Ordering", (None, None, None, 0, 2147483647)),
                           ("EventMapping", "Attribute", ("Identifier",)),
                           ("ControlCondition", "Action",
                            (None, None, None, None, None, "Default;Disable;Enable;Hide;Show"))):
    COLUMNS[(table, "Dialog_")] = ("Identifier", "Dialog", 1)
    COLUMNS[(table, "Control_")] = ("Identifier", "Control", 2)
    COLUMNS[(table, last)] = known
COLUMNS[("ControlEvent", "Event")] = ("Formatted",)
COLUMNS[("ControlEvent", "Argument")] = ("Formatted",)
COLUMNS[("ControlEvent", "Condition")] = ("Condition",)
COLUMNS[("EventMapping", "Event")] = ("Identifier",)
COLUMNS[("ControlCondition", "Condition")] = ("Condition",)
COLUMNS[("ControlCondition", "Action")] = (None, None, None, None, None,
                                           "Default;Disable;Enable;Hide;Show")
for name, known in (("TextStyle", ("Identifier",)), ("FaceName", ("Text",)),
                    ("Size", (None, None, None, 0, 32767)),
                    ("Color", (None, None, None, 0, 16777215)),
                    ("StyleBits", (None, None, None, 0, 15))):
    COLUMNS[("TextStyle", name)] = known
COLUMNS[("CheckBox", "Property")] = ("Identifier",)
COLUMNS[("CheckBox", "Value")] = ("Formatted",)
MSITYPE_NULLABLE = 0x1000

# The setup's windows, after the standard set known as InstallDir: welcome, licence, folder,
# ready, progress, and the last page (installed, cancelled or failed), each of the standard size
# in dialog units, with Back, Next and Cancel at its foot; Cancel asks first.  A text's style is
# named in it ({\Title}); DefaultUIFont is the rest's.
WIDTH, HEIGHT = 370, 270
VISIBLE, ENABLED, SUNKEN, PROGRESS95 = 1, 2, 4, 65536
MODAL = 2
BUTTON = VISIBLE | ENABLED
TITLE = "[ProductName] [ProductVersion] Setup"


def buttons(back, next_, next_text="&Next >", cancel="Cancel"):
    """The foot of a page: (control, type, x, y, width, height, attributes, property, text)."""
    return [("Line", "Line", 0, 234, WIDTH, 0, VISIBLE, None, None),
            ("Back", "PushButton", 180, 243, 56, 17, BUTTON if back else VISIBLE, None, "< &Back"),
            ("Next", "PushButton", 236, 243, 56, 17, BUTTON if next_ else VISIBLE, None,
             next_text),
            ("Cancel", "PushButton", 304, 243, 56, 17, BUTTON, None, cancel)]


def heading(title, text, text_height=60):
    return [("Title", "Text", 20, 15, 330, 20, BUTTON, None, "{\\Title}" + title),
            ("Description", "Text", 20, 45, 330, text_height, BUTTON, None, text)]


def rtf(text):
    """`text`, paragraphs parted by empty lines, as the RTF that a ScrollableText control shows."""
    body = text.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}")
    paragraphs = [" ".join(part.split()) for part in body.replace("\r\n", "\n").split("\n\n")]
    return ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 " +
            "\\par\\par ".join(part for part in paragraphs if part) + "}")


def last_page(name, title, text, result):
    """A page that ends the setup: Finish ends it with `result` (EndDialog's Return or Exit);
    there is nothing left to cancel."""
    return (name, WIDTH, HEIGHT, VISIBLE | MODAL,
            heading(title, text) + buttons(False, True, "&Finish")[:3] +
            [("Cancel", "PushButton", 304, 243, 56, 17, VISIBLE, None, "Cancel")],
            "Next", "Next", [("Next", "EndDialog", result, "1")], [])


def dialogs(licence):
    """(dialog, width, height, attributes, controls in tab order, default, cancel, events,
    conditions): events are (control, event, argument, condition) in their order."""
    cancel = ("Cancel", "SpawnDialog", "CancelDlg", "1")
    return [
        ("WelcomeDlg", WIDTH, HEIGHT, VISIBLE | MODAL,
         heading("Welcome to the setup of ahora [ProductVersion]",
                 "ahora tells the local date and time in Spanish. This setup installs it and puts "
                 "its folder at the end of the system PATH, so that it runs by name in any new "
                 "Command Prompt.", 30) +
         [("Choice", "Text", 20, 80, 330, 20, BUTTON, None,
           "Choose Next to go on, or Cancel to leave without installing anything.")] +
         buttons(False, True),
         "Next", "Cancel", [("Next", "NewDialog", "LicenseDlg", "1"), cancel], []),
        ("LicenseDlg", WIDTH, HEIGHT, VISIBLE | MODAL,
         heading("Licence", "ahora is free software under the MIT licence:", 15) +
         [("Licence", "ScrollableText", 20, 62, 330, 140, VISIBLE | ENABLED | SUNKEN, None,
           rtf(licence)),
          ("Accept", "CheckBox", 20, 208, 330, 18, BUTTON, "LicenseAccepted",
           "I &accept the terms of the licence")] + buttons(True, True),
         "Next", "Cancel",
         [("Back", "NewDialog", "WelcomeDlg", "1"),
          ("Next", "NewDialog", "FolderDlg", 'LicenseAccepted = "1"'), cancel],
         [("Next", "Disable", 'LicenseAccepted <> "1"'),
          ("Next", "Enable", 'LicenseAccepted = "1"')]),
        ("FolderDlg", WIDTH, HEIGHT, VISIBLE | MODAL,
         heading("Folder", "ahora goes into this folder, which is put at the end of the system "
                           "PATH. Type another folder to install it there; the next version "
                           "replaces it where it is.", 40) +
         [("Folder", "PathEdit", 20, 95, 330, 18, VISIBLE | ENABLED | SUNKEN, "INSTALLDIR",
           None)] + buttons(True, True),
         "Next", "Cancel",
         [("Back", "NewDialog", "LicenseDlg", "1"), ("Next", "SetTargetPath", "INSTALLDIR", "1"),
          ("Next", "NewDialog", "ReadyDlg", "1"), cancel], []),
        ("ReadyDlg", WIDTH, HEIGHT, VISIBLE | MODAL,
         heading("Ready to install",
                 "Choose Install to put ahora into [INSTALLDIR] and that folder at the end of the "
                 "system PATH, or Back to change the folder.") + buttons(True, True, "&Install"),
         "Next", "Cancel",
         [("Back", "NewDialog", "FolderDlg", "1"), ("Next", "EndDialog", "Return", "1"), cancel],
         []),
        ("ProgressDlg", WIDTH, HEIGHT, VISIBLE,
         heading("Installing ahora [ProductVersion]", "Please wait while ahora is installed.", 20) +
         [("ActionText", "Text", 20, 80, 330, 15, BUTTON, None, None),
          ("Progress", "ProgressBar", 20, 100, 330, 12, VISIBLE | PROGRESS95, None, None)] +
         buttons(False, False),
         "Cancel", "Cancel", [cancel], []),
        last_page("ExitDlg", "ahora [ProductVersion] is installed",
                  "ahora is in [INSTALLDIR], at the end of the system PATH. Open a new Command "
                  "Prompt and type ahora: it tells the date and time.", "Return"),
        last_page("UserExitDlg", "ahora was not installed",
                  "The setup was cancelled, and nothing was changed on this computer.", "Exit"),
        last_page("FatalErrorDlg", "ahora was not installed",
                  "An error ended the setup before ahora was installed, and nothing was "
                  "changed on this computer.", "Exit"),
        ("CancelDlg", 260, 85, VISIBLE | MODAL,
         [("Question", "Text", 15, 15, 230, 30, BUTTON, None,
           "Do you want to leave the setup of ahora? Nothing has been installed."),
          ("No", "PushButton", 132, 57, 56, 17, BUTTON, None, "&No"),
          ("Yes", "PushButton", 72, 57, 56, 17, BUTTON, None, "&Yes")],
         "No", "No", [("No", "EndDialog", "Return", "1"), ("Yes", "EndDialog", "Exit", "1")], []),
    ]


# Which of a dialog's controls take the focus, and so stand in its tab order, which starts at
# the default button: Return presses it.
FOCUSABLE = {"PushButton", "CheckBox", "PathEdit", "ScrollableText"}


def add_ui(db, licence):
    """The setup's windows and their InstallUISequence, for the full interface; /qb and /qn show
    none of them."""
    create_table(db, "Dialog", "`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, "
                               "`VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, "
                               "`Height` SHORT NOT NULL, `Attributes` LONG, "
                               "`Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, "
                               "`Control_Default` CHAR(50), `Control_Cancel` CHAR(50) "
                               "PRIMARY KEY `Dialog`")
    create_table(db, "Control", "`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, "
                                "`Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, "
                                "`Width` SHORT NOT NULL, `Height` SHORT NOT NULL, "
                                "`Attributes` LONG, `Property` CHAR(72), "
                                "`Text` CHAR(0) LOCALIZABLE, `Control_Next` CHAR(50), "
                                "`Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`")
    create_table(db, "ControlEvent", "`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, "
                                     "`Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, "
                                     "`Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
                                     "`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`")
    create_table(db, "ControlCondition", "`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT "
                                         "NULL, `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) "
                                         "NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, "
                                         "`Condition`")
    create_table(db, "EventMapping", "`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, "
                                     "`Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL "
                                     "PRIMARY KEY `Dialog_`, `Control_`, `Event`")
    create_table(db, "TextStyle", "`TextStyle` CHAR(72) NOT NULL, `FaceName` CHAR(32) NOT NULL, "
                                  "`Size` SHORT NOT NULL, `Color` LONG, `StyleBits` SHORT "
                                  "PRIMARY KEY `TextStyle`")
    create_table(db, "CheckBox", "`Property` CHAR(72) NOT NULL, `Value` CHAR(64) "
                                 "PRIMARY KEY `Property`")
    for style, face, size, bits in (("Normal", "Tahoma", 8, 0), ("Title", "Tahoma", 9, 1)):
        execute(db, "INSERT INTO `TextStyle` (`TextStyle`, `FaceName`, `Size`, `StyleBits`) "
                    "VALUES (?, ?, ?, ?)", style, face, size, bits)
    execute(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", "DefaultUIFont",
            "Normal")
    execute(db, "INSERT INTO `CheckBox` (`Property`, `Value`) VALUES (?, ?)", "LicenseAccepted",
            "1")
    for dialog, width, height, attributes, controls, default, cancel, events, conditions in \
            dialogs(licence):
        focusable = [control[0] for control in controls if control[1] in FOCUSABLE]
        first = focusable.index(default)
        focusable = focusable[first:] + focusable[:first]
        following = dict(zip(focusable, focusable[1:] + focusable[:1]))
        execute(db, "INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, "
                    "`Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, "
                    "`Control_Cancel`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", dialog, 50, 50,
                width, height, attributes, TITLE, focusable[0], default, cancel)
        for name, kind, x, y, w, h, control_attributes, prop, text in controls:
            execute(db, "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, "
                        "`Height`, `Attributes`, `Property`, `Text`, `Control_Next`) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", dialog, name, kind, x, y, w,
                    h, control_attributes, prop, text, following.get(name))
        for ordering, (control, event, argument, condition) in enumerate(events, 1):
            execute(db, "INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, "
                        "`Condition`, `Ordering`) VALUES (?, ?, ?, ?, ?, ?)", dialog, control,
                    event, argument, condition, ordering)
        for control, action, condition in conditions:
            execute(db, "INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, "
                        "`Condition`) VALUES (?, ?, ?, ?)", dialog, control, action, condition)
    for control, event, attribute in (("ActionText", "ActionText", "Text"),
                                      ("Progress", "SetProgress", "Progress")):
        execute(db, "INSERT INTO `EventMapping` (`Dialog_`, `Control_`, `Event`, `Attribute`) "
                    "VALUES (?, ?, ?, ?)", "ProgressDlg", control, event, attribute)
    # The whole sequence, whatever wixl wrote there (0.101 the standard actions, later versions
    # none where the descriptor has no interface): the standard actions, the first page after
    # the costing, the progress while ExecuteAction runs, and the last pages where the sequence
    # ends: in success (-1), cancelled (-2), failed (-3).
    if rows(db, "SELECT `Name` FROM `_Tables` WHERE `Name` = 'InstallUISequence'"):
        execute(db, "DROP TABLE `InstallUISequence`")
    execute(db, "CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, "
                "`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)")
    for action, condition, sequence in (
            ("FindRelatedProducts", None, 25), ("AppSearch", None, 50),
            ("LaunchConditions", None, 100), ("ValidateProductID", None, 700),
            ("CostInitialize", None, 800), ("FileCost", None, 900), ("CostFinalize", None, 1000),
            ("MigrateFeatureStates", None, 1200), ("WelcomeDlg", "NOT Installed", 1297),
            ("ProgressDlg", None, 1299), ("ExecuteAction", None, 1300), ("ExitDlg", None, -1),
            ("UserExitDlg", None, -2), ("FatalErrorDlg", None, -3)):
        execute(db, "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) "
                    "VALUES (?, ?, ?)", action, condition, sequence)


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
    # wixl 0.106 makes the table, empty, and may schedule the actions; 0.101 does neither.  0.106
    # names the variable in 64 characters, Windows Installer in 255: the table is this script's,
    # whatever wixl made.
    if rows(db, "SELECT `Name` FROM `_Tables` WHERE `Name` = 'Environment'"):
        execute(db, "DROP TABLE `Environment`")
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
                                 "`Key` CHAR(255) NOT NULL LOCALIZABLE, "
                                 "`Name` CHAR(255) LOCALIZABLE, `Value` CHAR(0) LOCALIZABLE, "
                                 "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Registry`")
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
            ("InstallExecuteSequence", "AppSearch", 50),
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

    licences = [text for text in args.texts if os.path.basename(text) == "LICENSE.TXT"]
    if not licences:
        sys.exit("make_msi.py: no LICENSE.TXT among the texts, for the licence page")
    with open(licences[0], encoding="ascii") as licence:
        add_ui(db, licence.read())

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


# The summary's properties that wixl writes and the rebuilt database keeps, by their types.
SUMMARY_STRINGS = ("TITLE", "SUBJECT", "AUTHOR", "KEYWORDS", "COMMENTS", "TEMPLATE")
SUMMARY_INTEGERS = ("CODEPAGE", "VERSION", "SOURCE", "SECURITY")


def rebuild(built, out, work, epoch, package_code):
    """The finished database `built` written again as a new one, `out`: each table exported and
    imported again, its rows sorted, the tables in the order of their names, the cabinet, and
    the summary from the source date.  What wixl's version leaves in the order of its rows, its
    strings and its tables (Debian 12's 0.101 and 13's 0.106 differ in all three) is then gone:
    the same tables give the same bytes."""
    db = Libmsi.Database.new(built, Libmsi.DbFlags.READONLY, None)
    folder = os.path.join(work, "tables")
    os.makedirs(folder)
    tables = sorted(name for (name,) in rows(db, "SELECT `Name` FROM `_Tables`"))
    for table in tables:
        path = os.path.join(folder, f"{table}.idt")
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        db.export(table, descriptor)
        os.close(descriptor)
        # An exported table: its columns' names, their types, its name and keys, then its rows.
        with open(path, "rb") as exported:
            lines = exported.read().split(b"\r\n")
        head, body = lines[:3], sorted(line for line in lines[3:] if line)
        with open(path, "wb") as sorted_table:
            sorted_table.write(b"".join(line + b"\r\n" for line in head + body))
    query = Libmsi.Query.new(db, "SELECT `Data` FROM `_Streams` WHERE `Name` = 'ahora.cab'")
    query.execute(None)
    stream = query.fetch().get_stream(1)
    cabinet = os.path.join(work, "rebuilt.cab")
    with open(cabinet, "wb") as data:
        while chunk := stream.read_bytes(65536, None).get_data():
            data.write(chunk)
    old = Libmsi.SummaryInfo.new(db, 0)
    strings = {name: old.get_string(getattr(Libmsi.Property, name)) for name in SUMMARY_STRINGS}
    integers = {name: old.get_int(getattr(Libmsi.Property, name)) for name in SUMMARY_INTEGERS}
    del query, stream, old, db

    new = os.path.join(work, "rebuilt.msi")
    db = Libmsi.Database.new(new, Libmsi.DbFlags.CREATE, None)
    for table in tables:
        if table != "_Validation":
            db.import_(os.path.join(folder, f"{table}.idt"))
    db.import_(os.path.join(folder, "_Validation.idt"))
    record = Libmsi.Record.new(2)
    record.set_string(1, "ahora.cab")
    record.load_stream(2, cabinet)
    Libmsi.Query.new(db, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)").execute(record)
    summary = Libmsi.SummaryInfo.new(db, 64)
    for name, value in strings.items():
        summary.set_string(getattr(Libmsi.Property, name), value)
    for name, value in integers.items():
        summary.set_int(getattr(Libmsi.Property, name), value)
    summary.set_string(Libmsi.Property.APPNAME, "msitools")
    filetime = (epoch + FILETIME_EPOCH) * 10**7
    summary.set_filetime(Libmsi.Property.CREATED_TM, filetime)
    summary.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
    summary.set_string(Libmsi.Property.UUID, package_code)
    summary.persist()
    db.commit()
    del summary, db
    os.replace(new, out)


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
    rebuild(built, args.out, args.work, args.epoch, package_code)


if __name__ == "__main__":
    main()
