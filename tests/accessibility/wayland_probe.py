#!/usr/bin/python3
"""Drives cohensf2 through AT-SPI alone, as on a Wayland desktop where no
synthetic key reaches a window: checks the main window's title, types a
value into the edit box, presses "Beregn f^2" and reads the result, opens
the table window with "Lav tabel" and checks its title, saves the table
through the save dialog to the path given, and waits for the file.
Usage: wayland_probe.py SAVE-PATH   (the session bus set up, cohensf2 running)"""
import os
import sys
import time

import pyatspi

from atspi_tree import fail, find, find_app, nodes, press

def wait_for(condition, what, timeout=15.0):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return
        time.sleep(0.1)
    fail(f"timed out waiting for {what}")


save_path = sys.argv[1]
app = find_app(timeout=20.0)
find(app, pyatspi.ROLE_DIALOG, "Cohen's  f^2")
edit = find(app, pyatspi.ROLE_TEXT, "Indtast eta_squared")
edit.queryEditableText().setTextContents("0,25")
press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Beregn f^2"))
result = find(app, pyatspi.ROLE_NOTIFICATION, " f^2 = 0.333")
print(f"computed: {result.name!r}")

press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Lav tabel"))
find(app, pyatspi.ROLE_DIALOG, "Tabel")
find(app, pyatspi.ROLE_TEXT, "Tabel over Cohens f²")
print("titles: 'Cohen's  f^2' and 'Tabel'")
press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Gem tabellen"))
# Qt's own texts in the session's language: Danish under da_DK.
danish = os.environ.get("LC_ALL", os.environ.get("LANG", "")).startswith("da")
dialog = find(app, pyatspi.ROLE_DIALOG, "Gem som" if danish else "Save As")
find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Annuller" if danish else "Cancel")
print(f"save dialog: {dialog.name!r}, its buttons in {'Danish' if danish else 'English'}")
# The file name field: the dialog's editable text that holds the proposal,
# focused; where the compositor offers no seat nothing has the focus, and
# it is the editable text named for the file name.
field = None
end = time.time() + 10
while field is None and time.time() < end:
    editable = [node for node in nodes(dialog)
                if node.getRole() == pyatspi.ROLE_TEXT and node.getState().contains(pyatspi.STATE_EDITABLE)]
    focused = [node for node in editable if node.getState().contains(pyatspi.STATE_FOCUSED)]
    named = [node for node in editable if "navn" in node.name.lower() or "name" in node.name.lower()]
    field = (focused or named or [None])[0]
    if field is None and time.time() > end - 7 and editable:
        print("editable texts: " + ", ".join(repr(node.name) for node in editable))
    time.sleep(0.2)
if field is None:
    fail("no file name field in the save dialog")
field.queryEditableText().setTextContents(save_path)
press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, names={"Gem", "&Gem"} if danish else {"Save", "&Save"}))
wait_for(lambda: os.path.exists(save_path) and os.path.getsize(save_path) == 916, f"{save_path} to be saved")
print(f"saved: {save_path}")
