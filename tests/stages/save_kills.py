#!/usr/bin/env python3
"""Kills `cohensf2-batch --table FILE` at random moments, on every route a
save can take (by rename; in place with the backup beside the file; and,
as root, in place by another user in a folder that user cannot write, with
the backup in the private folder), and checks after every kill that FILE
holds the old bytes or the new ones whole, or that its backup holds the old
ones whole; then that the next save leaves the new bytes and nothing else,
in the folder and in the private one. Given NO_TMPFILE (the library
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
delayed_calls = ["openat", "symlinkat", "fsetxattr", "flock", "pwrite64", "ftruncate", "fsync", "linkat", "renameat",
                 "unlinkat"]
work = tempfile.mkdtemp(prefix="cohensf2-kills-")
os.chmod(work, 0o755)
temp = os.path.join(work, "tmp")  # TMPDIR, where the private folder goes
os.makedirs(temp)
os.chmod(temp, 0o1777)
env = dict(os.environ, TMPDIR=temp)
env.pop("XDG_STATE_HOME", None)
env["HOME"] = os.path.join(work, "no-home")  # missing, as for a system account
folder = os.path.join(work, "folder")
target = os.path.join(folder, "tabel.txt")
backup = os.path.join(folder, ".tabel.txt.cohensf2-backup")
other_user = 65534
as_other_user = ["setpriv", f"--reuid={other_user}", f"--regid={other_user}", "--clear-groups"]
routes = ["rename", "in place"]
if os.geteuid() == 0 and shutil.which("setpriv"):
    routes.append("private")
if no_tmpfile:
    routes += ["rename, named", "in place, named"]
private_folder = os.path.join(temp, f"cohensf2-{other_user}")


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


def backup_of(route):
    if route != "private":
        return backup
    st = os.stat(target)
    return os.path.join(private_folder, f"tabel.txt.{st.st_dev:x}-{st.st_ino:x}.cohensf2-backup")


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
failures = []
try:
    for i in range(kills):
        route = routes[i % len(routes)]
        traced_run = strace is not None and (i // len(routes)) % 2 == 1
        expected = prepare(route)
        kept_at = backup_of(route)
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
        now, kept = read(target), read(kept_at)
        if now == old:
            state = "old bytes"
        elif now == new:
            state = "new bytes"
        elif kept == old:
            state = "torn, old bytes in the backup"
        else:
            state = "BROKEN"
            failures.append(f"kill {i} ({how}): file of {len(now or b'')} bytes, "
                            f"backup {'missing' if kept is None else 'wrong'}")
        figures[(route, "strace" if traced_run else "natural", state)] += 1
        if save(route) != 0 or read(target) != new or set(os.listdir(folder)) != expected:
            failures.append(f"kill {i} ({how}): the next save did not tidy: {sorted(os.listdir(folder))}")
        elif route == "private" and os.listdir(temp):
            left = sorted(os.path.relpath(os.path.join(top, name), temp)
                          for top, folders, files in os.walk(temp) for name in folders + files)
            failures.append(f"kill {i} ({how}): the next save left {left} in TMPDIR")
finally:
    shutil.rmtree(work, ignore_errors=True)

print(f"{kills} kills of '{batch} --table', a natural save taking {natural_span * 1000:.1f} ms")
for (route, timing, state), count in sorted(figures.items()):
    print(f"  {route:15} {timing:8} {state:32} {count:5}")
failures.sort(key=lambda failure: "file of" not in failure)  # broken files first
for failure in failures[:20]:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
