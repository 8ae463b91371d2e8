#!/usr/bin/python3
"""atspi-test.py PROGRAM CAPTION FOLDER FIELDS...: drives a program window through the
accessibility bus as a screen reader would.

Checks that the window is a window, each text box carries its label's text as its name, each
button its caption and the progress bar its value; fills the boxes (FIELDS are NAME=TEXT pairs,
by the box's name) and presses the action button through its accessible action; reads the
message box as an alert with its text, dismisses it the same way, and reads the result code
from the code label (named by the code alone and labelled by its caption), which must have
announced its new name once. Prints what it heard; exits 1 on a mismatch.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, caption, action, expected_message, expected_code = sys.argv[1:6]
fields = dict(f.split("=", 1) for f in sys.argv[6:])
failures = []
# How many times longer than on an idle machine each wait may take (common.sh's load_factor).
SLOW = float(os.environ.get("KALVORO_LOAD_FACTOR", "1"))


def check(what, actual, expected):
    status = "ok" if actual == expected else "WRONG"
    print(f"  {what}: {actual!r} ({status})")
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_window(title, timeout=20):
    deadline = time.monotonic() + timeout * SLOW
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == title:
                    return app, window
        time.sleep(0.2)
    return None, None


def of_role(root, role):
    return [n for n in walk(root) if n.getRole() == role]


def press(node):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) in ("Press", "press", "click"):
            actions.doAction(i)
            return
    failures.append(f"{node.name}: no press action")


app_process = subprocess.Popen([program])
app, window = find_window(caption)
if window is None:
    app_process.kill()
    sys.exit(f"FAIL: no accessible window named {caption!r} after {20 * SLOW:.0f} s")

print(f"{caption}:")
check("window role is a window's", window.getRoleName() in ("window", "frame"), True)
labels = {n.name for n in of_role(window, pyatspi.ROLE_LABEL)}
boxes = of_role(window, pyatspi.ROLE_TEXT)
for box in boxes:
    # A box is named by its label, and related to it.
    check(f"box {box.name!r} names a label", box.name in labels, True)
    related = [t.name for r in box.getRelationSet()
               if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
               for t in (r.getTarget(i) for i in range(r.getNTargets()))]
    check(f"box {box.name!r} labelled by its label", box.name in related, True)
buttons = {b.name: b for b in of_role(window, pyatspi.ROLE_PUSH_BUTTON)}
check("buttons", sorted(buttons), sorted(["Browse...", action, "Exit"]))
bars = of_role(window, pyatspi.ROLE_PROGRESS_BAR)
check("progress bar", [(b.name, b.queryValue().currentValue) for b in bars], [("Progress", 0.0)])

for box in boxes:
    if box.name in fields:
        box.queryEditableText().setTextContents(fields[box.name])
        check(f"box {box.name!r} holds", box.queryText().getText(0, -1), fields[box.name])

announced = []
CAPTION = "Error Code:"


def labelled_by(node):
    return [t.name for r in node.getRelationSet()
            if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for t in (r.getTarget(i) for i in range(r.getNTargets()))]


def code_labels():
    """The labels the code caption labels: the code, named by its own text."""
    return [n for n in of_role(window, pyatspi.ROLE_LABEL) if CAPTION in labelled_by(n)]


check("code label, labelled by its caption, before a run", [n.name for n in code_labels()], [""])


def on_name(event):
    if CAPTION in labelled_by(event.source):
        announced.append(event.source.name)


pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
state = {"step": "press", "since": time.monotonic()}


def step():
    if time.monotonic() - state["since"] > 30 * SLOW:
        failures.append(f"timed out at step {state['step']}")
        pyatspi.Registry.stop()
        return False
    if state["step"] == "press":
        press(buttons[action])
        state["step"] = "alert"
    elif state["step"] == "alert":
        alerts = [w for w in app if w is not None and w.getRole() == pyatspi.ROLE_ALERT]
        if not alerts:
            return True
        alert = alerts[0]
        texts = [n.name for n in of_role(alert, pyatspi.ROLE_LABEL) if n.name]
        check("alert says", expected_message in texts, True)
        print(f"  alert {alert.name!r}: {texts}")
        press(next(b for b in of_role(alert, pyatspi.ROLE_PUSH_BUTTON) if b.name == "OK"))
        state["step"] = "code"
    elif state["step"] == "code":
        codes = [n.name for n in code_labels() if n.name]
        if not codes:
            return True
        check("code label", codes, [expected_code])
        # What a flat review reads on the code's line: the caption, then the code, once each.
        check("the code's line", [n.name for n in of_role(window, pyatspi.ROLE_LABEL)
                                  if n.name.startswith("Error") or n.name == expected_code],
              [CAPTION, expected_code])
        check("code announced", announced, [expected_code])
        check("progress after the run", [b.queryValue().currentValue for b in bars], [100.0])
        pyatspi.Registry.stop()
        return False
    return True


GLib.timeout_add(200, step)
pyatspi.Registry.start()

press(buttons["Exit"])
try:
    code = app_process.wait(timeout=10 * SLOW)
    check("exit status after Exit", code, 0)
except subprocess.TimeoutExpired:
    app_process.kill()
    failures.append("the program did not end after Exit")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
