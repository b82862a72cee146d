#!/usr/bin/env python3
"""Writes a synthetic patch workload: target files with CR LF lines under
DIR/src and a Listing DIR/hits.txt of NAME(NUMBER): TEXT lines naming them.

  make_workload.py DIR many   200 files of 2,000 lines, 20,000 PatchLines
  make_workload.py DIR large  one 50 MB file, 100 PatchLines

The same seed gives the same bytes. Every line number is within its file and
every text is plain ASCII without '/', '\\' or '&', so that a sed
substitution and a Python rewrite make exactly the edits the tool makes.
"""
import os
import random
import sys

WORDS = ["count", "total", "index", "value", "limit", "width", "start", "next", "size", "flag"]


def source_line(rng, file_number, line_number):
    word = rng.choice(WORDS)
    return "    int %s_%d = %d; (line %d of file %d)\r\n" % (
        word, line_number, rng.randrange(100000), line_number, file_number)


def new_text(rng, serial):
    word = rng.choice(WORDS)
    return "%s_%d += %d; (edit %d)" % (word, rng.randrange(1000), rng.randrange(100000), serial)


def write_target(path, rng, file_number, line_count):
    with open(path, "w", newline="") as target:
        for line_number in range(1, line_count + 1):
            target.write(source_line(rng, file_number, line_number))


def write_listing(path, rng, edits):
    with open(path, "w", newline="") as listing:
        for serial, (name, line_number) in enumerate(edits):
            listing.write("%s(%d): %s\r\n" % (name, line_number, new_text(rng, serial)))


def many(directory, rng):
    files, lines, patch_lines = 200, 2000, 20000
    for number in range(files):
        write_target(os.path.join(directory, "src", "f%03d.c" % number), rng, number, lines)
    edits = [("src\\f%03d.c" % rng.randrange(files), rng.randint(1, lines))
             for _ in range(patch_lines)]
    write_listing(os.path.join(directory, "hits.txt"), rng, edits)


def large(directory, rng):
    target = os.path.join(directory, "src", "big.c")
    line_count = 0
    with open(target, "w", newline="") as out:
        written = 0
        while written < 50 * 1000 * 1000:
            line_count += 1
            line = source_line(rng, 0, line_count)
            out.write(line)
            written += len(line)
    edits = [("src\\big.c", rng.randint(1, line_count)) for _ in range(100)]
    write_listing(os.path.join(directory, "hits.txt"), rng, edits)


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("many", "large"):
        sys.exit("usage: make_workload.py DIR many|large")
    directory, variant = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(directory, "src"), exist_ok=True)
    rng = random.Random(20261222)
    (many if variant == "many" else large)(directory, rng)


if __name__ == "__main__":
    main()
