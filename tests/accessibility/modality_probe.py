#!/usr/bin/python3
"""Presses buttons through AT-SPI's action interface, as Orca and switch
access tools do, while a modal window is open. The modal window must hold
those presses off as it holds off the mouse: three presses of "Beregn f^2"
with "abc" in the edit box give one error box; "Lav tabel" pressed under
the open table window keeps the user's edits and one table window; two
presses of "Gem tabellen" give one save dialog, under which the table takes
no edit, and keeps no undo step of one.
Usage: modality_probe.py  (cohensf2 running in da_DK, the buses set up)"""
import os
import subprocess
import time

import pyatspi

from atspi_tree import fail, find, find_app, nodes, press


def count(root, role, name):
    return sum(1 for node in nodes(root) if node.getRole() == role and node.name == name)


def press_apart(button, times):
    """Presses `button` `times` times, further apart than Qt's animated
    click (100 ms), which would fold quick presses into one."""
    for _ in range(times):
        press(button)
        time.sleep(0.4)


def settle(seconds=1.5):
    """Gives the program time to act on every press it was going to act on."""
    time.sleep(seconds)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


app = find_app(timeout=20.0)
edit = find(app, pyatspi.ROLE_TEXT, "Indtast eta_squared")
compute = find(app, pyatspi.ROLE_PUSH_BUTTON, "Beregn f^2")
make_table = find(app, pyatspi.ROLE_PUSH_BUTTON, "Lav tabel")

edit.queryEditableText().setTextContents("abc")
press_apart(compute, 3)
settle()
alerts = [node for node in nodes(app) if node.getRole() == pyatspi.ROLE_ALERT]
if len(alerts) != 1:
    fail(f"{len(alerts)} error boxes after three presses of 'Beregn f^2' with 'abc'")
print("three presses of 'Beregn f^2' with 'abc': one error box")
press(find(alerts[0], pyatspi.ROLE_PUSH_BUTTON))
settle(0.5)

press(make_table)
editor = find(app, pyatspi.ROLE_TEXT, "Tabel over Cohens f²", timeout=15.0)
editor.queryEditableText().insertText(0, "MINE ", 5)
settle(0.5)
if not text_of(editor).startswith("MINE "):
    fail("the edit did not reach the table window")
press(make_table)
settle()
if count(app, pyatspi.ROLE_TEXT, "Tabel over Cohens f²") != 1:
    fail("more than one table window")
if not text_of(editor).startswith("MINE "):
    fail("'Lav tabel' pressed under the table window replaced the user's edits")
print("'Lav tabel' under the open table window: the edits stay, one table window")

save = find(app, pyatspi.ROLE_PUSH_BUTTON, "Gem tabellen")
press_apart(save, 2)
settle(2.5)
dialogs = [node for node in nodes(app) if node.getRole() == pyatspi.ROLE_DIALOG and node.name == "Gem som"]
if len(dialogs) != 1:
    fail(f"{len(dialogs)} save dialogs after two presses of 'Gem tabellen'")
print("two presses of 'Gem tabellen': one save dialog")
editor.queryEditableText().setTextContents("ALL GONE")
settle()
if not text_of(editor).startswith("MINE "):
    fail("the table took an edit under the save dialog")
press(find(dialogs[0], pyatspi.ROLE_PUSH_BUTTON, "Annuller"))
settle()
# The refused edit left no step behind: the user's first undo undoes the
# last edit that was let through.
if os.environ.get("QT_QPA_PLATFORM", "").startswith("wayland") or not os.environ.get("DISPLAY"):
    print("an edit under the save dialog: refused (no keys to send natively on Wayland for its undo)")
else:
    editor.queryComponent().grabFocus()
    settle(0.5)
    subprocess.run(["xdotool", "key", "ctrl+z"], check=True)
    settle(0.5)
    if not text_of(editor).startswith("       f^2"):
        fail(f"after Ctrl+Z the table begins {text_of(editor)[:20]!r}, not with its heading")
    print("an edit under the save dialog: refused, and nothing of it to undo")
print("PASS: presses through the screen reader's interface obey the modal window")
