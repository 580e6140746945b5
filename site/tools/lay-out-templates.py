#!/usr/bin/env python3
"""Lays the site's page files out in the served folder without undoing the page editor's work.

    lay-out-templates.py <source folder> <served folder> <shipped copies folder>

A page file is copied when the served one is missing or still holds what was last shipped; one
the administrator changed stays as it is. The shipped copies are then brought up to date.
"""
import filecmp
import os
import shutil
import sys
import tempfile


def replace(source, target):
    folder = os.path.dirname(target)
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix='.kivo-page-')
    os.close(handle)
    shutil.copyfile(source, temporary)
    os.chmod(temporary, 0o644)
    os.replace(temporary, target)


def main(source_root, served_root, shipped_root):
    for folder, _, files in os.walk(source_root):
        relative = os.path.relpath(folder, source_root)
        for name in sorted(files):
            source = os.path.join(folder, name)
            served = os.path.normpath(os.path.join(served_root, relative, name))
            shipped = os.path.normpath(os.path.join(shipped_root, relative, name))
            # Without a shipped copy (a folder laid out before copies were kept) the file is renewed.
            untouched = not os.path.exists(shipped) or (
                os.path.isfile(served) and filecmp.cmp(served, shipped, shallow=False))
            if not os.path.lexists(served) or untouched:
                replace(source, served)
            replace(source, shipped)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
