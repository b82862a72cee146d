#!/usr/bin/env python3
"""Makes the benchmark tree: 500 directories (25 at the top, 19 below each)
holding 10,000 files of 100 to 8,000 bytes, 20 in each directory."""
import os
import random
import sys


def main():
    root = sys.argv[1]
    rng = random.Random(1)
    directories = []
    for top in range(25):
        directories.append(os.path.join(root, f"d{top:02d}"))
        for sub in range(19):
            directories.append(os.path.join(root, f"d{top:02d}", f"s{sub:02d}"))
    for directory in directories:
        os.makedirs(directory)
        for n in range(20):
            with open(os.path.join(directory, f"f{n:03d}.dat"), "wb") as out:
                out.write(rng.randbytes(rng.randint(100, 8000)))
    print(f"{len(directories)} directories, {len(directories) * 20} files in {root}")


if __name__ == "__main__":
    main()
