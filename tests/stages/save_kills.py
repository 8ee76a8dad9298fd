#!/usr/bin/env python3
"""Kills `cohensf2-batch --table FILE` at random moments, on every route a
save can take (by rename; in place with the backup beside the file; and,
as root, in place by another user in a folder that user cannot write, with
the backup in the private folder), and checks after every kill that FILE
holds the old bytes or the new ones whole, or that a backup holds the old
ones whole; that what the kill left is only the recognisable names the
README lists; that the user's files named like them are untouched; and
that the next save writes the new bytes, adds nothing and removes nothing
the killed one left. Given NO_TMPFILE (the library
tests/support/no_tmpfile.c builds), the rename and in-place routes run a
second time as on a filesystem without O_TMPFILE, whose temporaries have a
name from the start.

    save_kills.py BATCH [KILLS [NO_TMPFILE]]     (default 1000 kills in all)

Half the kills come at natural timing; the other half run under strace with
one system call of the save delayed, to widen the windows between steps.
Prints the figures per route and exits 1 on any broken promise."""

import collections
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

batch = sys.argv[1]
kills = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
no_tmpfile = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
strace = shutil.which("strace")
delayed_calls = ["openat", "fcntl", "pwrite64", "ftruncate", "fsync", "linkat", "renameat", "renameat2", "syncfs",
                 "unlinkat"]
work = tempfile.mkdtemp(prefix="cohensf2-kills-")
os.chmod(work, 0o755)
other_user = 65534
state_home = os.path.join(work, "state")  # XDG_STATE_HOME, where the private folder goes
os.makedirs(state_home)
env = dict(os.environ, XDG_STATE_HOME=state_home)
folder = os.path.join(work, "folder")
target = os.path.join(folder, "tabel.txt")
private_folder = os.path.join(state_home, "cohensf2")
# What a killed save may leave, by where (see the README's saving section).
temporary = r"\.tabel\.txt\.cohensf2-[A-Za-z0-9]{6}"
leftover_patterns = {folder: re.compile(rf"{temporary}|\.tabel\.txt\.cohensf2-backup(-[0-9]+)?"),
                     private_folder: re.compile(rf"{temporary}|tabel\.txt\.[0-9a-f]+-[0-9a-f]+\.cohensf2-backup(-[0-9]+)?")}
# The user's own files named like those, which no save may touch.
look_alikes = {".tabel.txt.cohensf2-backup": b"the user's own", ".cohensf2-abcdefgh": b"also the user's"}
as_other_user = ["setpriv", f"--reuid={other_user}", f"--regid={other_user}", "--clear-groups"]
routes = ["rename", "in place"]
if os.geteuid() == 0 and shutil.which("setpriv"):
    routes.append("private")
    os.chown(state_home, other_user, other_user)
if no_tmpfile:
    routes += ["rename, named", "in place, named"]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def as_saver(route, command):
    return as_other_user + command if route == "private" else command


def env_of(route):
    return dict(env, LD_PRELOAD=no_tmpfile) if route.endswith(", named") else env


def save(route="rename"):
    return subprocess.run(as_saver(route, [batch, "--table", target]), env=env_of(route), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def listing(where):
    return set(os.listdir(where)) if os.path.isdir(where) else set()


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
    shutil.rmtree(private_folder, ignore_errors=True)
    os.makedirs(folder)
    with open(target, "wb") as f:
        f.write(old)
    for name, content in look_alikes.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    expected = {"tabel.txt", *look_alikes}
    if route.startswith("in place"):
        os.link(target, os.path.join(folder, "second"))
        expected.add("second")
    if route == "private":
        os.chown(target, other_user, other_user)  # theirs, in a folder of root's they cannot write
    return expected


def traced(route, call):
    return [strace, "-f", "-qq", "-o", "/dev/null", "-e", f"inject={call}:delay_enter=20000",
            *as_saver(route, [batch, "--table", target])]


# A save as another user starts later (setpriv) and goes in place.
natural_spans = {route: natural_span for route in routes}
if "private" in routes:
    prepare("private")
    start = time.monotonic()
    for _ in range(20):
        save("private")
    natural_spans["private"] = (time.monotonic() - start) / 20

# And how long each delayed save takes, to spread those kills over it.
traced_span = {}
for route in routes:
    for call in delayed_calls if strace else []:
        prepare(route)
        start = time.monotonic()
        subprocess.run(traced(route, call), env=env_of(route), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        traced_span[(route, call)] = time.monotonic() - start

figures = collections.Counter()
leftovers = collections.Counter()
failures = []
try:
    for i in range(kills):
        route = routes[i % len(routes)]
        traced_run = strace is not None and (i // len(routes)) % 2 == 1
        expected = prepare(route)
        command = as_saver(route, [batch, "--table", target])
        span = natural_spans[route] * 1.5
        if traced_run:
            call = random.choice(delayed_calls)
            command = traced(route, call)
            span = traced_span[(route, call)]
        process = subprocess.Popen(command, env=env_of(route), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        time.sleep(random.uniform(0, span))
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        how = f"{route}, {'strace ' + call if traced_run else 'natural'}"
        left = {where: {name for name in listing(where) if where != folder or name not in expected}
                for where in leftover_patterns}
        left_bytes = {os.path.join(where, name): read(os.path.join(where, name))
                      for where, names in left.items() for name in names}
        now = read(target)
        if now == old:
            state = "old bytes"
        elif now == new:
            state = "new bytes"
        elif old in left_bytes.values():
            state = "torn, old bytes in a backup"
        else:
            state = "BROKEN"
            failures.append(f"kill {i} ({how}): file of {len(now or b'')} bytes, no backup of the old bytes")
        figures[(route, "strace" if traced_run else "natural", state)] += 1
        for where, names in left.items():
            for name in names:
                kind = "temporary" if re.fullmatch(temporary, name) else "backup"
                leftovers[(route, "private folder" if where == private_folder else "beside", kind)] += 1
        strange = sorted(name for where, names in left.items() for name in names
                         if not leftover_patterns[where].fullmatch(name))
        if strange:
            failures.append(f"kill {i} ({how}): left {strange}")
        if any(read(os.path.join(folder, name)) != content for name, content in look_alikes.items()):
            failures.append(f"kill {i} ({how}): the user's look-alike files changed")
        if save(route) != 0 or read(target) != new:
            failures.append(f"kill {i} ({how}): the next save failed")
        elif (listing(folder) != expected | left[folder] or listing(private_folder) != left[private_folder] or
              any(read(path) != content for path, content in left_bytes.items())):
            failures.append(f"kill {i} ({how}): the next save changed what the kill left: "
                            f"{sorted(listing(folder))}, private {sorted(listing(private_folder))}")
finally:
    shutil.rmtree(work, ignore_errors=True)

print(f"{kills} kills of '{batch} --table', a natural save taking {natural_span * 1000:.1f} ms")
for (route, timing, state), count in sorted(figures.items()):
    print(f"  {route:15} {timing:8} {state:32} {count:5}")
print("left by the kills (each recognisable, none removed by the next save):")
for (route, where, kind), count in sorted(leftovers.items()):
    print(f"  {route:15} {where:14} {kind:9} {count:5}")
failures.sort(key=lambda failure: "file of" not in failure)  # broken files first
for failure in failures[:20]:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
