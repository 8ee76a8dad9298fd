#!/usr/bin/python3
"""A save into a folder that holds 100,000 entries not of ours, named like
our temporaries, against a save into an empty folder: cohensf2-batch
--table FILE, wall time, median of paired, interleaved rounds.
Usage: bench/save_in_a_crowded_folder.py BATCH [ENTRIES [ROUNDS]]
As root the entries belong to another user (uid 1002), as a hostile
neighbour in a shared folder would plant them."""
import os
import random
import shutil
import statistics
import string
import subprocess
import sys
import tempfile
import time

batch = sys.argv[1]
entries = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 21
work = tempfile.mkdtemp(prefix="cohensf2-crowded-")
try:
    crowded, empty = os.path.join(work, "crowded"), os.path.join(work, "empty")
    os.mkdir(crowded)
    os.mkdir(empty)
    alphabet = string.ascii_lowercase + string.digits
    for _ in range(entries):
        path = os.path.join(crowded, ".cohensf2-" + "".join(random.choice(alphabet) for _ in range(8)))
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o600))
        if os.geteuid() == 0:
            os.chown(path, 1002, 1002)

    def save(folder):
        start = time.perf_counter()
        subprocess.run([batch, "--table", os.path.join(folder, "t.txt")], check=True)
        return time.perf_counter() - start

    for folder in (empty, crowded):  # warm up; later saves go by rename
        save(folder)
    ratios, times = [], {empty: [], crowded: []}
    for i in range(rounds):
        order = (empty, crowded) if i % 2 == 0 else (crowded, empty)
        for folder in order:
            times[folder].append(save(folder))
        ratios.append(times[crowded][-1] / times[empty][-1])
    print(f"save into an empty folder: {statistics.median(times[empty]) * 1000:.2f} ms")
    print(f"save into a folder of {entries:,} entries not ours: {statistics.median(times[crowded]) * 1000:.2f} ms")
    print(f"ratio, median of {rounds} paired rounds: {statistics.median(ratios):.2f} "
          f"({min(ratios):.2f}-{max(ratios):.2f})")
finally:
    shutil.rmtree(work, ignore_errors=True)
