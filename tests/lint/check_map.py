#!/usr/bin/env python3
"""HACKING.md's map of the tree names every file of the tree, and nothing that is not there.

The map is the first code block after the heading "## The tree": one entry a line, its path first
(up to two spaces or the line's end), indented two columns a level below the folder (a path ending
in "/") that holds it; a line indented 20 columns or more goes on with the entry before it.  An
entry names a file, a glob of files (`*` within one folder), or a folder: one with entries beneath
it holds only what they name, one without holds every file under it.  The tree's files are those
of the source release: git's tracked files in a checkout.

usage: check_map.py SOURCE-DIR
"""
import fnmatch
import os
import re
import sys

SOURCE = sys.argv[1]
sys.path.insert(0, os.path.join(SOURCE, "packaging"))
from harness import Checks  # noqa: E402
from make_source_archive import source_files  # noqa: E402  (the release's list of files)

CONTINUATION = 20  # a line indented this far or more continues the entry before it


def entries(hacking):
    """The map's entries as (full path, is a leaf folder), in order; exits on a malformed map."""
    block = re.search(r"^## The tree\n(?:.*\n)*?```\n((?:.*\n)*?)```\n", hacking, re.MULTILINE)
    if block is None:
        sys.exit("FAIL HACKING.md has no code block after '## The tree'")
    found, parents = [], []  # parents: (indentation, folder path)
    for line in block[1].splitlines():
        indent = len(line) - len(line.lstrip(" "))
        if not line.strip() or indent >= CONTINUATION:
            continue
        if indent % 2:
            sys.exit(f"FAIL HACKING.md's map: an entry indented by an odd number of columns: "
                     f"{line!r}")
        path = re.split(r"  +", line.strip(), maxsplit=1)[0]
        while parents and parents[-1][0] >= indent:
            parents.pop()
        if indent and (not parents or parents[-1][0] != indent - 2):
            sys.exit(f"FAIL HACKING.md's map: an entry under no folder: {line!r}")
        full = (parents[-1][1] if parents else "") + path
        found.append(full)
        if path.endswith("/"):
            parents.append((indent, full))
    folders_with_entries = {os.path.dirname(entry.rstrip("/")) + "/" for entry in found}
    return [(entry, entry.endswith("/") and entry not in folders_with_entries) for entry in found]


def names(entry, leaf_folder, name):
    """Whether the map's entry names the file `name`."""
    if leaf_folder:
        return name.startswith(entry)
    if entry.endswith("/"):
        return False
    parts, pattern = name.split("/"), entry.split("/")
    return len(parts) == len(pattern) and all(map(fnmatch.fnmatchcase, parts, pattern))


def main():
    checks = Checks("map")
    with open(os.path.join(SOURCE, "HACKING.md"), encoding="utf-8") as text:
        mapped = entries(text.read())
    files = source_files(SOURCE)
    for name in files:
        checks.expect(f"HACKING.md's map has no line for {name}",
                      any(names(entry, leaf, name) for entry, leaf in mapped))
    for entry, leaf in mapped:
        if leaf or not entry.endswith("/"):
            checks.expect(f"HACKING.md's map names {entry}, which no file of the tree is",
                          any(names(entry, leaf, name) for name in files))
    checks.finish()


if __name__ == "__main__":
    main()
