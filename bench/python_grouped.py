#!/usr/bin/env python3
"""Contender: the edits of a Listing done the way a careful script would,
each file's edits gathered first, in Listing order, then one read and one
write of each file. The texts get the CR that the tool's TEXT carries."""
import os
import re
import sys

PATCH_LINE = re.compile(rb"([^(]+)\((\d+)\): *(.*)")


def main():
    listing = sys.argv[1]
    directory = os.path.dirname(os.path.abspath(listing))
    with open(listing, "rb") as source:
        entries = source.read().split(b"\r\n")
    edits = {}
    for entry in entries:
        match = PATCH_LINE.fullmatch(entry)
        if match:
            name = match.group(1).replace(b"\\", b"/").decode()
            edits.setdefault(name, []).append((max(int(match.group(2)), 1), match.group(3)))
    for name, changes in edits.items():
        path = os.path.join(directory, name)
        with open(path, "rb") as target:
            lines = target.read().split(b"\n")
        for number, text in changes:
            lines[number - 1] = text + b"\r"
        with open(path, "wb") as target:
            target.write(b"\n".join(lines))


if __name__ == "__main__":
    main()
