"""What the screen-reader probes share: finding cohensf2 and its nodes on
the AT-SPI bus."""
import sys
import time

import pyatspi


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def find_app(timeout=15.0):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "cohensf2":
                return app
        time.sleep(0.2)
    fail("cohensf2 did not register with AT-SPI")


def nodes(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def find(app, role, name=None, timeout=10.0, names=None):
    """The first node of `role` (a pyatspi.ROLE_* value: role names differ
    between AT-SPI releases, "push button" became "button") named `name`,
    or any of `names`."""
    end = time.time() + timeout
    while time.time() < end:
        for node in nodes(app):
            if node.getRole() == role and (name is None or node.name == name) and \
                    (names is None or node.name in names):
                return node
        time.sleep(0.2)
    fail(f"no {role} named {name or names!r}; tree: " +
         "; ".join(f"{n.getRoleName()}:{n.name!r}" for n in nodes(app)))


def press(button):
    """Presses `button` through its action interface, as a screen reader
    or a switch-access tool does."""
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)
