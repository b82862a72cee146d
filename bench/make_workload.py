#!/usr/bin/env python3
"""Writes a synthetic patch workload: target files with CR LF lines under
DIR/src and a Listing DIR/hits.txt of NAME(NUMBER): TEXT lines naming them.

  make_workload.py DIR many      200 files of 2,000 lines, 20,000 PatchLines,
                                each naming a file at random
  make_workload.py DIR grouped   the same files, 100 PatchLines per file, each
                                file's together and its lines ascending, as a
                                search tool lists its hits
  make_workload.py DIR million   1,000 files of 1,000 lines, every line edited
                                once: 1,000,000 PatchLines, each file's together
                                and its lines ascending
  make_workload.py DIR shuffled  the same targets and edits, the Listing shuffled
  make_workload.py DIR small     100,000 files of 20 lines in folders of 1,000,
                                one PatchLine each, in file order
  make_workload.py DIR smallshuffled  the same, the Listing shuffled
  make_workload.py DIR tenmillion  10,000 files of 1,000 lines, every line
                                edited once, each file's together
  make_workload.py DIR tenshuffled  the same, the Listing shuffled
  make_workload.py DIR large     one 50 MB file, 100 PatchLines
  make_workload.py DIR huge      one 1 GB file, one PatchLine naming its middle line
  make_workload.py DIR longline  one PatchLine whose text runs 16 MiB
  make_workload.py DIR shortlines  the same bytes in lines of 8,000 bytes

$PATCH_BENCH_SCALE (default 1) scales the number of files of small,
smallshuffled, tenmillion and tenshuffled (0.1: 10,000 small files, one
million lines). The same seed gives the same bytes. Every line number is within its file and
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


FILES, LINES, PATCH_LINES = 200, 2000, 20000


def write_targets(directory, rng):
    for number in range(FILES):
        write_target(os.path.join(directory, "src", "f%03d.c" % number), rng, number, LINES)


def many(directory, rng):
    write_targets(directory, rng)
    edits = [("src\\f%03d.c" % rng.randrange(FILES), rng.randint(1, LINES))
             for _ in range(PATCH_LINES)]
    write_listing(os.path.join(directory, "hits.txt"), rng, edits)


def grouped(directory, rng):
    write_targets(directory, rng)
    per_file = PATCH_LINES // FILES
    edits = [("src\\f%03d.c" % number, line)
             for number in range(FILES)
             for line in sorted(rng.sample(range(1, LINES + 1), per_file))]
    write_listing(os.path.join(directory, "hits.txt"), rng, edits)


MILLION_FILES, MILLION_LINES = 1000, 1000


def million(directory, rng, shuffled):
    for number in range(MILLION_FILES):
        write_target(os.path.join(directory, "src", "f%04d.c" % number), rng, number,
                     MILLION_LINES)
    write_edits(directory, rng, [("src\\f%04d.c" % number, line)
                                 for number in range(MILLION_FILES)
                                 for line in range(1, MILLION_LINES + 1)], shuffled)


def write_edits(directory, rng, edits, shuffled):
    """edits: (name, line) pairs in file order, each given its text first."""
    edits = [(name, line, new_text(rng, serial)) for serial, (name, line) in enumerate(edits)]
    if shuffled:
        rng.shuffle(edits)
    with open(os.path.join(directory, "hits.txt"), "w", newline="") as listing:
        for name, line_number, text in edits:
            listing.write("%s(%d): %s\r\n" % (name, line_number, text))


def scaled(count):
    return max(1, int(count * float(os.environ.get("PATCH_BENCH_SCALE", "1"))))


SMALL_FILES, SMALL_LINES, SMALL_FOLDER = 100000, 20, 1000


def small(directory, rng, shuffled):
    edits = []
    for number in range(scaled(SMALL_FILES)):
        folder = "d%03d" % (number // SMALL_FOLDER)
        if number % SMALL_FOLDER == 0:
            os.makedirs(os.path.join(directory, "src", folder))
        name = "f%05d.c" % number
        write_target(os.path.join(directory, "src", folder, name), rng, number, SMALL_LINES)
        edits.append(("src\\%s\\%s" % (folder, name), rng.randint(1, SMALL_LINES)))
    write_edits(directory, rng, edits, shuffled)


TEN_MILLION_FILES = 10000


def ten_million(directory, rng, shuffled):
    files = scaled(TEN_MILLION_FILES)
    for number in range(files):
        write_target(os.path.join(directory, "src", "f%05d.c" % number), rng, number,
                     MILLION_LINES)
    write_edits(directory, rng, [("src\\f%05d.c" % number, line)
                                 for number in range(files)
                                 for line in range(1, MILLION_LINES + 1)], shuffled)


LONG_TEXT = 16 * 1024 * 1024
SHORT_LINE = 8000


def long_line(directory, rng, line_length):
    """One target and a Listing of one PatchLine whose text is LONG_TEXT
    bytes, cut into lines of line_length bytes (CR LF between them) unless
    line_length is 0."""
    write_target(os.path.join(directory, "src", "f000.c"), rng, 0, 10)
    head = b"src\\f000.c(1): "
    text = bytes(rng.choice(b"abcdefghij ") for _ in range(4096)) * (LONG_TEXT // 4096)
    body = head + text
    with open(os.path.join(directory, "hits.txt"), "wb") as listing:
        if line_length == 0:
            listing.write(body + b"\r\n")
            return
        for start in range(0, len(body), line_length):
            listing.write(body[start:start + line_length] + b"\r\n")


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


HUGE_LINES = 28600000


def huge(directory, rng):
    """Lines of 35 bytes, written a million at a time: 1,001,000,000 bytes."""
    target = os.path.join(directory, "src", "big.c")
    with open(target, "wb") as out:
        for first in range(1, HUGE_LINES + 1, 1000000):
            out.write(b"".join(b"    int value_%09d = %06d;\r\n" % (n, n % 999983)
                               for n in range(first, min(first + 1000000, HUGE_LINES + 1))))
    write_listing(os.path.join(directory, "hits.txt"), rng, [("src\\big.c", HUGE_LINES // 2)])


VARIANTS = {
    "many": many,
    "grouped": grouped,
    "million": lambda directory, rng: million(directory, rng, False),
    "shuffled": lambda directory, rng: million(directory, rng, True),
    "small": lambda directory, rng: small(directory, rng, False),
    "smallshuffled": lambda directory, rng: small(directory, rng, True),
    "tenmillion": lambda directory, rng: ten_million(directory, rng, False),
    "tenshuffled": lambda directory, rng: ten_million(directory, rng, True),
    "large": large,
    "huge": huge,
    "longline": lambda directory, rng: long_line(directory, rng, 0),
    "shortlines": lambda directory, rng: long_line(directory, rng, SHORT_LINE),
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in VARIANTS:
        sys.exit("usage: make_workload.py DIR " + "|".join(VARIANTS))
    directory, variant = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(directory, "src"), exist_ok=True)
    rng = random.Random(20261222)
    VARIANTS[variant](directory, rng)


if __name__ == "__main__":
    main()
