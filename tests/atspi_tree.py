#!/usr/bin/python3
"""Reads the program's accessible tree from the AT-SPI bus, as a screen reader does.

  atspi_tree.py dump           the tree as JSON: role, name, description, states, actions with
                               their key bindings; for a table its size and every cell's name
  atspi_tree.py press NAME     presses the button named NAME through its action
"""
import json
import sys

import pyatspi


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == name:
            return app
    return None


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [{"name": action.getName(i), "keys": action.getKeyBinding(i)}
            for i in range(action.nActions)]


def describe(node):
    entry = {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "focused": node.getState().contains(pyatspi.STATE_FOCUSED),
        "actions": actions(node),
    }
    if node.getRole() == pyatspi.ROLE_TABLE:
        table = node.queryTable()
        entry["rows"] = table.nRows
        entry["columns"] = table.nColumns
        entry["cells"] = [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
                          for r in range(table.nRows)]
        return entry
    entry["children"] = [describe(child) for child in node if child is not None]
    return entry


def find(node, name, role):
    if node.name == name and node.getRole() == role:
        return node
    for child in node:
        if child is not None:
            found = find(child, name, role)
            if found is not None:
                return found
    return None


def main():
    app = application("tolvar")
    if app is None:
        print("no application named tolvar on the bus", file=sys.stderr)
        return 1
    if sys.argv[1] == "dump":
        print(json.dumps([describe(window) for window in app], ensure_ascii=False))
        return 0
    if sys.argv[1] == "press":
        button = find(app, sys.argv[2], pyatspi.ROLE_PUSH_BUTTON)
        if button is None:
            print("no button named " + sys.argv[2], file=sys.stderr)
            return 1
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                action.doAction(i)
                return 0
        return 1
    return 2


sys.exit(main())
