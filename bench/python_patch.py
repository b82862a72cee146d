#!/usr/bin/env python3
"""Baseline: the edits of a Listing done the way a short script would, one
read of the whole file and one write of the whole file per PatchLine."""
import os
import re
import sys

PATCH_LINE = re.compile(rb"([^(]+)\((\d+)\): *(.*)")


def main():
    listing = sys.argv[1]
    directory = os.path.dirname(os.path.abspath(listing))
    with open(listing, "rb") as source:
        entries = source.read().split(b"\r\n")
    for entry in entries:
        match = PATCH_LINE.fullmatch(entry)
        if not match:
            continue
        name = match.group(1).replace(b"\\", b"/").decode()
        number = max(int(match.group(2)), 1)
        path = os.path.join(directory, name)
        with open(path, "rb") as target:
            lines = target.read().split(b"\n")
        lines[number - 1] = match.group(3) + b"\r"
        with open(path, "wb") as target:
            target.write(b"\n".join(lines))


if __name__ == "__main__":
    main()
