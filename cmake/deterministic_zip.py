#!/usr/bin/env python3
"""Writes a ZIP archive whose bytes depend only on the files' contents and names.

Every entry carries the same time, fixed permissions and no extra fields (no
access or change times, no owner), and entries are sorted by name, each file
after the folders that hold it. Two runs on the same files give the same bytes,
whatever the files' own times, owners or the order they were named in.
"""

import argparse
import os
import sys
import time
import zipfile

# The earliest time a ZIP entry can hold.
DOS_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC
DOS_LAST = 4354819199  # 2107-12-31 23:59:59 UTC


def entry_time(epoch):
    # ZIP times have two-second steps and no zone: UTC, rounded down.
    clamped = min(max(epoch, DOS_EPOCH), DOS_LAST)
    return time.gmtime(clamped - clamped % 2)[:6]


def parse_member(text):
    name, sep, path = text.partition("=")
    name = name.replace("\\", "/")
    parts = name.split("/")
    if not sep or not path or not name or name.startswith("/") or any(p in ("", ".", "..") for p in parts):
        raise ValueError(f"'{text}' is not NAME=FILE with NAME a relative path inside the archive")
    return name, path


def members_with_folders(members):
    entries = {}
    for name, path in members:
        if name in entries:
            raise ValueError(f"'{name}' is named twice")
        entries[name] = path
    folders = set()
    for name in entries:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]) + "/")
    for folder in folders:
        if folder[:-1] in entries:
            raise ValueError(f"'{folder[:-1]}' is both a file and a folder")
        entries[folder] = None
    return sorted(entries.items())


def write_zip(archive, entries, when):
    partial = archive + ".partial"
    try:
        with zipfile.ZipFile(partial, "w") as zf:
            for name, path in entries:
                info = zipfile.ZipInfo(name, date_time=when)
                info.create_system = 3  # Unix, so that the modes below are read
                if path is None:
                    info.external_attr = (0o40755 << 16) | 0x10
                    zf.writestr(info, b"")
                else:
                    with open(path, "rb") as f:
                        data = f.read()
                    info.external_attr = 0o100644 << 16
                    info.compress_type = zipfile.ZIP_DEFLATED
                    zf.writestr(info, data, compresslevel=9)
        os.replace(partial, archive)
    except BaseException:
        try:
            os.remove(partial)
        except OSError:
            pass
        raise


def main(argv):
    parser = argparse.ArgumentParser(
        prog="deterministic_zip.py",
        description=__doc__.strip().splitlines()[0],
        epilog="example: deterministic_zip.py --epoch 1766448000 out.zip F4SE/Plugins/QorVantory.dll=build/QorVantory.dll README.md=README.md",
    )
    parser.add_argument("--epoch", type=int, default=DOS_EPOCH,
                        help="the entries' time in seconds since 1970 UTC (default: 1980-01-01, the earliest a ZIP holds)")
    parser.add_argument("archive", help="the ZIP file to write; replaced only once it is complete")
    parser.add_argument("members", nargs="+", metavar="NAME=FILE",
                        help="FILE stored as NAME, a path with / inside the archive")
    args = parser.parse_args(argv)
    try:
        entries = members_with_folders([parse_member(m) for m in args.members])
        write_zip(args.archive, entries, entry_time(args.epoch))
    except (ValueError, OSError) as e:
        print(f"deterministic_zip.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
