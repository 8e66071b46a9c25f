#!/usr/bin/python3
"""Prints the operator's status row of a Corvane window as AT-SPI reads it.

    operator_status.py PID

Exit status 0 with the row's text when the window of process PID shows its status row, 1 when it
shows none (a VT100 session, or a window manager shows the caption), 2 when no such program is on
the AT-SPI bus."""

import sys

import pyatspi

from atspi_tree import application, find


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        return 2
    row = find(app, lambda o: o.description == "Operator status"
               and o.getState().contains(pyatspi.STATE_SHOWING))
    if row is None:
        return 1
    print(row.name)
    return 0


sys.exit(main())
