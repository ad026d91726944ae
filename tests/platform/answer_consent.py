#!/usr/bin/python3
"""Answers GNOME's remote-desktop consent dialog through the accessibility tree, as a screen
reader's user would: `share` switches "Allow remote interaction" on and presses Share,
`cancel` presses Cancel, `absent` checks that no such dialog shows. Waits at most the seconds
given; exits 0 when done, 1 otherwise."""

import sys
import time

import pyatspi

PORTAL_APP = "xdg-desktop-portal-gnome"
DIALOG = "Remote desktop"


def find(node, role, name, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if node.getRoleName() == role and name in (node.name or ""):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), role, name, depth + 1)
            if found:
                return found
    except Exception:  # a node that went away while it was read
        return None
    return None


def dialog():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PORTAL_APP:
            frame = find(app, "frame", DIALOG)
            if frame is not None and frame.getState().contains(pyatspi.STATE_SHOWING):
                return frame
    return None


def enabled(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SENSITIVE)


def answer(frame, want):
    """Presses the dialog's button once it can be pressed: Share only after the switch is on."""
    if want == "share":
        box = find(frame, "check box", "Allow remote interaction")
        if box is None:
            return False
        if not box.getState().contains(pyatspi.STATE_CHECKED):
            box.queryAction().doAction(0)
            return False  # looked at again on the next round, once the dialog has taken it
        button = find(frame, "push button", "Share")
    else:
        button = find(frame, "push button", "Cancel")
    if not enabled(button):
        return False
    button.queryAction().doAction(0)
    return True


def main():
    want, limit = sys.argv[1], float(sys.argv[2])
    end = time.monotonic() + limit
    while time.monotonic() < end:
        frame = dialog()
        if want == "absent":
            if frame is not None:
                print("a consent dialog is showing")
                return 1
        elif frame is not None and answer(frame, want):
            # Answered once the dialog is gone; a press that didn't take is made again.
            gone = time.monotonic() + 2
            while time.monotonic() < gone and dialog() is not None:
                time.sleep(0.1)
            if dialog() is None:
                print("answered", want)
                return 0
        time.sleep(0.2)
    if want == "absent":
        return 0
    print("no consent dialog appeared")
    return 1


if __name__ == "__main__":
    sys.exit(main())
