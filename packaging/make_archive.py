#!/usr/bin/env python3
"""Packs files into an archive that is the same on every machine: a zip, or a tar compressed by
gzip, by the archive's name.  Entries come in the order given, each dated the source date,
mode 755 (when its owner may run it) or 644, owned by root in a tar and by no one in a zip.

usage: make_archive.py ARCHIVE EPOCH FILE...
A FILE is PATH, stored under its own name, or NAME=PATH; folders that a NAME implies are stored
too.
"""
import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest time that a zip entry can carry


def entries(arguments):
    """(name in the archive, path, mode) for each FILE argument."""
    for argument in arguments:
        name, _, path = argument.rpartition("=")
        path_mode = os.stat(path).st_mode
        yield (name or os.path.basename(path), path,
               0o755 if path_mode & stat.S_IXUSR else 0o644)


def folders(names):
    """The folders that the names imply, each once, parents first."""
    seen = []
    for name in names:
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folder = "/".join(parts[:depth])
            if folder not in seen:
                seen.append(folder)
    return seen


def write_zip(out, epoch, files):
    date_time = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for name, path, mode in files:
            entry = zipfile.ZipInfo(name, date_time)
            entry.create_system = 3  # Unix, so that the mode is read
            entry.external_attr = (stat.S_IFREG | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(entry, data.read(), compresslevel=9)


def tar_bytes(epoch, files):
    stream = io.BytesIO()
    with tarfile.open(fileobj=stream, mode="w", format=tarfile.PAX_FORMAT) as archive:
        def entry(name, kind, mode, size=0):
            info = tarfile.TarInfo(name)
            info.type, info.mode, info.size, info.mtime = kind, mode, size, epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            return info
        for folder in folders(name for name, _, _ in files):
            archive.addfile(entry(folder, tarfile.DIRTYPE, 0o755))
        for name, path, mode in files:
            with open(path, "rb") as data:
                archive.addfile(entry(name, tarfile.REGTYPE, mode, os.path.getsize(path)), data)
    return stream.getvalue()


def write(out, kind, epoch, files):
    """Writes the archive of `files` to the path `out`, a zip or a .tar.gz as the name `kind`
    ends."""
    if kind.lower().endswith(".zip"):  # AHORA.ZIP too, as DOS names it
        write_zip(out, epoch, files)
    elif kind.endswith(".tar.gz"):
        with open(out, "wb") as archive:
            # gzip.compress writes no file name into its header, and mtime=0 no time.
            archive.write(gzip.compress(tar_bytes(epoch, files), compresslevel=9, mtime=0))
    else:
        sys.exit(f"{kind}: not a .zip or a .tar.gz")


def main():
    out, epoch, *arguments = sys.argv[1:]
    new = out + ".new"
    write(new, out, int(epoch), list(entries(arguments)))
    os.replace(new, out)


if __name__ == "__main__":
    main()
