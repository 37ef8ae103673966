#!/usr/bin/env python3
"""Packs files into a zip that is the same on every machine: entries in the order given, under
their own names, each dated the source date (UTC), mode 755 or 644, and no owner.

usage: make_zip.py ZIP EPOCH FILE...
"""
import os
import stat
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest time that a zip entry can carry

out, epoch, *files = sys.argv[1:]
date_time = time.gmtime(max(int(epoch), ZIP_EPOCH))[:6]
with zipfile.ZipFile(out + ".new", "w") as archive:
    for path in files:
        entry = zipfile.ZipInfo(os.path.basename(path), date_time)
        entry.create_system = 3  # Unix, so that the mode below is read
        mode = 0o755 if os.stat(path).st_mode & stat.S_IXUSR else 0o644
        entry.external_attr = (stat.S_IFREG | mode) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as data:
            archive.writestr(entry, data.read(), compresslevel=9)
os.replace(out + ".new", out)
