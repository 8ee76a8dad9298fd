#!/usr/bin/env python3
"""Kills `cohensf2-batch --table FILE` at random moments, on both routes a
save can take, and checks after every kill that FILE holds the old bytes or
the new ones whole, or that its backup holds the old ones whole; then that
the next save leaves the new bytes and nothing else in the folder.

    save_kills.py BATCH [KILLS]       (default 1000 kills in all)

Half the kills come at natural timing; the other half run under strace with
one system call of the save delayed, to widen the windows between steps.
Prints the figures per route and exits 1 on any broken promise."""

import collections
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

batch = sys.argv[1]
kills = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
strace = shutil.which("strace")
delayed_calls = ["openat", "flock", "pwrite64", "ftruncate", "fsync", "linkat", "renameat", "unlinkat"]
work = tempfile.mkdtemp(prefix="cohensf2-kills-")
env = dict(os.environ, TMPDIR=work)
env.pop("XDG_STATE_HOME", None)
env["HOME"] = os.path.join(work, "home")
folder = os.path.join(work, "folder")
target = os.path.join(folder, "tabel.txt")
backup = os.path.join(folder, ".tabel.txt.cohensf2-backup")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def save():
    return subprocess.run([batch, "--table", target], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


os.makedirs(folder)
save()
new = read(target)
old = bytes(random.Random(7).choice(b"abcdefghij\r\n") for _ in range(13000))
assert new and new != old and len(old) > len(new)

# How long a save takes here, to spread the natural kills over it.
start = time.monotonic()
for _ in range(20):
    save()
natural_span = (time.monotonic() - start) / 20



def prepare(route):
    shutil.rmtree(folder)
    os.makedirs(folder)
    with open(target, "wb") as f:
        f.write(old)
    expected = {"tabel.txt"}
    if route == "in place":
        os.link(target, os.path.join(folder, "second"))
        expected.add("second")
    return expected


def traced(call):
    return [strace, "-f", "-qq", "-o", "/dev/null", "-e", f"inject={call}:delay_enter=20000", batch, "--table", target]


# And how long each delayed save takes, to spread those kills over it.
traced_span = {}
for route in ("rename", "in place"):
    for call in delayed_calls if strace else []:
        prepare(route)
        start = time.monotonic()
        subprocess.run(traced(call), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        traced_span[(route, call)] = time.monotonic() - start

figures = collections.Counter()
failures = []
try:
    for i in range(kills):
        route = "in place" if i % 2 else "rename"
        traced_run = strace is not None and i % 4 >= 2
        expected = prepare(route)
        command = [batch, "--table", target]
        span = natural_span * 1.5
        if traced_run:
            call = random.choice(delayed_calls)
            command = traced(call)
            span = traced_span[(route, call)]
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        time.sleep(random.uniform(0, span))
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        now, kept = read(target), read(backup)
        if now == old:
            state = "old bytes"
        elif now == new:
            state = "new bytes"
        elif kept == old:
            state = "torn, old bytes in the backup"
        else:
            state = "BROKEN"
            failures.append(f"kill {i} ({route}, {'strace ' + call if traced_run else 'natural'}): "
                            f"file of {len(now or b'')} bytes, backup {'missing' if kept is None else 'wrong'}")
        figures[(route, "strace" if traced_run else "natural", state)] += 1
        if save() != 0 or read(target) != new or set(os.listdir(folder)) != expected:
            failures.append(f"kill {i} ({route}): the next save did not tidy: {sorted(os.listdir(folder))}")
finally:
    shutil.rmtree(work, ignore_errors=True)

print(f"{kills} kills of '{batch} --table', a natural save taking {natural_span * 1000:.1f} ms")
for (route, timing, state), count in sorted(figures.items()):
    print(f"  {route:9} {timing:8} {state:32} {count:5}")
for failure in failures[:20]:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
