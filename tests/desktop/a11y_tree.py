#!/usr/bin/python3
"""Prints what a screen reader finds of one application over the AT-SPI bus: every object of
its windows, one JSON object a line, with its role, name, description, states and actions.

    a11y_tree.py APPLICATION_NAME            the tree
    a11y_tree.py APPLICATION_NAME --do NAME ACTION
                                             runs an action of the object named NAME
    a11y_tree.py APPLICATION_NAME --listen ROLE
                                             prints "ready", then the first new name of an
                                             object of that role (15 s at most)
"""
import json
import sys
import time

import pyatspi


def find_application(name, limit=20.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def walk(node, path, out):
    states = node.getState()
    out.append({
        "path": path,
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "actions": actions_of(node),
    })
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, f"{path}/{i}", out)


def find_named(node, name):
    if node.name == name:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find_named(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def listen(role):
    from gi.repository import GLib

    def changed(event):
        source = event.source
        if source is not None and source.getRoleName() == role:
            print(json.dumps({"role": role, "name": source.name}, ensure_ascii=False), flush=True)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(changed, "object:property-change:accessible-name")
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    return 0


def main():
    app = find_application(sys.argv[1])
    if app is None:
        print(f"no application named {sys.argv[1]} on the bus", file=sys.stderr)
        return 2
    if len(sys.argv) == 5 and sys.argv[2] == "--do":
        node = find_named(app, sys.argv[3])
        if node is None:
            print(f"nothing named {sys.argv[3]}", file=sys.stderr)
            return 3
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == sys.argv[4]:
                return 0 if action.doAction(i) else 4
        print(f"no action {sys.argv[4]}: {actions_of(node)}", file=sys.stderr)
        return 5
    if len(sys.argv) == 4 and sys.argv[2] == "--listen":
        return listen(sys.argv[3])
    out = []
    walk(app, "", out)
    for node in out:
        print(json.dumps(node, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
