"""The contender for ReplaceAllInBlock: bytes.replace on the same text.
  text_bench_replace.py FILE OLD NEW ROUNDS OUT   prints "replace MS SIZE"
"""
import statistics
import sys
import time

path, old, new, rounds, out = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4]), sys.argv[5]
with open(path, "rb") as f:
    data = f.read()
times = []
for _ in range(rounds):
    start = time.perf_counter()
    result = data.replace(old, new)
    times.append((time.perf_counter() - start) * 1000)
with open(out, "wb") as f:
    f.write(result)
print("replace %.2f %d" % (statistics.median(times), len(result)))
