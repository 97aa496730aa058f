#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Writes a release archive that records nothing of who made it or where.

    zor4-archive.py ARCHIVE FOLDER TOP

ARCHIVE (.tar.gz or .zip) gets the files and symbolic links under FOLDER/TOP as
TOP/..., sorted by name. Every entry has owner and group 0 with no names (the ZIP no
uid/gid extra field), mode 0755 when its owner may run it and 0644 otherwise, and
the time SOURCE_DATE_EPOCH (else the file's own); the gzip header holds no name and
that time. So two builds of one commit give the same bytes whoever runs them, in any
folder, under any umask.
"""

import gzip
import os
import stat
import sys
import tarfile
import time
import zipfile


def entries(folder, top):
    found = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(folder, top)):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            if os.path.islink(path) or os.path.isfile(path):
                found.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    return sorted(found)


def mode_of(path):
    return 0o755 if os.lstat(path).st_mode & stat.S_IXUSR else 0o644


def write_tar_gz(archive, folder, names, epoch):
    with open(archive, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch or 0) as gz, \
            tarfile.open(fileobj=gz, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name in names:
            path = os.path.join(folder, name)
            info = tar.gettarinfo(path, arcname=name)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.mtime = epoch if epoch is not None else int(os.lstat(path).st_mtime)
            if info.issym():
                info.mode = 0o777
                tar.addfile(info)
            else:
                info.mode = mode_of(path)
                with open(path, "rb") as f:
                    tar.addfile(info, f)


def write_zip(archive, folder, names, epoch):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            path = os.path.join(folder, name)
            when = epoch if epoch is not None else int(os.lstat(path).st_mtime)
            # ZIP keeps no time before 1980.
            info = zipfile.ZipInfo(name, date_time=time.gmtime(max(when, 315532800))[:6])
            info.create_system = 3  # Unix, so that the modes below are read
            info.compress_type = zipfile.ZIP_DEFLATED
            if os.path.islink(path):
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(info, os.readlink(path))
            else:
                info.external_attr = (stat.S_IFREG | mode_of(path)) << 16
                with open(path, "rb") as f:
                    z.writestr(info, f.read())


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    archive, folder, top = sys.argv[1:]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    epoch = int(epoch) if epoch else None
    names = entries(folder, top)
    if archive.endswith(".zip"):
        write_zip(archive, folder, names, epoch)
    elif archive.endswith(".tar.gz"):
        write_tar_gz(archive, folder, names, epoch)
    else:
        sys.exit(f"zor4-archive.py: no format for {archive}")


if __name__ == "__main__":
    main()
