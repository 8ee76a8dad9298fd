#!/usr/bin/env python3
"""Kills `cohensf2-batch --table FILE` at random moments, on every route a
save can take: by rename; in place with the backup beside the file, once
and twice in a row; and, as root, in place by another user in a folder that
user cannot write, with the backup in the private folder (under
XDG_STATE_HOME, or in a home without ~/.local). After every kill it checks
that FILE holds the old bytes or the new ones whole, or that a backup holds
the old ones whole; that the kill left only the names the README lists for
that route, each holding what it should (a backup the bytes the file held
when that save began; a temporary with O_TMPFILE the whole new file,
without it a beginning of the new file or of a backup); that the user's
files named like them are untouched; and that the next save writes the new
bytes, adds nothing and removes nothing the killed one left. Given
NO_TMPFILE (the library tests/support/no_tmpfile.c builds), the routes run
again as on a filesystem without O_TMPFILE, whose temporaries have a name
from the start.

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
home = os.path.join(work, "home")  # a home without ~/.local, for the private folder there
os.makedirs(state_home)
os.makedirs(home)
env = dict(os.environ, XDG_STATE_HOME=state_home)
folder = os.path.join(work, "folder")
target = os.path.join(folder, "tabel.txt")
private_folders = {"state": os.path.join(state_home, "cohensf2"),
                   "home": os.path.join(home, ".local", "state", "cohensf2")}
# What a killed save may leave, by route and where (the README's list), as
# (pattern, what it may hold): "old" a backup of the bytes the file held
# when that save began, "new" the whole new file, "part of ..." a beginning
# of either.
temporary = r"\.tabel\.txt\.cohensf2-[A-Za-z0-9]{6}"
backup_beside = r"\.tabel\.txt\.cohensf2-backup(-[0-9]+)?"
backup_private = r"tabel\.txt\.[0-9a-f]+-[0-9a-f]+\.cohensf2-backup(-[0-9]+)?"
# The user's own files named like those, which no save may touch.
look_alikes = {".tabel.txt.cohensf2-backup": b"the user's own", ".cohensf2-abcdefgh": b"also the user's"}
as_other_user = ["setpriv", f"--reuid={other_user}", f"--regid={other_user}", "--clear-groups"]
routes = ["rename", "in place", "in place, twice"]
if os.geteuid() == 0 and shutil.which("setpriv"):
    routes += ["private", "private, home"]
    os.chown(state_home, other_user, other_user)
    os.chown(home, other_user, other_user)
if no_tmpfile:
    routes += [route + ", named" for route in routes if route in ("rename", "in place", "private")]


def allowed(route):
    """{where: [(pattern, holds)]} for what a kill on `route` may leave."""
    named = route.endswith(", named")
    if route.startswith("rename"):
        return {folder: [(temporary, "part of new" if named else "new")]}
    where = folder if route.startswith("in place") else private_folder_of(route)
    kinds = [(backup_beside if where == folder else backup_private, "old")]
    if named:
        kinds.append((temporary, "part of old"))
    return {where: kinds}


def private_folder_of(route):
    return private_folders["home" if route == "private, home" else "state"]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def as_saver(route, command):
    return as_other_user + command if route.startswith("private") else command


def env_of(route):
    chosen = dict(env, LD_PRELOAD=no_tmpfile) if route.endswith(", named") else env
    if route == "private, home":
        chosen = {name: value for name, value in chosen.items() if name != "XDG_STATE_HOME"}
        chosen["HOME"] = home
    return chosen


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
    for private in private_folders.values():
        shutil.rmtree(private, ignore_errors=True)
    shutil.rmtree(os.path.join(home, ".local"), ignore_errors=True)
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
    if route.startswith("private"):
        os.chown(target, other_user, other_user)  # theirs, in a folder of root's they cannot write
    return expected


def traced(route, call):
    return [strace, "-f", "-qq", "-o", "/dev/null", "-e", f"inject={call}:delay_enter=20000",
            *as_saver(route, [batch, "--table", target])]


# How long a save takes on each route, to spread the natural kills over it.
natural_spans = {}
for route in routes:
    prepare(route)
    start = time.monotonic()
    for _ in range(20):
        save(route)
    natural_spans[route] = (time.monotonic() - start) / 20

# And how long each delayed save takes, to spread those kills over it.
traced_span = {}
for route in routes:
    for call in delayed_calls if strace else []:
        prepare(route)
        start = time.monotonic()
        subprocess.run(traced(route, call), env=env_of(route), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        traced_span[(route, call)] = time.monotonic() - start


def kill_one_save(route, traced_run):
    """Starts a save on `route` and kills it at a random moment; says how."""
    command = as_saver(route, [batch, "--table", target])
    span = natural_spans[route] * 1.5
    how = "natural"
    if traced_run:
        call = random.choice(delayed_calls)
        command = traced(route, call)
        span = traced_span[(route, call)]
        how = "strace " + call
    process = subprocess.Popen(command, env=env_of(route), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    time.sleep(random.uniform(0, span))
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    return how


def holds(content, kind, began_with):
    if content is None:
        return False
    if kind == "new":
        return content == new
    if kind == "part of new":
        return new.startswith(content)
    if kind == "old":
        return content in began_with
    return any(bytes_then.startswith(content) for bytes_then in began_with)


figures = collections.Counter()
leftovers = collections.Counter()
failures = []
try:
    for i in range(kills):
        route = routes[i % len(routes)]
        traced_run = strace is not None and (i // len(routes)) % 2 == 1
        expected = prepare(route)
        began_with = []  # what the file held as each killed save began
        hows = []
        for _ in range(2 if route.endswith("twice") else 1):
            began_with.append(read(target))
            hows.append(kill_one_save(route, traced_run))
        how = f"{route}, {' then '.join(hows)}"
        places = allowed(route)
        every_place = [folder, *private_folders.values(), home]
        left = {where: {name for name in listing(where)
                        # ~/.local stays, with its levels: the standard state folders.
                        if not (where == folder and name in expected) and not (where == home and name == ".local")}
                for where in every_place}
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
                kinds = [held for pattern, held in places.get(where, []) if re.fullmatch(pattern, name)]
                if not kinds:
                    failures.append(f"kill {i} ({how}): left {name} in {where}")
                    continue
                if not holds(left_bytes[os.path.join(where, name)], kinds[0], began_with):
                    failures.append(f"kill {i} ({how}): {name} does not hold {kinds[0]} bytes")
                place = "beside" if where == folder else "private folder"
                leftovers[(route, place, "temporary" if re.fullmatch(temporary, name) else "backup")] += 1
        if any(read(os.path.join(folder, name)) != content for name, content in look_alikes.items()):
            failures.append(f"kill {i} ({how}): the user's look-alike files changed")
        private = private_folder_of(route)
        private_before = listing(private)
        if save(route) != 0 or read(target) != new:
            failures.append(f"kill {i} ({how}): the next save failed")
        elif (listing(folder) != expected | left[folder] or listing(private) != private_before or
              any(read(path) != content for path, content in left_bytes.items())):
            failures.append(f"kill {i} ({how}): the next save changed what the kill left: "
                            f"{sorted(listing(folder))}, private {sorted(listing(private))}")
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
