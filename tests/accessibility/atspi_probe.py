#!/usr/bin/python3
"""Reads cohensf2 as a screen reader does, through AT-SPI, while it is driven
by keys: every control and its name, the result announced as a notification,
the error alert.
Usage: atspi_probe.py  (DISPLAY and the session bus set up by the caller;
cohensf2 running). Prints what it checks; exits 1 on the first mismatch."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_tree import fail, find, find_app, nodes

events = []


def keys(*args):
    subprocess.run(["xdotool", *args], check=True)


def run_loop(seconds):
    """Delivers AT-SPI events for a while."""
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()


def run_until(condition, seconds=15.0):
    """Delivers events until `condition()` holds or time runs out."""
    end = time.time() + seconds
    while not condition() and time.time() < end:
        run_loop(0.3)
    return condition()


def on_event(event):
    try:
        events.append((event.type, event.source.getRoleName(), event.source.name, str(event.any_data)))
    except Exception:  # the source may be gone already
        events.append((event.type, None, None, None))


app = find_app()
dialog = find(app, pyatspi.ROLE_DIALOG, "Cohen's  f^2")
edit = find(app, pyatspi.ROLE_TEXT, "Indtast eta_squared")
find(app, pyatspi.ROLE_PUSH_BUTTON, "Beregn f^2")
find(app, pyatspi.ROLE_PUSH_BUTTON, "Lav tabel")
result = find(app, pyatspi.ROLE_NOTIFICATION, " f^2 =  ")
print("found: the window, the edit box named by its label, both buttons, the result line")

pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                       "window:create", "object:state-changed:showing")
window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Cohen's  f\\^2$"],
                        capture_output=True, text=True, check=True).stdout.split()[0]
keys("windowfocus", "--sync", window)
keys("type", "--delay", "30", "0,25")
keys("key", "Return")
# A notification showing with the new result: what a screen reader speaks.
announced = lambda: any(e[0].startswith("object:state-changed:showing") and e[2] == " f^2 = 0.333"
                        for e in events)
if not run_until(announced):
    fail(f"the result was not shown as a notification; events: {events}")
if result.name != " f^2 = 0.333":
    fail(f"the result line reads {result.name!r}")
if result.queryText().getText(0, -1) != " f^2 = 0.333":
    fail(f"the result line's text reads {result.queryText().getText(0, -1)!r}")
print("announced: the result line showed ' f^2 = 0.333' as a notification, readable as text")

keys("key", "ctrl+a")
keys("type", "--delay", "30", "abc")
keys("key", "Return")
alert = find(app, pyatspi.ROLE_ALERT, timeout=15.0)
texts = [alert.name, alert.description] + [n.name for n in nodes(alert)]
message = "'abc' is not a valid floating point value."
if message not in texts:
    fail(f"the alert does not carry the message: {texts}")
print(f"alert: {alert.name!r} carries {message!r}")
keys("key", "Return")
time.sleep(0.5)

# The table window's editor, by its Danish name.
keys("windowfocus", "--sync", window)
keys("key", "Tab", "Tab", "Return")
editor = find(app, pyatspi.ROLE_TEXT, "Tabel over Cohens f²", timeout=15.0)
print(f"table editor: {editor.name!r}")
print("PASS: controls, names, announcement and alert are there for screen readers")
