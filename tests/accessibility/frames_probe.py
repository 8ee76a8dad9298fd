#!/usr/bin/python3
"""Under sway, on an output the table window does not fit: opens the error
box, the table window and the save dialog through AT-SPI, and after each
asks sway where every window is, title bar included. Every window must lie
whole on the output; sway centres windows itself and tells the program
nothing of its frame.
Usage: frames_probe.py [ANY]   (the session bus set up, SWAYSOCK set,
OUTPUT the output's size in sway's units, "780x438", cohensf2 running)"""
import json
import os
import subprocess
import time

import pyatspi

from atspi_tree import fail, find, find_app, press


def windows_on_the_output(step, expected):
    """Waits until sway shows `expected` windows, then checks each."""
    end = time.time() + 10
    while True:
        tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], check=True,
                                         capture_output=True, text=True).stdout)
        output = next(o for o in tree["nodes"] if o["name"] != "__i3")
        windows = []

        def walk(node):
            if node.get("pid") is not None:
                windows.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(output)
        if len(windows) >= expected or time.time() > end:
            break
        time.sleep(0.2)
    area = output["rect"]
    if f"{area['width']}x{area['height']}" != os.environ["OUTPUT"]:
        fail(f"sway made the output {area['width']}x{area['height']}, not {os.environ['OUTPUT']}")
    for window in windows:
        # The title bar lies right above the body.
        body, title = window["rect"], window["deco_rect"]
        top = body["y"] - title["height"]
        whole = (body["x"] >= area["x"] and body["x"] + body["width"] <= area["x"] + area["width"] and
                 top >= area["y"] and body["y"] + body["height"] <= area["y"] + area["height"])
        print(f"{step}: {window['name']!r} at {body['x']},{top} {body['width']}x{body['y'] + body['height'] - top}"
              f" on {area['width']}x{area['height']}")
        if not whole:
            fail(f"{step}: {window['name']!r} is not whole on the output: body {body}, title bar {title}")
    if len(windows) < expected:
        fail(f"{step}: sway shows {len(windows)} windows, not {expected}")


app = find_app(timeout=20.0)
windows_on_the_output("main window", 1)
find(app, pyatspi.ROLE_TEXT, "Indtast eta_squared").queryEditableText().setTextContents("abc")
press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Beregn f^2"))
find(app, pyatspi.ROLE_ALERT)
windows_on_the_output("error box", 2)
press(find(app, pyatspi.ROLE_PUSH_BUTTON, names={"OK", "&OK"}))
press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Lav tabel"))
find(app, pyatspi.ROLE_DIALOG, "Tabel")
windows_on_the_output("table window", 2)
press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Gem tabellen"))
find(app, pyatspi.ROLE_DIALOG, names={"Save As", "Gem som"})
windows_on_the_output("save dialog", 3)
print("every window whole on the output")
