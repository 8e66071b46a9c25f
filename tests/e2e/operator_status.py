#!/usr/bin/python3
"""Prints the operator's status row of a Corvane window as AT-SPI reads it.

    operator_status.py PID

Exit status 0 with the row's text when the window of process PID shows its status row, 1 when it
shows none (a VT100 session, or a window manager shows the caption), 2 when no such program is on
the AT-SPI bus."""

import sys

import pyatspi


def find(obj, predicate, depth=0):
    if obj is None or depth > 30:
        return None
    try:
        if predicate(obj):
            return obj
        children = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
    except Exception:
        return None
    for child in children:
        found = find(child, predicate, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    app = None
    for i in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(i)
        try:
            if candidate is not None and candidate.get_process_id() == pid:
                app = candidate
                break
        except Exception:
            continue
    if app is None:
        return 2
    row = find(app, lambda o: o.description == "Operator status"
               and o.getState().contains(pyatspi.STATE_SHOWING))
    if row is None:
        return 1
    print(row.name)
    return 0


sys.exit(main())
