#!/usr/bin/env python3
"""Packs the source tree as make_archive.py packs any files, into a zip (the FreeDOS package's
SOURCES.ZIP) or a .tar.gz (the source release): its tracked files, by name, each dated the source
date, under a top folder when one is given.  In a git checkout of its own these are the files that
git tracks; in a tree without its history (an unpacked release, a copy) they are every file but
the build folder, git's own, Python's caches and any CMake build tree (a folder that holds
CMakeCache.txt, wherever a build was configured), which is the same list for a tree as committed.

The archive is written only when its bytes change, so that what is made from it is not made again.

usage: make_source_archive.py SOURCE-DIR ARCHIVE EPOCH [TOP]
       make_source_archive.py --list SOURCE-DIR   (the names, one a line, as the walk finds them)
"""
import os
import subprocess
import sys

from make_archive import entries, write

# What a tree holds beside its sources: the folders that .gitignore and git keep out.
TOP_LEVEL_SKIPPED = {"build", ".git"}
SKIPPED_ANYWHERE = {"__pycache__"}


def tracked(source):
    """The files that git tracks in `source`, or None when `source` is not the top of a checkout."""
    try:
        top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=source, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        names = subprocess.run(["git", "ls-files", "-z"], cwd=source, check=True,
                               stdout=subprocess.PIPE, text=True).stdout.split("\0")
    except (OSError, subprocess.CalledProcessError):
        return None
    if os.path.realpath(top.stdout.strip()) != os.path.realpath(source):
        return None
    # A file deleted but not yet committed is not in the tree to be zipped.
    return [name for name in names if name and os.path.isfile(os.path.join(source, name))]


def walked(source):
    """Every file of `source` but those in the skipped folders."""
    names = []
    for folder, subfolders, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        subfolders[:] = [name for name in subfolders if name not in SKIPPED_ANYWHERE
                         and not (relative == "." and name in TOP_LEVEL_SKIPPED)
                         and not os.path.exists(os.path.join(folder, name, "CMakeCache.txt"))]
        names += [os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")
                  for name in files if not (relative == "." and name in TOP_LEVEL_SKIPPED)]
    return names


def source_files(source):
    """The tree's files in the archive's order: by name, as bytes compare."""
    names = tracked(source)
    return sorted(walked(source) if names is None else names, key=lambda name: name.encode())


def main():
    if sys.argv[1] == "--list":
        print("\n".join(sorted(walked(sys.argv[2]), key=lambda name: name.encode())))
        return
    source, out, epoch = sys.argv[1:4]
    top = sys.argv[4] + "/" if len(sys.argv) > 4 else ""
    files = entries(f"{top}{name}={os.path.join(source, name)}" for name in source_files(source))
    new = out + ".new"
    write(new, out, int(epoch), list(files))
    with open(new, "rb") as made:
        data = made.read()
    if os.path.exists(out):
        with open(out, "rb") as old:
            if old.read() == data:
                os.remove(new)
                return
    os.replace(new, out)


if __name__ == "__main__":
    main()
