"""Writes the benchmark texts: source-like lines of words, identifiers,
numbers and punctuation, without double quotes.
  text_bench_make.py search PATH MIB    no pattern, no '@'
  text_bench_make.py replace PATH MIB   about one "foo" per 16 bytes (1 M in 16 MiB)
"""
import random
import sys

WORDS = ("int value count index buffer length result return static const char "
         "size data text line next first last open close read write file path "
         "name list item table entry state error status begin end while for if "
         "else break case switch default struct void unsigned long short").split()


def line(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(3, 9))]
    if rng.random() < 0.5:
        words[rng.randrange(len(words))] += "_%d" % rng.randint(0, 999)
    ops = ["=", "+", "(", ")", ";", ",", "->", "*", "[0]", "!="]
    out = []
    for w in words:
        out.append(w)
        out.append(rng.choice(ops) if rng.random() < 0.3 else " ")
    return "    " + "".join(out).rstrip() + ";\r\n"


def replace_line(rng):
    # 'foo' between short filler: about one hit per 16 bytes.
    return "".join("foo" + rng.choice(WORDS)[:rng.randint(6, 7)] + " " + "xy"[rng.randrange(2)] * 7
                   for _ in range(4)) + "\r\n"


def main():
    kind, path, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(8)
    make = line if kind == "search" else replace_line
    target = mib << 20
    chunks, size = [], 0
    while size < target:
        text = make(rng)
        chunks.append(text)
        size += len(text)
    data = "".join(chunks).encode("ascii")[:target]
    with open(path, "wb") as out:
        out.write(data)


main()
